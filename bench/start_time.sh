#!/usr/bin/env bash
# Time from start to the kiosk's first screen on a test LAN whose hosts are
# all silent: the program runs in a network namespace whose only link is an
# eth0 on 198.18.77.0/24 (a bridge with nobody else on it), so every probe of
# its subnet meets silence, as in a restaurant whose printers are off.
# VELMO_SCAN_SUBNETS is unset there: the real interface path is used.
#
#   bench/start_time.sh [path/to/velmo] [runs]
#
# Needs root (ip netns) and Xvfb. Prints the time of each run from the
# program's start to its "Window ready" line (the first screen of the role
# drawn), then the median. The namespaces are removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

bin=$(realpath "${1:-build/release/bin/velmo}")
runs=${2:-5}
[ -x "$bin" ] || { echo "no program at $bin (build it first)" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "needs root for network namespaces" >&2; exit 2; }
command -v ip >/dev/null && command -v Xvfb >/dev/null || { echo "needs iproute2 and Xvfb" >&2; exit 2; }

tag=$$
sw="vbst-sw-$tag"
host="vbst-h-$tag"
work=$(mktemp -d)
xvfb_pid=""
cleanup() {
  set +e
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  ip netns del "$host" 2>/dev/null
  ip netns del "$sw" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

ip netns add "$sw"
ip -n "$sw" link add br0 type bridge
ip -n "$sw" link set br0 up
ip netns add "$host"
ip link add "vbst-a$tag" type veth peer name "vbst-b$tag"
ip link set "vbst-a$tag" netns "$host"
ip -n "$host" link set "vbst-a$tag" name eth0
ip link set "vbst-b$tag" netns "$sw"
ip -n "$sw" link set "vbst-b$tag" master br0 up
ip -n "$host" addr add 198.18.77.10/24 dev eth0
ip -n "$host" link set eth0 up
ip -n "$host" link set lo up

display=160
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

times=()
for run in $(seq "$runs"); do
  data="$work/data-$run"
  mkdir -p "$data"
  log="$work/run-$run.log"
  start=$(date +%s.%N)
  ip netns exec "$host" env -u VELMO_SCAN_SUBNETS -u KIOSK_MODE DISPLAY=":$display" DEVICE_ROLE=kiosk \
    VELMO_DATA_DIR="$data" VELMO_PRINTER_PROBE_ADDRESSES=198.18.77.200 QT_QUICK_CONTROLS_STYLE=Material \
    "$bin" >"$log" 2>&1 &
  pid=$!
  ready=""
  for _ in $(seq 600); do
    if grep -q "^Window ready" "$log"; then ready=$(date +%s.%N); break; fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.02
  done
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null || true
  if [ -z "$ready" ]; then
    echo "run $run: no first screen within 12 s; output:" >&2
    cat "$log" >&2
    exit 1
  fi
  t=$(awk -v a="$start" -v b="$ready" 'BEGIN { printf "%.2f", b - a }')
  times+=("$t")
  echo "run $run: first screen after $t s"
done
printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END {
  m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
  printf "start to the kiosk'"'"'s first screen on a silent LAN: median %.2f s over %d runs (goal: under 3 s)\n", m, NR
}'
