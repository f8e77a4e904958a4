#!/usr/bin/env bash
# Requests per second of the kiosk's HTTP API against nginx serving the same
# bytes as static files, with the same load tool (wrk), on loopback.
#
#   bench/api_throughput.sh [path/to/velmo] [seconds per run] [connections]
#
# A kiosk (the real program, offscreen, listening on 127.0.0.1 through
# VELMO_KIOSK_LISTEN, its scans kept on loopback) gets 8 categories and
# 100 orders of 3 lines through its own API, from an admin station paired
# with a code of `velmo --pairing-code` (HTTPS, its certificate's key
# pinned, the device's token). Its answers to GET /api/orders and GET
# /api/categories are saved and served by nginx, run in the foreground on
# 127.0.0.1 with a configuration of its own (one worker; keep-alive; the
# kiosk's headers; HTTPS with the kiosk's own certificate and key, so that
# both servers pay for TLS). Then wrk
# loads each path on each server in turn and the figures are printed, with
# the ratio kiosk / nginx (goal: at least 0.25). Needs wrk, nginx and curl
# (scripts/setup).
set -euo pipefail
cd "$(dirname "$0")/.."

bin=${1:-build/release/bin/velmo}
[ -x "$bin" ] || bin=build/debug/bin/velmo
bin=$(realpath "$bin")
seconds=${2:-5}
connections=${3:-8}
[ -x "$bin" ] || { echo "no program at $bin (build it first)" >&2; exit 2; }
for tool in wrk nginx curl; do
  command -v "$tool" >/dev/null || { echo "needs $tool (scripts/setup)" >&2; exit 2; }
done

work=$(mktemp -d)
kiosk_pid=""
nginx_pid=""
cleanup() {
  set +e
  [ -n "$kiosk_pid" ] && kill "$kiosk_pid" 2>/dev/null && wait "$kiosk_pid" 2>/dev/null
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# ---- The kiosk, on a loopback port of its own ---------------------------------
mkdir -p "$work/data"
env QT_QPA_PLATFORM=offscreen KIOSK_MODE=window DEVICE_ROLE=kiosk DEVICE_ID=bench-kiosk \
  VELMO_DATA_DIR="$work/data" VELMO_SCAN_SUBNETS=127.0.0 \
  VELMO_PRINTER_PROBE_ADDRESSES=127.0.0.200 VELMO_KIOSK_LISTEN=127.0.0.1:0 \
  QT_QUICK_CONTROLS_STYLE=Material "$bin" >"$work/kiosk.log" 2>&1 &
kiosk_pid=$!
kiosk_port=""
for _ in $(seq 300); do
  kiosk_port=$(sed -n 's/^Kiosk server started on port \([0-9]*\)$/\1/p' "$work/kiosk.log")
  [ -n "$kiosk_port" ] && break
  kill -0 "$kiosk_pid" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$kiosk_port" ]; then
  echo "the kiosk did not start its server; its output:" >&2
  cat "$work/kiosk.log" >&2
  exit 1
fi
kiosk="https://127.0.0.1:$kiosk_port"

# Paired as an admin station: the kiosk's key pinned (curl checks the pin
# even without a certificate chain), a code of the kiosk's console command.
certificate="$work/data/kiosk_tls_cert.pem"
key_file="$work/data/kiosk_tls_key.pem"
pin="sha256//$(openssl x509 -in "$certificate" -pubkey -noout | openssl pkey -pubin -outform der |
  openssl dgst -sha256 -binary | base64)"
code=$(env QT_QPA_PLATFORM=offscreen VELMO_DATA_DIR="$work/data" "$bin" --pairing-code 2>/dev/null | tail -n 1)
token=$(curl -sf -k --pinnedpubkey "$pin" -X POST -H 'Content-Type: application/json' \
  --data-binary "{\"code\": \"$code\", \"name\": \"throughput bench\", \"role\": \"admin\"}" \
  "$kiosk/api/pair" | sed -n 's/.*"token": *"\([^"]*\)".*/\1/p')
