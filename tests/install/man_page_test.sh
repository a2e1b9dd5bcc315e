#!/usr/bin/env bash
# The manual page renders without a single warning (groff, man and mandoc's
# lint), has the conventional sections in their order, names the build's
# versions, and its exit status section names every error code of
# libvelm.h. Skips (77) at the end, when all else passed, without mandoc.
#     man_page_test.sh MAN_PAGE HEADER VERSION VERSION_TEXT LIB_VERSION_TEXT
set -euo pipefail
page=$1 header=$2 version=$3 version_text=$4 lib_version_text=$5
failures=0
skip=
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

warnings=$(groff -ww -z -man "$page" 2>&1) || { echo "groff failed" >&2; failures=1; }
if [[ -n $warnings ]]; then
    echo "groff: $warnings" >&2
    failures=1
fi
if command -v mandoc >/dev/null; then
    warnings=$(mandoc -T lint "$page" 2>&1) || { echo "mandoc -T lint failed" >&2; failures=1; }
    if [[ -n $warnings ]]; then
        echo "mandoc: $warnings" >&2
        failures=1
    fi
else
    skip="mandoc is not installed (Debian: mandoc): its lint was not run"
fi
# What man -l shows: the page through the same formatter, warnings on.
rendered=$(MANWIDTH=80 man --warnings=w -l -P cat "$page" 2>"$scratch/warnings") ||
    { echo "man -l failed" >&2; failures=1; }
warnings=$(<"$scratch/warnings")
if [[ -n $warnings ]]; then
    echo "man -l: $warnings" >&2
    failures=1
fi

# The sections, in the order man-pages(7) gives them.
expected=(NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" ENVIRONMENT FILES NOTES EXAMPLES "SEE ALSO")
mapfile -t sections < <(grep -E '^[A-Z][A-Z ]*$' <<<"$rendered")
if [[ ${sections[*]} != "${expected[*]}" ]]; then
    echo "sections: ${sections[*]}; expected: ${expected[*]}" >&2
    failures=1
fi

# The source page names the versions the build gives the installed one.
title=$(head -n 1 "$page")
[[ $title == ".TH VELM 8 "*" \"velm $version\" "* ]] || { echo "title line: $title; expected velm $version" >&2; failures=1; }
grep -qx "libvelm version: $lib_version_text" "$page" && grep -qx "velm version: $version_text" "$page" ||
    { echo "the -V example does not show libvelm $lib_version_text and velm $version_text" >&2; failures=1; }

codes=0
exit_status=$(sed -n '/^EXIT STATUS$/,/^ENVIRONMENT$/p' <<<"$rendered")
while read -r name byte; do
    status=$((byte))
    codes=$((codes + 1))
    # "128    VELM_ERR_OPEN_FILE (0x80): ..."
    grep -qE "^ +$status +$name +\\($(printf '0x%02x' "$status")\\)" <<<"$exit_status" ||
        { echo "exit status $status ($name) not documented" >&2; failures=1; }
done < <(sed -nE 's/^#define (VELM_ERR_[A-Z_]+) VELM_CODE\((0x[0-9A-Fa-f]+)\)$/\1 \2/p' "$header")

((codes > 0)) || { echo "no error codes found in $header" >&2; failures=1; }

if ((failures == 0)) && [[ -n $skip ]]; then
    echo "SKIP: $skip" >&2
    exit 77
fi
exit "$failures"
