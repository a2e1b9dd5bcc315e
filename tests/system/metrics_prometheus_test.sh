#!/usr/bin/env bash
# velm -metrics read by the real engines, as root in a private network
# namespace whose interfaces are the fake appliance's ports (dummy
# devices, ifb where there is no dummy driver):
#   - prometheus-node-exporter on 127.0.0.1, its textfile collector pointed
#     at velm's file, serves velm_port_info with velm's labels;
#   - a Prometheus server on 127.0.0.1, scraping it every second, answers
#     node_network_receive_bytes_total * on(device) group_left(panel, slot)
#     velm_port_info through its HTTP API with the appliance's panel names
#     (node_exporter's netdev collector reads the namespace's /proc/net/dev).
#     metrics_prometheus_test.sh MACHINE_MAKER VELM WORK_DIR
# Exits 77, saying why, where root, the programs or the namespace are
# missing. The servers stop when the test ends.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/helpers.sh"
maker=$1 velm=$2 work=$3
ports=8

if [[ ${1:-} != --inside ]]; then
    [[ $(id -u) == 0 ]] || skip "needs root (a network namespace with the appliance's interfaces)"
    for tool in prometheus prometheus-node-exporter python3 ip; do
        command -v "$tool" >/dev/null ||
            skip "$tool is missing (Debian packages prometheus, prometheus-node-exporter, python3, iproute2)"
    done
    unshare -n true 2>/dev/null || skip "private network namespaces are not allowed here"
    unshare -n sh -c 'ip link add velmprobe type dummy 2>/dev/null || ip link add velmprobe type ifb' 2>/dev/null ||
        skip "cannot create dummy or ifb devices"
    rm -rf "$work"
    mkdir -p "$work"
    "$maker" "$work/machine" "$ports"
    exec timeout 240 unshare -n "$BASH" "$0" --inside "$@"
fi
shift
maker=$1 velm=$2 work=$3

pids=()
stop_servers() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
}
trap stop_servers EXIT

ip link set lo up
for ((k = 0; k < ports; k++)); do
    ip link add "eth$k" type dummy 2>/dev/null || ip link add "eth$k" type ifb
    ip link set "eth$k" up
done

machine=$work/machine
textfile=$work/textfile
mkdir -p "$textfile"
"$velm" -metrics "$textfile/velm.prom" -root "$machine/root" -config "$machine/velm.cfg" 2>"$work/velm.err" ||
    { echo "velm -metrics exited with $?: $(cat "$work/velm.err")" >&2; exit 1; }

free_port() {
    python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
# Waits up to $2 seconds for $1 to answer.
wait_for() {
    python3 - "$1" "$2" <<'PY'
import sys, time, urllib.request
deadline = time.monotonic() + float(sys.argv[2])
while True:
    try:
        urllib.request.urlopen(sys.argv[1], timeout=2).read()
        sys.exit(0)
    except OSError:
        if time.monotonic() > deadline:
            sys.exit(1)
        time.sleep(0.1)
PY
}

exporter_port=$(free_port)
prometheus-node-exporter --web.listen-address="127.0.0.1:$exporter_port" --collector.disable-defaults \
    --collector.netdev --collector.textfile --collector.textfile.directory="$textfile" \
    >"$work/node_exporter.log" 2>&1 &
pids+=($!)
wait_for "http://127.0.0.1:$exporter_port/metrics" 30 ||
    { echo "node_exporter did not answer: $(cat "$work/node_exporter.log")" >&2; exit 1; }

# The series node_exporter serves are velm's, label for label (it writes
# the labels in its own order).
python3 - "http://127.0.0.1:$exporter_port/metrics" "$textfile/velm.prom" <<'PY' || fail "node_exporter's velm_port_info differs from velm's"
import re, sys, urllib.request
label = re.compile(r'(\w+)="((?:[^"\\]|\\.)*)"')
def series(text):
    return sorted(sorted(label.findall(line)) for line in text.splitlines() if line.startswith("velm_port_info{"))
served = series(urllib.request.urlopen(sys.argv[1], timeout=5).read().decode())
written = series(open(sys.argv[2], encoding="utf-8").read())
if served != written or len(written) != 8:
    print("served:", served, "\nwritten:", written, file=sys.stderr)
    sys.exit(1)
PY

prometheus_port=$(free_port)
cat >"$work/prometheus.yml" <<YML
global:
  scrape_interval: 1s
  evaluation_interval: 1s
scrape_configs:
  - job_name: appliance
    static_configs:
      - targets: ["127.0.0.1:$exporter_port"]
YML
prometheus --config.file="$work/prometheus.yml" --storage.tsdb.path="$work/tsdb" \
    --web.listen-address="127.0.0.1:$prometheus_port" >"$work/prometheus.log" 2>&1 &
pids+=($!)
wait_for "http://127.0.0.1:$prometheus_port/-/ready" 60 ||
    { echo "prometheus did not get ready: $(tail -n 20 "$work/prometheus.log")" >&2; exit 1; }

# The query answers once a scrape has landed: every port with its panel
# name and slot, as the velm file names them.
python3 - "http://127.0.0.1:$prometheus_port" "$textfile/velm.prom" "$work/query.json" <<'PY' || fail "the join query did not answer with the appliance's panel names"
import json, re, sys, time, urllib.parse, urllib.request
query = "node_network_receive_bytes_total * on(device) group_left(panel, slot) velm_port_info"
label = re.compile(r'(\w+)="((?:[^"\\]|\\.)*)"')
expected = {}
for line in open(sys.argv[2], encoding="utf-8"):
    if line.startswith("velm_port_info{"):
        labels = dict(label.findall(line))
        expected[labels["device"]] = (labels["panel"], labels["slot"])
url = sys.argv[1] + "/api/v1/query?" + urllib.parse.urlencode({"query": query})
deadline = time.monotonic() + 60
answer = {}
while time.monotonic() < deadline:
    doc = json.load(urllib.request.urlopen(url, timeout=5))
    answer = {r["metric"]["device"]: (r["metric"].get("panel", ""), r["metric"].get("slot", ""))
              for r in doc["data"]["result"]}
    if doc["status"] == "success" and len(answer) == len(expected):
        break
    time.sleep(0.5)
json.dump(doc, open(sys.argv[3], "w"), indent=1)
for r in sorted(doc["data"]["result"], key=lambda r: r["metric"]["device"]):
    m = r["metric"]
    print(f'{m["device"]:6} panel={m.get("panel", "")!r:10} slot={m.get("slot", "")!r:18} bytes={r["value"][1]}')
if answer != expected:
    print("answer:", answer, "\nexpected:", expected, file=sys.stderr)
    sys.exit(1)
PY

[[ $failures == 0 ]] || exit 1
echo "node_exporter and Prometheus answered with the panel names of $ports ports"
