#!/usr/bin/env bash
# The Ansible facts script's document and the example fleet playbook
# against ansible-core, with the local connection over an inventory of 51
# hosts, forks 10, each host pointed (host variables) at a machine of its
# own, a directory for -root or a capture:
#   - group "line": 30 copies of one appliance of the benchmark, some of
#     them as captures, with the group's reference document; one of them
#     has a panel renamed in its configuration, so its layout differs;
#   - group "lab": every machine of the end-to-end tests and two of the
#     benchmark's, without a reference.
# The playbook gathers the facts of all 51 (through setup's fact_path, as
# from /etc/ansible/facts.d), lists every port of every host in its
# report (with the link state on the ports of the one whose document
# carries it), and reports the renamed one, and only it, as differing; by
# velm -verify where velm has it, by -check and its own comparison until
# then.
#     fleet_ansible_test.sh SAMPLE_MAKER BENCH_MAKER VELM ANSIBLE_DIR WORK_DIR
# Exits 77, saying why, where ansible-core is missing.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/helpers.sh"
sample_maker=$1 bench_maker=$2 velm=$3 ansible_dir=$4 work=$5

command -v ansible-playbook >/dev/null || skip "ansible-playbook is missing (Debian package ansible-core)"
command -v python3 >/dev/null || skip "python3 is missing"

rm -rf "$work"
mkdir -p "$work/hosts"
"$sample_maker" "$work/samples"

# A host: its fact script (what velm.fact runs, over its machine) and its
# variables. Arguments: name, directory to run in ("" for none), velm's
# trailing options.
inventory_line=()
add_host() { # name cwd options...
    local name=$1 cwd=$2 facts=$work/hosts/$1
    shift 2
    mkdir -p "$facts"
    {
        echo '#!/bin/sh'
        [[ -n $cwd ]] && printf 'cd %q || exit 1\n' "$cwd"
        printf '%q -json' "$velm"
        printf ' %q' "$@"
        printf ' 2>/dev/null'
        # The link state velm's document may carry, on some ports.
        [[ $name == line-03 ]] && printf ' | %q %q' python3 "$work/with_link.py"
        printf '\n'
    } >"$facts/velm.fact"
    chmod +x "$facts/velm.fact"
    python3 -c 'import json, sys; print(json.dumps({"name": sys.argv[1], "fact_path": sys.argv[2], "options": sys.argv[3:]}))' \
        "$name" "$facts" "$@" >>"$work/hosts.jsonl"
}

cat >"$work/with_link.py" <<'PY'
import json, sys
doc = json.load(sys.stdin)
for i, port in enumerate(doc["ports"]):
    port["link"] = ({"operstate": "up", "carrier": True, "speed_mbps": 1000, "duplex": "full"} if i % 2 == 0
                    else {"operstate": "down", "carrier": False, "speed_mbps": None, "duplex": None})
json.dump(doc, sys.stdout)
PY

# The line: one appliance, made afresh for each host.
"$bench_maker" "$work/reference" 16
"$velm" -json -root "$work/reference/root" -config "$work/reference/velm.cfg" >"$work/reference.json" 2>/dev/null
for ((k = 1; k <= 30; k++)); do
    name=$(printf 'line-%02d' "$k")
    dir=$work/machines/$name
    "$bench_maker" "$dir" 16
    if [[ $k == 7 ]]; then
        # A panel renamed: the same hardware, another layout.
        sed -i '0,/P1-1/s//UPLINK/' "$dir/velm.cfg"
        grep -q UPLINK "$dir/velm.cfg" || { echo "no panel P1-1 to rename in $dir/velm.cfg" >&2; exit 1; }
    fi
    if ((k % 6 == 0)); then
        "$velm" -capture "$dir/capture.tar.gz" -root "$dir/root" -config "$dir/velm.cfg" >/dev/null 2>&1
        add_host "$name" "" -root "$dir/capture.tar.gz" -config "$dir/velm.cfg"
    else
        add_host "$name" "" -root "$dir/root" -config "$dir/velm.cfg"
    fi
