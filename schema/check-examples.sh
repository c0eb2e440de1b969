#!/bin/bash
# Checks the example documents and the schema fixtures against the reference schema:
#   - examples/complete.xml is valid and fits the table (lengths, ISO-8859-1, no line
#     feeds, no duplicate texts within a section, no duplicate event class and code);
#   - each examples/broken/*.xml names its expected status in a comment
#     <!-- expect: EVTCUS_ERR_... -->; one expected EVTCUS_ERR_INVALID is well-formed
#     and refused by the schema, one that is not well-formed expects EVTCUS_ERR_XML,
#     and every other one passes the schema, so that the loader's own check sees it;
#   - tests/fixtures/schema/reject/*.xml are well-formed and refused by the schema,
#     tests/fixtures/schema/accept/*.xml are valid, and the cases of
#     tests/fixtures/schema/values.tsv are accepted or refused as they say.
# Needs xmllint (libxml2-utils) and iconv. Exit status 0 when every check holds.
set -u
shopt -s nullglob

here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
schema=$here/event_TALVO.rng
failures=0

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

wellFormed() { xmllint --noout --nonet "$1" >/dev/null 2>&1; }
valid() { xmllint --noout --nonet --relaxng "$schema" "$1" >/dev/null 2>&1; }

# The string value of an XPath expression, exactly (xmllint adds one line feed).
xpathString() {
    local out
    out=$(xmllint --nonet --xpath "string($2)" "$1"; echo x)
    out=${out%x}
    printf '%s' "${out%$'\n'}"
}

xpathCount() { xmllint --nonet --xpath "count($2)" "$1"; }

# --- the schema itself ------------------------------------------------------------

# libxml2 validates interleave slowly; \d in a pattern is any Unicode digit.
grep -q '<interleave' "$schema" && fail "$schema uses interleave"
grep '<param name="pattern">' "$schema" | grep -qF '\d' && fail "$schema has a pattern with \\d; write [0-9]"

# --- the complete example ---------------------------------------------------------

# checkTexts FILE NODES MAXBYTES: every node's text is present, at most MAXBYTES bytes
# of UTF-8, without a line feed, convertible to ISO-8859-1, and (when NODES are the
# children of one section) unique.
checkTexts() {
    local file=$1 nodes=$2 max=$3 unique=$4
    local n i text bytes seen=$'\n'
    n=$(xpathCount "$file" "$nodes")
    for ((i = 1; i <= n; i++)); do
        text=$(xpathString "$file" "($nodes)[$i]"; echo x)
        text=${text%x}
        bytes=$(printf '%s' "$text" | wc -c)
        [[ $bytes -ge 1 ]] || fail "$file: $nodes [$i] is empty"
        [[ $bytes -le $max ]] || fail "$file: $nodes [$i] has $bytes bytes, more than $max"
        [[ $text != *$'\n'* ]] || fail "$file: $nodes [$i] holds a line feed"
        printf '%s' "$text" | iconv -f UTF-8 -t ISO-8859-1 >/dev/null 2>&1 ||
            fail "$file: $nodes [$i] is not ISO-8859-1"
        if [[ $unique == unique ]]; then
            [[ $seen != *$'\n'"$text"$'\n'* ]] || fail "$file: duplicate text in $nodes: $text"
            seen+="$text"$'\n'
        fi
    done
}

