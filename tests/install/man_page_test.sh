#!/usr/bin/env bash
# The manual page renders without a single warning, has the conventional
# sections in their order, and its exit status section names every error
# code of libvelm.h.
#     man_page_test.sh MAN_PAGE HEADER
set -euo pipefail
page=$1 header=$2
failures=0
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

warnings=$(groff -ww -z -man "$page" 2>&1) || { echo "groff failed" >&2; failures=1; }
if [[ -n $warnings ]]; then
    echo "groff: $warnings" >&2
    failures=1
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

exit "$failures"