done
# The lab: every machine of the end-to-end tests, and the benchmark's
# smallest and largest. Relative file names in the options are taken in
# the machine's working directory.
for home in "$work"/samples/*/; do
    sample=$(basename "$home")
    cwd=$(cat "$home/cwd")
    mapfile -t options <"$home/options"
    add_host "lab-$sample" "$cwd" -root "$home/root" "${options[@]}"
done
for size in 1 512; do
    "$bench_maker" "$work/machines/bench-$size" "$size"
    add_host "lab-bench-$size" "" -root "$work/machines/bench-$size/root" -config "$work/machines/bench-$size/velm.cfg"
done

python3 - "$work/hosts.jsonl" "$work/inventory.json" "$work/reference.json" "$velm" <<'PY'
import json, sys
hosts = [json.loads(line) for line in open(sys.argv[1])]
inventory = {"all": {"vars": {"ansible_connection": "local", "ansible_python_interpreter": sys.executable,
                              "velm_command": sys.argv[4]}},
             "line": {"hosts": {}, "vars": {"velm_reference": sys.argv[3]}}, "lab": {"hosts": {}}}
for h in hosts:
    group = "line" if h["name"].startswith("line-") else "lab"
    inventory[group]["hosts"][h["name"]] = {"velm_fact_path": h["fact_path"], "velm_options": h["options"]}
json.dump(inventory, open(sys.argv[2], "w"), indent=1)
if len(hosts) != 51:
    sys.exit(f"{len(hosts)} hosts, not 51")
PY

# Ansible's own state below the work directory, none of the machine's
# configuration.
printf '[defaults]\n' >"$work/ansible.cfg"
export ANSIBLE_CONFIG=$work/ansible.cfg
export ANSIBLE_HOME=$work/ansible-home ANSIBLE_LOCAL_TEMP=$work/ansible-tmp
export ANSIBLE_NOCOLOR=1 ANSIBLE_FORCE_COLOR=0 ANSIBLE_RETRY_FILES_ENABLED=0
report=$work/report
started=$(date +%s.%N)
if ! timeout 240 ansible-playbook -i "$work/inventory.json" -f 10 -e "velm_report_dir=$report" \
    "$ansible_dir/examples/fleet-report.yml" >"$work/playbook.log" 2>&1; then
    tail -n 40 "$work/playbook.log" >&2
    echo "FAIL: the playbook failed" >&2
    exit 1
fi
ended=$(date +%s.%N)

# Which path the layouts took: -verify where velm answers it.
status=0
"$velm" -verify "$work/reference.json" -root "$work/reference/root" -config "$work/reference/velm.cfg" \
    >/dev/null 2>&1 || status=$?
method=$([[ $status == 150 ]] && echo check || echo verify)

python3 - "$work/hosts.jsonl" "$report" "$method" "$velm" <<'PY'
import csv, json, os, re, subprocess, sys
hosts = [json.loads(line) for line in open(sys.argv[1])]
report, method, velm = sys.argv[2], sys.argv[3], sys.argv[4]
failures = []

def clean(text):
    """As the report shows text: control bytes as U+FFFD, a would-be formula quoted."""
    text = "" if text is None else re.sub(r"[\x00-\x1f\x7f]", "\ufffd", str(text))
    return "'" + text if text[:1] in ("=", "+", "-", "@") else text

expected_ports = []
for h in hosts:
    facts = os.path.join(h["fact_path"], "velm.fact")
    doc = json.loads(subprocess.run([facts], capture_output=True, check=True).stdout)
    for p in doc["ports"]:
        panel = "" if p["panel_name"] is None else p["panel_name"] + (" (*)" if p["default_panel_name"] else "")
        link = p.get("link")
        shown = "" if link is None else " ".join(
            v for v in (link["operstate"],
                        None if link["carrier"] is None else "carrier" if link["carrier"] else "no carrier",
                        None if link["speed_mbps"] is None else f"{link['speed_mbps']} Mb/s", link["duplex"])
            if v is not None)
        expected_ports.append([h["name"], panel, p["slot_name"], p["model"], p["feature"], p["mac_address"], shown])
expected_ports = [[clean(v) for v in row] for row in expected_ports]

with open(os.path.join(report, "ports.csv"), newline="", encoding="utf-8") as f:
    rows = list(csv.reader(f))
if rows[0] != ["host", "panel name", "slot", "module", "feature", "MAC", "link"]:
    failures.append(f"ports.csv header: {rows[0]}")
if not any(r[6] == "up carrier 1000 Mb/s full" for r in rows[1:]) or not any(r[6] == "down no carrier" for r in rows[1:]):
    failures.append("ports.csv shows no link state")
if rows[1:] != expected_ports:
    missing = [r for r in expected_ports if r not in rows[1:]]
    extra = [r for r in rows[1:] if r not in expected_ports]
    failures.append(f"ports.csv: {len(rows) - 1} rows for {len(expected_ports)} ports; "
                    f"missing {missing[:3]}, unexpected {extra[:3]}")
markdown = open(os.path.join(report, "ports.md"), encoding="utf-8").read().splitlines()
port_lines = [line for line in markdown if line.startswith("| ") and line.count(" | ") == 6 and not line.startswith("| host")]
if len(port_lines) != len(expected_ports):
    failures.append(f"ports.md: {len(port_lines)} port rows for {len(expected_ports)} ports")

with open(os.path.join(report, "hosts.csv"), newline="", encoding="utf-8") as f:
    hosts_rows = {r["host"]: r for r in csv.DictReader(f)}
if sorted(hosts_rows) != sorted(h["name"] for h in hosts):
    failures.append(f"hosts.csv lists {sorted(hosts_rows)}")
for h in hosts:
    row = hosts_rows.get(h["name"], {})
    if row.get("facts") != "yes":
        failures.append(f"{h['name']}: no facts gathered: {row}")
    if h["name"].startswith("line-"):
        want = "differs" if h["name"] == "line-07" else "matches"
        if row.get("layout") != want or row.get("method") != method:
            failures.append(f"{h['name']}: {row}, expected layout {want} by {method}")
    elif row.get("layout") != "no reference":
        failures.append(f"{h['name']}: {row}, expected no reference")
for failure in failures:
    print("FAIL:", failure, file=sys.stderr)
print(f"{len(hosts)} hosts, {len(expected_ports)} ports in the report; layouts by {method}")
sys.exit(1 if failures else 0)
PY
python3 -c 'import sys; print("playbook wall time for 51 hosts, forks 10: %.1f s" % (float(sys.argv[2]) - float(sys.argv[1])))' \
    "$started" "$ended"