checkComplete() {
    local file=$1
    valid "$file" || { fail "$file is not valid"; xmllint --noout --relaxng "$schema" "$file"; return; }
    checkTexts "$file" '/*/severities/severity' 31 unique
    checkTexts "$file" '/*/logLocations/log' 31 unique
    checkTexts "$file" '/*/classes/class' 63 unique
    checkTexts "$file" '/*/events/event/name' 63 any
    checkTexts "$file" '/*/events/event/description' 255 any
    checkTexts "$file" '/*/events/event/cause' 255 any
    checkTexts "$file" '/*/events/event/action' 255 any
    local lang bytes
    lang=$(xpathString "$file" '/*/language')
    bytes=$(printf '%s' "$lang" | wc -c)
    [[ $bytes -ge 1 && $bytes -le 31 ]] || fail "$file: language text must be 1 to 31 bytes"

    # (class, code) pairs, codes compared by value (5 and 0x05 are the same code).
    local n i class code pairs=$'\n' pair
    n=$(xpathCount "$file" '/*/events/event')
    for ((i = 1; i <= n; i++)); do
        class=$(xpathString "$file" "(/*/events/event)[$i]/@class")
        code=$(xpathString "$file" "(/*/events/event)[$i]/@code")
        pair="$class $(printf '%d' "${code/0X/0x}")"
        [[ $pairs != *$'\n'"$pair"$'\n'* ]] || fail "$file: event $class $code defined twice"
        pairs+="$pair"$'\n'
    done
}

checkComplete "$top/examples/complete.xml"

# --- the broken examples ----------------------------------------------------------

for file in "$top"/examples/broken/*.xml; do
    expect=$(sed -n 's/^.*<!-- expect: \(EVTCUS_[A-Z_]*\) -->.*$/\1/p' "$file" | head -n 1)
    if [[ -z $expect ]]; then
        fail "$file: no <!-- expect: EVTCUS_... --> comment"
    elif ! wellFormed "$file"; then
        [[ $expect == EVTCUS_ERR_XML ]] || fail "$file is not well-formed but expects $expect"
    elif [[ $expect == EVTCUS_ERR_INVALID ]]; then
        valid "$file" && fail "$file expects $expect but passes the schema"
    else
        valid "$file" || fail "$file expects $expect from the loader but the schema refuses it"
    fi
done

# --- the schema fixtures ----------------------------------------------------------

for file in "$top"/tests/fixtures/schema/reject/*.xml; do
    if ! wellFormed "$file"; then
        fail "$file is not well-formed (a schema fixture must fail on the schema alone)"
    elif valid "$file"; then
        fail "$file passes the schema but must be refused"
    fi
done

for file in "$top"/tests/fixtures/schema/accept/*.xml; do
    valid "$file" || { fail "$file is refused by the schema"; xmllint --noout --relaxng "$schema" "$file"; }
done

# The value table: each case's document is its place's document with the value put
# in at the @. Every place needs an accepted value, or its rejects prove nothing.
checkValueTable() {
    local table=$1 kind name rest value doc tmp
    local -A places=() accepted=()
    tmp=$(mktemp) || return
    while IFS=$'\t' read -r kind name rest; do
        case $kind in
        '' | '#'*) continue ;;
        place)
            [[ $rest == *@* ]] || fail "$table: place $name has no @"
            places[$name]=$rest
            continue ;;
        accept | reject) ;;
        *) fail "$table: unknown line kind '$kind'"; continue ;;
        esac
        if [[ -z ${places[$name]+set} ]]; then
            fail "$table: $kind line for unknown place $name"
            continue
        fi
        if [[ $rest != \"*\" ]]; then
            fail "$table: value of $kind $name must be in double quotes: $rest"
            continue
        fi
        value=${rest:1:${#rest}-2}
        doc=${places[$name]}
        printf '%s%s%s\n' "${doc%%@*}" "$value" "${doc#*@}" >"$tmp"
        if ! wellFormed "$tmp"; then
            fail "$table: $name \"$value\" does not give a well-formed document"
        elif [[ $kind == accept ]]; then
            valid "$tmp" || fail "$table: $name \"$value\" is refused by the schema"
            accepted[$name]=1
        else
            valid "$tmp" && fail "$table: $name \"$value\" passes the schema but must be refused"
        fi
    done <"$table"
    rm -f "$tmp"
    for name in "${!places[@]}"; do
        [[ -n ${accepted[$name]+set} ]] || fail "$table: place $name has no accepted value"
    done
}

checkValueTable "$top/tests/fixtures/schema/values.tsv"

if [[ $failures -ne 0 ]]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all example and fixture checks passed"
