#!/usr/bin/env bash
# Every link between the project's Markdown files leads somewhere: a relative link names a file
# or folder of the tree, and a link to a heading (file.md#heading, or #heading within the file)
# names one that the file has, spelled as GitHub makes a heading's anchor. Links to web
# addresses are left alone; code blocks are not read.
#
# usage: links.sh SOURCE_DIR
set -euo pipefail
export LC_ALL=C

cd "$1"

# The anchors of a Markdown file's headings, one a line: lower case, without punctuation, spaces
# as dashes, and "-1", "-2"... after a heading's repeats.
anchors() {
    awk '/^```/ { code = !code; next }
         !code && /^#+ / {
             heading = $0
             sub(/^#+ +/, "", heading)
             heading = tolower(heading)
             gsub(/[^a-z0-9 _-]/, "", heading)
             gsub(/ /, "-", heading)
             n = seen[heading]++
             print (n ? heading "-" n : heading)
         }' "$1"
}

# The targets of a Markdown file's inline links, one a line, outside code blocks.
targets() {
    awk '/^```/ { code = !code; next } !code' "$1" | grep -o '](\([^) ]*\))' | sed 's/^](//; s/)$//' ||
        true
}

files=(README.md NEWS.md docs/*.md)
checked=0
failures=0
for file in "${files[@]}"; do
    while IFS= read -r target; do
        [[ -z $target || $target =~ ^[a-z]+: ]] && continue
        path=${target%%#*}
        anchor=
        [[ $target == *'#'* ]] && anchor=${target#*#}
        linked=$file
        [[ -n $path ]] && linked=$(dirname "$file")/$path
        checked=$((checked + 1))
        if [[ ! -e $linked ]]; then
            echo "FAIL: $file: the link to $target leads to no file" >&2
            failures=$((failures + 1))
        elif [[ -n $anchor ]] && ! anchors "$linked" | grep -qxF "$anchor"; then
            echo "FAIL: $file: the link to $target names no heading of $linked" >&2
            failures=$((failures + 1))
        fi
    done < <(targets "$file")
done
echo "$checked links checked in ${#files[@]} files"
exit $((failures > 0))
