#!/bin/sh
# Writes NEWS.md as a Debian changelog, the form Debian's tools read from a package's
# /usr/share/doc/<package>/changelog.gz: one entry per "## VERSION (YYYY-MM-DD)" heading, its
# text indented by two spaces ("- " items as "* "), closed by the maintainer's line and the date.
#
# usage: news-to-changelog.sh NEWS PACKAGE "NAME <ADDRESS>" > changelog
set -eu
awk -v package="$2" -v maintainer="$3" '
    function close_entry() {
        if (version != "") printf "\n -- %s  %s\n", maintainer, date
    }
    /^## [^ ]+ \([0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]\)$/ {
        close_entry()
        if (version != "") print ""
        version = $2
        day = substr($3, 2, 10)
        date = ""
        ("date -u -R -d " day " 2>/dev/null") | getline date
        if (date == "") { print "bad date in: " $0 > "/dev/stderr"; failed = 1; exit 1 }
        printf "%s (%s) unstable; urgency=medium\n", package, version
        blank = 1
        next
    }
    version == "" { next }
    /^$/ { blank = 1; next }
    {
        # Blank lines inside an entry stay; those before and after it are the format'"'"'s own.
        if (blank) print ""
        blank = 0
        sub(/^- /, "* ")
        print "  " $0
    }
    END {
        if (failed) exit 1
        if (version == "") { print "no release heading \"## VERSION (YYYY-MM-DD)\"" > "/dev/stderr"; exit 1 }
        close_entry()
    }' "$1"
