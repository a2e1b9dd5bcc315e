#!/usr/bin/env bash
# promtool check metrics accepts what velm -metrics writes over every
# machine of the end-to-end tests and over hostile names, into a file and
# to standard output alike, and reads back the label values velm meant.
#     metrics_promtool_test.sh MACHINE_MAKER VELM WORK_DIR
# Exits 77, saying why, where promtool is missing.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/helpers.sh"
maker=$1 velm=$2 work=$3

command -v promtool >/dev/null || skip "promtool is missing (Debian package prometheus)"
command -v python3 >/dev/null || skip "python3 is missing"

rm -rf "$work"
mkdir -p "$work"
"$maker" "$work/machines"

machines=0
for home in "$work"/machines/*/; do
    name=$(basename "$home")
    mapfile -t options <"$home/options"
    cwd=$(cat "$home/cwd")
    out=$work/$name.prom
    (cd "${cwd:-$work}" && timeout 60 "$velm" -metrics "$out" -root "$home/root" "${options[@]}") \
        >"$work/$name.out" 2>"$work/$name.err" || { fail "$name: velm -metrics exited with $?: $(cat "$work/$name.err")"; continue; }
    [[ -s $work/$name.out ]] && fail "$name: velm -metrics FILE printed: $(cat "$work/$name.out")"
    # promtool's lint is part of the check: any complaint fails.
    if ! lint=$(promtool check metrics <"$out" 2>&1) || [[ -n $lint ]]; then
        fail "$name: promtool check metrics: $lint"
    fi
    (cd "${cwd:-$work}" && timeout 60 "$velm" -metrics - -root "$home/root" "${options[@]}") \
        >"$work/$name.stdout" 2>/dev/null || fail "$name: velm -metrics - exited with $?"
    if ! lint=$(promtool check metrics <"$work/$name.stdout" 2>&1) || [[ -n $lint ]]; then
        fail "$name: promtool check metrics on standard output: $lint"
    fi
    machines=$((machines + 1))
done
made=$(find "$work/machines" -mindepth 1 -maxdepth 1 -type d | wc -l)
[[ $machines == "$made" && $made -gt 10 ]] || fail "$machines of $made machines checked"

# The hostile names, read back by the format's rules: the names
# themselves, with what the format cannot carry made printable as velm
# shows it elsewhere (\xNN, U+FFFD for what is not UTF-8).
hostile=$work/hostile_names.prom
python3 - "$hostile" <<'PY' || fail "hostile names: the exposition does not read back as expected"
import re, sys
text = open(sys.argv[1], encoding="utf-8").read()
series = []
label = re.compile(r'(\w+)="((?:[^"\\]|\\.)*)"')
for line in text.splitlines():
    if line.startswith("velm_port_info{"):
        labels = {k: re.sub(r'\\(.)', lambda m: "\n" if m.group(1) == "n" else m.group(1), v)
                  for k, v in label.findall(line)}
        series.append(labels)
want = {
    ('lan"0', "Slot\n1"), ("lan\\1", "Slot\n1"), ("eth2", 'Slot\\x09\ufffd "2"'),
    ("eth3", 'Slot\\x09\ufffd "2"'), ("eth\\x1b[2J", "LAN\\x1b]0;x\\x07"),
}
got = {(s["device"], s["slot"]) for s in series}
panels = {s["panel"] for s in series}
ok = got == want and {"Fl\u00f8de \u20ac\\", "\U0001f50c \u53e3"} <= panels
if not ok:
    print("series:", series, file=sys.stderr)
sys.exit(0 if ok else 1)
PY
[[ $failures == 0 ]] || exit 1
echo "promtool accepted the metrics of $machines machines"
