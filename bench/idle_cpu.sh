#!/usr/bin/env bash
# The kiosk at rest on its attract screen: CPU share and memory of the
# program over a period (30 s by default), on a virtual 1920x1080 display.
#
#   bench/idle_cpu.sh [path/to/velmo] [seconds]
#
# The program starts in the kiosk role, full screen, with a fresh data
# directory and network probes kept on loopback. Once the attract screen shows,
# the script reads the process's CPU time and memory from /proc, and prints
# them. BENCH_SIZE=1280x800 measures another screen size. The X server's own
# CPU time (it receives every frame that the program draws) is shown apart.
set -euo pipefail
cd "$(dirname "$0")/.."

bin=${1:-build/release/bin/velmo}
seconds=${2:-30}
size=${BENCH_SIZE:-1920x1080}
width=${size%x*}
height=${size#*x}

for tool in Xvfb import convert; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 2; }
done
[ -x "$bin" ] || { echo "no program at $bin (build it first)" >&2; exit 2; }

display=140
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do
  display=$((display + 1))
done
data_dir=$(mktemp -d)
shot=$(mktemp --suffix=.png)
xvfb_pid=""
app_pid=""
cleanup() {
  set +e
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  rm -rf "$data_dir" "$shot"
}
trap cleanup EXIT

Xvfb ":$display" -screen 0 "${width}x${height}x24" -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display"

env -u KIOSK_MODE DEVICE_ROLE=kiosk VELMO_DATA_DIR="$data_dir" VELMO_SCAN_SUBNETS=127.0.0 VELMO_PRINTER_PROBE_ADDRESSES=127.0.0.200 \
  QT_QUICK_CONTROLS_STYLE=Material "$bin" >"$data_dir/console.log" 2>&1 &
app_pid=$!

# The attract screen: dark slate-blue in the top-left corner, and the start
# disc's blue somewhere down the middle of the screen.
attract_shown() {
  import -window root "$shot" 2>/dev/null || return 1
  local corner column
  corner=$(convert "$shot" -format '%[fx:int(255*p{4,4}.r)] %[fx:int(255*p{4,4}.g)] %[fx:int(255*p{4,4}.b)]' info: 2>/dev/null) || return 1
  read -r r g b <<<"$corner"
  [ "$r" -lt 80 ] && [ "$g" -lt 100 ] && [ "$b" -gt "$r" ] && [ "$b" -lt 140 ] || return 1
  column=$(convert "$shot" -crop "1x${height}+$((width / 2))+0" +repage -depth 8 txt:- 2>/dev/null) || return 1
  # The disc's gradient: clearly blue, bright.
  awk -F'[(),]' 'NR > 1 && $3 < 110 && $4 > 110 && $5 > 190 { n++ } END { exit !(n > 20) }' <<<"$column"
}

start=$(date +%s.%N)
shown=0
for _ in $(seq 180); do
  if ! kill -0 "$app_pid" 2>/dev/null; then
    echo "the program stopped; its output:" >&2
    cat "$data_dir/console.log" >&2
    exit 1
  fi
  if attract_shown; then shown=1; break; fi
  sleep 0.5
done
if [ "$shown" != 1 ]; then
  echo "the attract screen did not show within 90 s" >&2
  exit 1
fi
ready=$(date +%s.%N)
# Let start-up work (the first category load, discovery) settle.
sleep 3

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ sub(/.*\) /, ""); print $12, $13 }' "/proc/$1/stat"; }
rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

read -r app_user0 app_sys0 <<<"$(cpu_ticks "$app_pid")"
read -r x_user0 x_sys0 <<<"$(cpu_ticks "$xvfb_pid")"
t0=$(date +%s.%N)
rss_min=""; rss_max=0; rss_sum=0; samples=0
for _ in $(seq "$seconds"); do
  sleep 1
  rss=$(rss_kib "$app_pid")
  [ -z "$rss_min" ] || [ "$rss" -lt "$rss_min" ] && rss_min=$rss
  [ "$rss" -gt "$rss_max" ] && rss_max=$rss
  rss_sum=$((rss_sum + rss)); samples=$((samples + 1))
done
t1=$(date +%s.%N)
read -r app_user1 app_sys1 <<<"$(cpu_ticks "$app_pid")"
read -r x_user1 x_sys1 <<<"$(cpu_ticks "$xvfb_pid")"
hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$app_pid/status")
threads=$(awk '/^Threads:/ { print $2 }' "/proc/$app_pid/status")

awk -v start="$start" -v ready="$ready" -v t0="$t0" -v t1="$t1" -v hz="$ticks" \
    -v au0="$app_user0" -v as0="$app_sys0" -v au1="$app_user1" -v as1="$app_sys1" \
    -v xu0="$x_user0" -v xs0="$x_sys0" -v xu1="$x_user1" -v xs1="$x_sys1" \
    -v rmin="$rss_min" -v rmax="$rss_max" -v rsum="$rss_sum" -v n="$samples" \
    -v hwm="$hwm" -v threads="$threads" -v size="$size" -v cores="$(nproc)" 'BEGIN {
  span = t1 - t0
  user = (au1 - au0) / hz; sys = (as1 - as0) / hz
  xcpu = ((xu1 - xu0) + (xs1 - xs0)) / hz
  printf "kiosk attract screen at %s, measured over %.1f s (attract screen after %.1f s)\n", size, span, ready - start
  printf "  velmo CPU: %.1f %% of one core (user %.1f %%, system %.1f %%); %d cores here\n", 100 * (user + sys) / span, 100 * user / span, 100 * sys / span, cores
  printf "  Xvfb CPU:  %.1f %% of one core\n", 100 * xcpu / span
  printf "  velmo RSS: %.1f MiB on average (min %.1f, max %.1f), peak since start %.1f MiB; %d threads\n", rsum / n / 1024, rmin / 1024, rmax / 1024, hwm / 1024, threads
}'
