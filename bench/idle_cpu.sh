#!/usr/bin/env bash
# The kiosk at rest on its attract screen, against a yardstick: CPU share and
# memory of the program over a period (30 s by default), on a virtual
# 1920x1080 display, then the same figures for a bare Qt Quick window
# animating one disc of the start disc's size (bench/reference_disc.qml, run
# by Qt's `qml` tool), on the same display and renderer, and the ratios.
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
qml_tool=$(command -v qml || echo /usr/lib/qt6/bin/qml)

for tool in Xvfb import convert "$qml_tool"; do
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
ref_pid=""
cleanup() {
  set +e
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  [ -n "$ref_pid" ] && kill "$ref_pid" 2>/dev/null && wait "$ref_pid" 2>/dev/null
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

# measure PID: prints "cpu% xvfb% rss_avg_mib rss_min rss_max hwm_mib threads"
measure() {
  local pid=$1 au0 as0 au1 as1 xu0 xs0 xu1 xs1 t0 t1 rss rss_min="" rss_max=0 rss_sum=0 n=0 hwm threads
  read -r au0 as0 <<<"$(cpu_ticks "$pid")"
  read -r xu0 xs0 <<<"$(cpu_ticks "$xvfb_pid")"
  t0=$(date +%s.%N)
  for _ in $(seq "$seconds"); do
    sleep 1
    rss=$(rss_kib "$pid")
    if [ -z "$rss_min" ] || [ "$rss" -lt "$rss_min" ]; then rss_min=$rss; fi
    [ "$rss" -gt "$rss_max" ] && rss_max=$rss
    rss_sum=$((rss_sum + rss)); n=$((n + 1))
  done
  t1=$(date +%s.%N)
  read -r au1 as1 <<<"$(cpu_ticks "$pid")"
  read -r xu1 xs1 <<<"$(cpu_ticks "$xvfb_pid")"
  hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
  threads=$(awk '/^Threads:/ { print $2 }' "/proc/$pid/status")
  awk -v t0="$t0" -v t1="$t1" -v hz="$ticks" -v au0="$au0" -v as0="$as0" -v au1="$au1" -v as1="$as1" \
      -v xu0="$xu0" -v xs0="$xs0" -v xu1="$xu1" -v xs1="$xs1" -v rmin="$rss_min" -v rmax="$rss_max" \
      -v rsum="$rss_sum" -v n="$n" -v hwm="$hwm" -v threads="$threads" 'BEGIN {
    span = t1 - t0
    printf "%.1f %.1f %.1f %.1f %.1f %.1f %d\n", 100 * ((au1 - au0) + (as1 - as0)) / hz / span,
           100 * ((xu1 - xu0) + (xs1 - xs0)) / hz / span, rsum / n / 1024, rmin / 1024, rmax / 1024,
           hwm / 1024, threads
  }'
}

read -r k_cpu k_x k_rss k_rmin k_rmax k_hwm k_threads <<<"$(measure "$app_pid")"
kill "$app_pid" 2>/dev/null; wait "$app_pid" 2>/dev/null || true
app_pid=""

# The yardstick, on the same display.
"$qml_tool" bench/reference_disc.qml >"$data_dir/reference.log" 2>&1 &
ref_pid=$!
sleep 4
kill -0 "$ref_pid" 2>/dev/null || { echo "the reference window did not start:" >&2; cat "$data_dir/reference.log" >&2; exit 1; }
read -r r_cpu r_x r_rss r_rmin r_rmax r_hwm r_threads <<<"$(measure "$ref_pid")"

awk -v size="$size" -v seconds="$seconds" -v shown="$(awk -v a="$start" -v b="$ready" 'BEGIN { printf "%.1f", b - a }')" \
    -v kc="$k_cpu" -v kx="$k_x" -v kr="$k_rss" -v krmin="$k_rmin" -v krmax="$k_rmax" -v kh="$k_hwm" -v kt="$k_threads" \
    -v rc="$r_cpu" -v rx="$r_x" -v rr="$r_rss" -v rh="$r_hwm" -v cores="$(nproc)" 'BEGIN {
  printf "attract screen at %s, each measured over %d s (attract screen after %s s); %d cores\n", size, seconds, shown, cores
  printf "  kiosk:      CPU %5.1f %% of one core, RSS %6.1f MiB (min %.1f, max %.1f, peak %.1f), %d threads; Xvfb %.1f %%\n", kc, kr, krmin, krmax, kh, kt, kx
  printf "  one disc:   CPU %5.1f %% of one core, RSS %6.1f MiB (peak %.1f); Xvfb %.1f %%\n", rc, rr, rh, rx
  printf "  ratio:      CPU %.2fx, memory %.2fx (goal: at most 1.2x for both)\n", (rc > 0 ? kc / rc : 0), (rr > 0 ? kr / rr : 0)
}'
