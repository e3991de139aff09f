#!/usr/bin/env bash
# LAN server under load beside nginx (one worker) serving the same bytes as static files.
# Usage: bench/lan_bench.sh <build-dir>. Loopback only; every step is bounded in time.
set -euo pipefail

BUILD=${1:?usage: lan_bench.sh <build-dir>}
SERVE="$BUILD/bench/lan_serve"
PRODUCTS=${LAN_BENCH_PRODUCTS:-50000}
DURATION=${LAN_BENCH_SECONDS:-3}
ROUNDS=${LAN_BENCH_ROUNDS:-3}
CONNECTIONS=16
KEY=bench-key
LOOKUP_LIMIT=0.60
ALL_LIMIT_MS=150

for tool in wrk nginx curl; do
  command -v "$tool" >/dev/null || { echo "lan_bench: $tool is missing (scripts/setup installs it)"; exit 1; }
done
[ -x "$SERVE" ] || { echo "lan_bench: $SERVE not built"; exit 1; }

WORK=$(mktemp -d /tmp/lan_bench.XXXXXX)
SERVER_PID=""
NGINX_PID=""
cleanup() {
  [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null || true
  [ -n "$NGINX_PID" ] && kill "$NGINX_PID" 2>/dev/null && wait "$NGINX_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

port_open() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
free_port() {
  local p
  for _ in $(seq 1 50); do
    p=$((20000 + RANDOM % 40000))
    port_open "$p" || { echo "$p"; return; }
  done
  echo "lan_bench: no free port" >&2; exit 1
}
wait_port() {
  for _ in $(seq 1 600); do port_open "$1" && return 0; sleep 0.1; done
  echo "lan_bench: nothing listens on $1" >&2; return 1
}

# --- the program's server ---
LAN_PORT=$(free_port)
mkdir -p "$WORK/support"
timeout 300 "$SERVE" "$LAN_PORT" "$WORK/support" "$PRODUCTS" "$KEY" >"$WORK/serve.log" 2>&1 &
SERVER_PID=$!
for _ in $(seq 1 1200); do grep -q '^ready' "$WORK/serve.log" && break; kill -0 "$SERVER_PID" 2>/dev/null || break; sleep 0.1; done
grep -q '^ready' "$WORK/serve.log" || { cat "$WORK/serve.log"; echo "lan_bench: server did not start"; exit 1; }
SERVE_PID=$(awk '/^ready/ {print $4}' "$WORK/serve.log")

CODE=$(printf '759%010d' $((PRODUCTS / 2)))
BASE="http://127.0.0.1:$LAN_PORT"
HDR="X-LAN-Key: $KEY"

# --- the same bytes as static files for nginx ---
WWW="$WORK/www"
mkdir -p "$WWW"
curl -sf -m 10 "$BASE/health" -o "$WWW/health.json"
curl -sf -m 10 -H "$HDR" "$BASE/api/productos?codigo=$CODE" -o "$WWW/producto.json"
curl -sf -m 30 -H "$HDR" "$BASE/api/productos/all" -o "$WWW/all.json"
chmod -R a+rX "$WORK"
NGINX_PORT=$(free_port)
mkdir -p "$WORK/nginx/logs"
cat >"$WORK/nginx/nginx.conf" <<CONF
worker_processes 1;
daemon off;
pid $WORK/nginx/nginx.pid;
error_log $WORK/nginx/logs/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  default_type application/json;
  keepalive_requests 1000000;
  client_body_temp_path $WORK/nginx/body;
  proxy_temp_path $WORK/nginx/proxy;
  fastcgi_temp_path $WORK/nginx/fastcgi;
  uwsgi_temp_path $WORK/nginx/uwsgi;
  scgi_temp_path $WORK/nginx/scgi;
  server {
    listen 127.0.0.1:$NGINX_PORT;
    root $WWW;
    add_header Access-Control-Allow-Origin "*";
    add_header Access-Control-Allow-Methods "GET, POST, OPTIONS";
    add_header Access-Control-Allow-Headers "Content-Type, X-LAN-Key";
  }
}
CONF
timeout 300 nginx -p "$WORK/nginx" -c "$WORK/nginx/nginx.conf" -e "$WORK/nginx/logs/error.log" &
NGINX_PID=$!
wait_port "$NGINX_PORT"

# --- load ---
# Prints "<requests/sec> <errors>" for one wrk run: load <connections> <url> [wrk options].
load() {
  local connections=$1 url=$2; shift 2
  local out
  out=$(timeout $((DURATION + 30)) wrk -t2 -c"$connections" -d"${DURATION}s" --timeout 10s "$@" "$url")
  echo "$out" >>"$WORK/wrk.log"
  local rps errors
  rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
  errors=$(awk '/Non-2xx or 3xx responses:/ {n+=$NF} /Socket errors:/ {gsub(/,/,""); n+=$4+$6+$8+$10} END {print n+0}' <<<"$out")
  echo "${rps:-0} $errors"
}

# Each pair runs ROUNDS times, alternating, and keeps the best rate of each side: a shared
# machine slows single runs at random, and the best run is the one least disturbed.
# best <connections> <lan url> <nginx url> [wrk options for the lan side] -> "<lan> <nginx> <lan errors>"
best() {
  local connections=$1 lan_url=$2 ngx_url=$3; shift 3
  local lan=0 ngx=0 errors=0 rps err
  for _ in $(seq 1 "$ROUNDS"); do
    read -r rps err < <(load "$connections" "$lan_url" "$@")
    lan=$(awk -v a="$lan" -v b="$rps" 'BEGIN {print (b > a ? b : a)}'); errors=$((errors + err))
    read -r rps _ < <(load "$connections" "$ngx_url")
    ngx=$(awk -v a="$ngx" -v b="$rps" 'BEGIN {print (b > a ? b : a)}')
  done
  echo "$lan $ngx $errors"
}

NGX="http://127.0.0.1:$NGINX_PORT"
read -r lan_health ngx_health lan_health_err < <(best "$CONNECTIONS" "$BASE/health" "$NGX/health.json")
read -r lan_lookup ngx_lookup lan_lookup_err < <(best "$CONNECTIONS" "$BASE/api/productos?codigo=$CODE" "$NGX/producto.json" -H "$HDR")
# The catalogue is a few megabytes: a few registers asking at once.
read -r lan_all ngx_all lan_all_err < <(best 4 "$BASE/api/productos/all" "$NGX/all.json" -H "$HDR")
HWM=$(awk '/^VmHWM:/ {print $2}' "/proc/$SERVE_PID/status")
RSS=$(awk '/^VmRSS:/ {print $2}' "/proc/$SERVE_PID/status")

# --- one catalogue request at a time, as a register would ask for it ---
ALL_TIMES=()
for _ in $(seq 1 15); do
  ALL_TIMES+=("$(curl -sf -m 10 -o /dev/null -w '%{time_total}' -H "$HDR" "$BASE/api/productos/all")")
done
ALL_MEDIAN_MS=$(printf '%s\n' "${ALL_TIMES[@]}" | sort -n | awk '{a[NR]=$1} END {printf "%.1f", a[int((NR+1)/2)]*1000}')
ALL_MAX_MS=$(printf '%s\n' "${ALL_TIMES[@]}" | sort -n | awk 'END {printf "%.1f", $1*1000}')
ALL_BYTES=$(stat -c %s "$WWW/all.json")

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}'; }
printf 'products %d, %d connections, best of %d runs of %ss per side, catalogue %d bytes\n' "$PRODUCTS" "$CONNECTIONS" "$ROUNDS" "$DURATION" "$ALL_BYTES"
printf '%-22s %12s %12s %7s %7s\n' route lan_req/s nginx_req/s ratio errors
printf '%-22s %12.0f %12.0f %7s %7d\n' /health "$lan_health" "$ngx_health" "$(ratio "$lan_health" "$ngx_health")" "$lan_health_err"
printf '%-22s %12.0f %12.0f %7s %7d\n' '/api/productos?codigo' "$lan_lookup" "$ngx_lookup" "$(ratio "$lan_lookup" "$ngx_lookup")" "$lan_lookup_err"
printf '%-22s %12.2f %12.2f %7s %7d\n' /api/productos/all "$lan_all" "$ngx_all" "$(ratio "$lan_all" "$ngx_all")" "$lan_all_err"
printf '/api/productos/all alone: median %s ms, max %s ms over %d requests\n' "$ALL_MEDIAN_MS" "$ALL_MAX_MS" "${#ALL_TIMES[@]}"
printf 'memory of lan_serve under load: VmHWM %s kB, VmRSS %s kB\n' "$HWM" "$RSS"

status=0
lookup_ratio=$(ratio "$lan_lookup" "$ngx_lookup")
if awk -v r="$lookup_ratio" -v l="$LOOKUP_LIMIT" 'BEGIN {exit !(r >= l)}'; then v=ok; else v=MISSED; status=1; fi
echo "target lan lookup/nginx: ${lookup_ratio}x (limit >= ${LOOKUP_LIMIT}x) $v"
if [ "$lan_lookup_err" -eq 0 ] && [ "$lan_health_err" -eq 0 ] && [ "$lan_all_err" -eq 0 ]; then v=ok; else v=MISSED; status=1; fi
echo "target lan errors under load: $((lan_lookup_err + lan_health_err + lan_all_err)) (limit 0) $v"
if awk -v m="$ALL_MEDIAN_MS" -v l="$ALL_LIMIT_MS" 'BEGIN {exit !(m < l)}'; then v=ok; else v=MISSED; status=1; fi
echo "target lan catalogue of $PRODUCTS: ${ALL_MEDIAN_MS} ms (limit ${ALL_LIMIT_MS} ms) $v"
exit $status
