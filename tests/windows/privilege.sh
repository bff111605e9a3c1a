# Sourced by the wrapper scripts here. A wrapper whose privilege this machine lacks (an
# unprivileged container may forbid namespaces or changing user) skips its test with CTest's
# skip code and the reason; under CI=true, where every test must run, it fails instead.
skip_code=77

# missing_privilege REASON: ends the wrapper as a skip, or as a failure under CI.
missing_privilege() {
    if [ "${CI:-}" = true ]; then
        echo "FAILED: $1 (CI=true requires this test to run)" >&2
        exit 1
    fi
    echo "SKIPPED: $1"
    exit $skip_code
}