[ -n "$token" ] || { echo "the bench could not pair with the kiosk" >&2; exit 1; }
kiosk_curl=(curl -sf -k --pinnedpubkey "$pin" -H "Authorization: Bearer $token")

post() {
  "${kiosk_curl[@]}" -X POST -H 'Content-Type: application/json' --data-binary "$2" "$kiosk$1" >/dev/null
}
for c in $(seq 1 8); do
  post /api/categories "{\"id\":\"cat_$c\",\"nameFr\":\"Catégorie $c\",\"nameEn\":\"Category $c\",\"nameAr\":\"فئة $c\",\"sortOrder\":$c,\"imageUrl\":\"assets/images/cat_$c.png\"}"
done
for o in $(seq 1 100); do
  items=""
  for l in 1 2 3; do
    items+="{\"productId\":\"prod_${o}_$l\",\"productName\":\"Produit $l de la commande $o\",\"productPrice\":$l.5,\"quantity\":$l}"
    [ "$l" -lt 3 ] && items+=","
  done
  post /api/orders "{\"id\":\"order_$((1765800000000 + o))\",\"restaurantId\":\"restaurant_1\",\"totalPrice\":17.0,\"status\":\"pending\",\"createdAt\":\"2026-12-15T12:00:00.000\",\"kioskId\":\"kiosk_1\",\"items\":[$items]}"
done

mkdir -p "$work/www/api"
chmod 755 "$work" # nginx's worker runs as another user
"${kiosk_curl[@]}" "$kiosk/api/orders" -o "$work/www/api/orders"
"${kiosk_curl[@]}" "$kiosk/api/categories" -o "$work/www/api/categories"
orders=$(grep -o '"productId"' "$work/www/api/orders" | wc -l)
[ "$orders" -eq 300 ] || { echo "expected 300 order lines, the kiosk lists $orders" >&2; exit 1; }

# ---- nginx, the same bytes as static files ------------------------------------
nginx_port=""
for p in $(seq 18500 18600); do
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then nginx_port=$p; break; fi
done
[ -n "$nginx_port" ] || { echo "no free loopback port for nginx" >&2; exit 1; }
mkdir -p "$work/nginx"
cat >"$work/nginx/nginx.conf" <<EOF
worker_processes 1;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  keepalive_requests 1000000;
  server {
    listen 127.0.0.1:$nginx_port ssl;
    ssl_certificate $certificate;
    ssl_certificate_key $key_file;
    root $work/www;
    location /api/ {
      default_type application/json;
      add_header Access-Control-Allow-Origin *;
    }
  }
}
EOF
nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
nginx_pid=$!
for _ in $(seq 100); do
  curl -sfk "https://127.0.0.1:$nginx_port/api/categories" -o /dev/null && break
  sleep 0.05
done
cmp -s <(curl -sfk "https://127.0.0.1:$nginx_port/api/orders") "$work/www/api/orders" ||
  { echo "nginx does not serve the saved answer" >&2; exit 1; }

# ---- Load -----------------------------------------------------------------------
rate() {
  wrk -t1 -c"$connections" -d"${seconds}s" -H "Authorization: Bearer $token" "$1" |
    awk '/^Requests\/sec:/ { print $2 }'
}
echo "kiosk: $bin"
echo "wrk: 1 thread, $connections connections, $seconds s per run, keep-alive, HTTPS, loopback"
for path in /api/orders /api/categories; do
  bytes=$(stat -c %s "$work/www$path")
  k=$(rate "$kiosk$path")
  n=$(rate "https://127.0.0.1:$nginx_port$path")
  awk -v p="$path" -v b="$bytes" -v k="$k" -v n="$n" 'BEGIN {
    printf "GET %-16s %6d bytes  kiosk %9.0f req/s  nginx %9.0f req/s  ratio %.2f (goal: at least 0.25)\n", p, b, k, n, (n > 0 ? k / n : 0)
  }'
done
