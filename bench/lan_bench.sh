#!/usr/bin/env bash
# The LAN server under load beside nginx (one worker) serving the same bytes as static files.
# Usage: bench/lan_bench.sh <build-dir>. Loopback only; every step is bounded in time.
# Each target is the median of LAN_BENCH_REPS (at least 5) repetitions; where nginx is the
# baseline, the two sides alternate within each repetition. Spread is min..max.
set -euo pipefail

BUILD=${1:?usage: lan_bench.sh <build-dir>}
SERVE="$BUILD/bench/lan_serve"
FLOOD="$BUILD/bench/lan_flood"
PRODUCTS=${LAN_BENCH_PRODUCTS:-50000}
DURATION=${LAN_BENCH_SECONDS:-2}
REPS=${LAN_BENCH_REPS:-5}
[ "$REPS" -ge 5 ] || REPS=5
CONNECTIONS=16
FLOOD_CONNECTIONS=40
FLOOD_SECONDS=10
KEY=bench-key
LOOKUP_LIMIT=0.60
FIRST_PULL_LIMIT_MS=150
STALL_LIMIT_MS=50
FLOOD_RSS_LIMIT_MB=400
SALE_KIB=512
EXPECT_EXTRA_LIMIT_MS=100

# Placement: the load generator runs on cores of its own and both servers on the same set of the
# others, so that both sides are measured on the same footing whatever the scheduler would do
# (unpinned, a run could put wrk's threads beside the server in one repetition and away from it in
# the next). Each server may still move within its set, as the kernel's network work does.
CPUS=$(nproc)
if [ "$CPUS" -ge 4 ]; then LOAD_CPUS=0,1; SERVER_CPUS=2-$((CPUS - 1)); LOAD_THREADS=2
elif [ "$CPUS" -ge 2 ]; then LOAD_CPUS=0; SERVER_CPUS=1; LOAD_THREADS=1
else SERVER_CPUS=0; LOAD_CPUS=0; LOAD_THREADS=1; fi
# Started in the background as "${PIN_SERVERS[@]}" cmd &, so that $! is the process itself.
PIN_SERVERS=(taskset -c "$SERVER_CPUS")
pin_load() { taskset -c "$LOAD_CPUS" "$@"; }

for tool in wrk nginx curl taskset; do
  command -v "$tool" >/dev/null || { echo "lan_bench: $tool is missing (scripts/setup installs it)"; exit 1; }
done
[ -x "$SERVE" ] || { echo "lan_bench: $SERVE not built"; exit 1; }
[ -x "$FLOOD" ] || { echo "lan_bench: $FLOOD not built"; exit 1; }

WORK=$(mktemp -d /tmp/lan_bench.XXXXXX)
# Every process of this run, however deep (the tools' own children included), in no order.
descendants() {
  ps -e -o pid=,ppid= | awk -v root=$$ '
    { parent[$1] = $2 }
    END { for (p in parent) { q = parent[p]; while (q != root && q in parent && q > 1) q = parent[q]; if (q == root) print p } }'
}
# Of the pids given, those still running.
running() { [ $# -gt 0 ] || return 0; ps -o pid=,stat= -p "$(IFS=,; echo "$*")" 2>/dev/null | awk '$2 !~ /^Z/ {print $1}' || true; }
# On every way out (the end, a failed step, a signal): everything this run started is stopped,
# by TERM, then by KILL after 5 s, and waited for, before the work folder goes.
cleanup() {
  local status=$? pids
  set +e
  trap - EXIT INT TERM HUP
  exec 7>&- 2>/dev/null || true
  # shellcheck disable=SC2046
  pids=$(running $(descendants))
  if [ -n "$pids" ]; then
    # shellcheck disable=SC2086
    kill -TERM $pids 2>/dev/null || true
    for _ in $(seq 1 50); do
      # shellcheck disable=SC2086
      pids=$(running $pids)
      [ -z "$pids" ] && break
      sleep 0.1
    done
    # shellcheck disable=SC2086
    [ -n "$pids" ] && kill -KILL $pids 2>/dev/null
  fi
  wait 2>/dev/null || true
  rm -rf "$WORK"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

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
# "median min max" of the numbers on stdin.
stats() { sort -g | awk '{a[NR]=$1} END {if (NR == 0) {print "0 0 0"; exit} m = (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2; print m, a[1], a[NR]}'; }

# --- the program's server, driven through its stdin ---
LAN_PORT=$(free_port)
mkdir -p "$WORK/support"
mkfifo "$WORK/commands"
# This shell holds the only writing end: the server ends when it reads the end of its input,
# even after a kill -9 of this shell, which no trap sees. Servers started here do not inherit it.
exec 7<>"$WORK/commands"
"${PIN_SERVERS[@]}" timeout 600 "$SERVE" "$LAN_PORT" "$WORK/support" "$PRODUCTS" "$KEY" <"$WORK/commands" >"$WORK/serve.log" 2>&1 7>&- &
SERVER_PID=$!
echo "servers: lan 127.0.0.1:$LAN_PORT, work folder $WORK"
for _ in $(seq 1 1200); do grep -q '^ready' "$WORK/serve.log" && break; kill -0 "$SERVER_PID" 2>/dev/null || break; sleep 0.1; done
grep -q '^ready' "$WORK/serve.log" || { cat "$WORK/serve.log"; echo "lan_bench: server did not start"; exit 1; }
SERVE_PID=$(awk '/^ready/ {print $4}' "$WORK/serve.log")

# ask <command> <answer word>: sends a command and prints its answer line.
ask() {
  local before
  before=$(grep -c "^$2" "$WORK/serve.log" || true)
  echo "$1" >&7
  for _ in $(seq 1 300); do
    if [ "$(grep -c "^$2" "$WORK/serve.log" || true)" -gt "$before" ]; then grep "^$2" "$WORK/serve.log" | tail -1; return 0; fi
    sleep 0.02
  done
  echo "lan_bench: no answer to $1" >&2; return 1
}

CODE=$(printf '759%010d' $((PRODUCTS / 2)))
BASE="http://127.0.0.1:$LAN_PORT"
HDR="X-LAN-Key: $KEY"

# --- the same bytes as static files for nginx ---
WWW="$WORK/www"
mkdir -p "$WWW"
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
"${PIN_SERVERS[@]}" timeout 600 nginx -p "$WORK/nginx" -c "$WORK/nginx/nginx.conf" -e "$WORK/nginx/logs/error.log" 7>&- &
echo "servers: nginx 127.0.0.1:$NGINX_PORT"
wait_port "$NGINX_PORT"
NGX="http://127.0.0.1:$NGINX_PORT"

# Prints "<requests/sec> <errors>" for one wrk run: load <connections> <url> [wrk options].
load() {
  local connections=$1 url=$2; shift 2
  local out
  out=$(pin_load timeout $((DURATION + 30)) wrk -t"$LOAD_THREADS" -c"$connections" -d"${DURATION}s" --timeout 10s "$@" "$url")
  echo "$out" >>"$WORK/wrk.log"
  local rps errors
  rps=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
  errors=$(awk '/Non-2xx or 3xx responses:/ {n+=$NF} /Socket errors:/ {gsub(/,/,""); n+=$4+$6+$8+$10} END {print n+0}' <<<"$out")
  echo "${rps:-0} $errors"
}
ms() { awk -v s="$1" 'BEGIN {printf "%.1f", s * 1000}'; }

LAN_ERRORS=0

# --- lookup by barcode: both sides in every repetition, the order alternating ---
: >"$WORK/lookup.lan"; : >"$WORK/lookup.ngx"; : >"$WORK/lookup.ratio"
for rep in $(seq 1 "$REPS"); do
  if [ $((rep % 2)) -eq 1 ]; then
    read -r lan err < <(load "$CONNECTIONS" "$BASE/api/productos?codigo=$CODE" -H "$HDR")
    read -r ngx _ < <(load "$CONNECTIONS" "$NGX/producto.json")
  else
    read -r ngx _ < <(load "$CONNECTIONS" "$NGX/producto.json")
    read -r lan err < <(load "$CONNECTIONS" "$BASE/api/productos?codigo=$CODE" -H "$HDR")
  fi
  LAN_ERRORS=$((LAN_ERRORS + err))
  echo "$lan" >>"$WORK/lookup.lan"; echo "$ngx" >>"$WORK/lookup.ngx"
  awk -v a="$lan" -v b="$ngx" 'BEGIN {printf "%.3f\n", (b > 0 ? a / b : 0)}' >>"$WORK/lookup.ratio"
done

# --- the catalogue: the first pull after a product changed, then a repeated pull and nginx ---
: >"$WORK/first.ms"; : >"$WORK/again.ms"; : >"$WORK/ngxall.ms"
for rep in $(seq 1 $((REPS + 2))); do
  ask touch touched >/dev/null
  ms "$(curl -sf -m 10 -o /dev/null -w '%{time_total}' -H "$HDR" "$BASE/api/productos/all")" >>"$WORK/first.ms"; echo >>"$WORK/first.ms"
  ms "$(curl -sf -m 10 -o /dev/null -w '%{time_total}' -H "$HDR" "$BASE/api/productos/all")" >>"$WORK/again.ms"; echo >>"$WORK/again.ms"
  ms "$(curl -sf -m 10 -o /dev/null -w '%{time_total}' "$NGX/all.json")" >>"$WORK/ngxall.ms"; echo >>"$WORK/ngxall.ms"
done

# --- the event loop while four registers pull the catalogue (after its first pull) ---
: >"$WORK/stall.ms"; : >"$WORK/all.lan"
for rep in $(seq 1 "$REPS"); do
  ask touch touched >/dev/null
  curl -sf -m 10 -o /dev/null -H "$HDR" "$BASE/api/productos/all"
  ask probe-start probing >/dev/null
  read -r rps err < <(load 4 "$BASE/api/productos/all" -H "$HDR")
  ask probe-stop stall | awk '{print $2}' >>"$WORK/stall.ms"
  echo "$rps" >>"$WORK/all.lan"
  LAN_ERRORS=$((LAN_ERRORS + err))
done

# --- a sale whose client waits to be told to send the body, beside one that does not wait ---
SALE="$WORK/sale.json"
{
  printf '{"id":"bench-expect","total_dolar":3.5,"fecha_venta":"2025-03-07T14:05:09.120","sincronizado":false,'
  printf '"pago_efectivo_dolar":3.5,"pago_mobile_bs":0.0,"vuelto_bs":0.0,"tasa_bcv_usada":36.5,"buyer_name":null,'
  printf '"buyer_rif":null,"nro_factura":7,"items_json":"'
  head -c $((SALE_KIB * 1024)) /dev/zero | tr '\0' i
  printf '","es_fiado":0,"fiado_saldado":0,"buyer_phone":null,"fecha_saldo":null}'
} >"$SALE"
# curl's own wait for the interim answer, 1 s, is what a server that never sends it costs.
post_sale() { curl -sf -m 10 -o /dev/null -w '%{time_total}' -H "$HDR" -H 'Content-Type: application/json' -H "$1" --data-binary @"$SALE" "$BASE/api/ventas"; }
: >"$WORK/sale.plain"; : >"$WORK/sale.expect"; : >"$WORK/sale.extra"
for rep in $(seq 1 "$REPS"); do
  plain=$(post_sale 'Expect:'); expect=$(post_sale 'Expect: 100-continue')
  ms "$plain" >>"$WORK/sale.plain"; echo >>"$WORK/sale.plain"
  ms "$expect" >>"$WORK/sale.expect"; echo >>"$WORK/sale.expect"
  awk -v a="$expect" -v b="$plain" 'BEGIN {printf "%.1f\n", (a - b) * 1000}' >>"$WORK/sale.extra"
done

# --- memory while many connections pipeline catalogue requests and never read ---
# Read from /proc, not through the server: a busy event loop must not hide its own peak.
vm() { awk -v k="$1:" '$1 == k {print $2}' "/proc/$SERVE_PID/status"; }
RSS_BEFORE=$(vm VmRSS)
HWM_BEFORE=$(vm VmHWM)
"$FLOOD" "$LAN_PORT" "$FLOOD_CONNECTIONS" "$FLOOD_SECONDS" "GET /api/productos/all HTTP/1.1\r\nHost: 127.0.0.1\r\n$HDR\r\n\r\n" >"$WORK/flood.log" 2>&1 7>&- &
FLOOD_PID=$!
RSS_PEAK=$RSS_BEFORE
while kill -0 "$FLOOD_PID" 2>/dev/null; do
  rss=$(vm VmRSS)
  [ "${rss:-0}" -gt "$RSS_PEAK" ] && RSS_PEAK=$rss
  sleep 0.2
done
wait "$FLOOD_PID" || true
sleep 1
RSS_AFTER=$(vm VmRSS)
HWM_AFTER=$(vm VmHWM)
[ "$HWM_AFTER" -gt "$HWM_BEFORE" ] && [ "$HWM_AFTER" -gt "$RSS_PEAK" ] && RSS_PEAK=$HWM_AFTER
HEALTH_AFTER=$(curl -s -m 5 -o /dev/null -w '%{http_code}' "$BASE/health" || true)
FLOOD_SENT=$(awk '{print $2}' "$WORK/flood.log")
FLOOD_OPEN=$(awk '{print $4}' "$WORK/flood.log")

# --- report ---
read -r lan_m lan_lo lan_hi < <(stats <"$WORK/lookup.lan")
read -r ngx_m ngx_lo ngx_hi < <(stats <"$WORK/lookup.ngx")
read -r ratio_m ratio_lo ratio_hi < <(stats <"$WORK/lookup.ratio")
read -r first_m first_lo first_hi < <(stats <"$WORK/first.ms")
read -r again_m again_lo again_hi < <(stats <"$WORK/again.ms")
read -r ngxall_m ngxall_lo ngxall_hi < <(stats <"$WORK/ngxall.ms")
read -r stall_m stall_lo stall_hi < <(stats <"$WORK/stall.ms")
read -r all_m all_lo all_hi < <(stats <"$WORK/all.lan")
read -r plain_m plain_lo plain_hi < <(stats <"$WORK/sale.plain")
read -r expect_m expect_lo expect_hi < <(stats <"$WORK/sale.expect")
read -r extra_m extra_lo extra_hi < <(stats <"$WORK/sale.extra")
mb() { awk -v k="$1" 'BEGIN {printf "%.0f", k / 1024}'; }

printf 'products %d, catalogue %d bytes, %d repetitions, %ss per load run (median, spread min..max); servers on cpu %s, wrk (%d threads) on cpu %s\n' \
  "$PRODUCTS" "$(stat -c %s "$WWW/all.json")" "$REPS" "$DURATION" "$SERVER_CPUS" "$LOAD_THREADS" "$LOAD_CPUS"
printf 'lookup, %d connections: lan %.0f req/s (%.0f..%.0f), nginx %.0f req/s (%.0f..%.0f), ratio per repetition %s\n' \
  "$CONNECTIONS" "$lan_m" "$lan_lo" "$lan_hi" "$ngx_m" "$ngx_lo" "$ngx_hi" "$(paste -sd' ' "$WORK/lookup.ratio")"
printf 'catalogue alone: first pull after a change %s ms (%s..%s), pulled again %s ms (%s..%s), nginx %s ms (%s..%s)\n' \
  "$first_m" "$first_lo" "$first_hi" "$again_m" "$again_lo" "$again_hi" "$ngxall_m" "$ngxall_lo" "$ngxall_hi"
printf 'catalogue, 4 clients: lan %.1f req/s (%.1f..%.1f); longest event-loop stall per repetition: %s ms\n' \
  "$all_m" "$all_lo" "$all_hi" "$(paste -sd' ' "$WORK/stall.ms")"
printf 'sale of %d KiB: without waiting %s ms (%s..%s), asking "Expect: 100-continue" %s ms (%s..%s)\n' \
  "$SALE_KIB" "$plain_m" "$plain_lo" "$plain_hi" "$expect_m" "$expect_lo" "$expect_hi"
printf 'memory, %d connections pipelining the catalogue without reading for %ds (%s requests sent, %s still open at the end): VmRSS %s MB before, %s MB peak, %s MB after (VmHWM %s MB before, %s MB after); /health afterwards %s\n' \
  "$FLOOD_CONNECTIONS" "$FLOOD_SECONDS" "${FLOOD_SENT:-?}" "${FLOOD_OPEN:-?}" "$(mb "$RSS_BEFORE")" "$(mb "$RSS_PEAK")" "$(mb "$RSS_AFTER")" "$(mb "$HWM_BEFORE")" "$(mb "$HWM_AFTER")" "$HEALTH_AFTER"

status=0
verdict() { if awk -v m="$1" -v l="$2" "BEGIN {exit !(m $3 l)}"; then echo ok; else status=1; echo MISSED; fi; }
v=$(verdict "$ratio_m" "$LOOKUP_LIMIT" '>='); [ "$v" = ok ] || status=1
echo "target lan lookup/nginx: $(printf '%.3f' "$ratio_m")x (spread $(printf '%.3f' "$ratio_lo")..$(printf '%.3f' "$ratio_hi")) (limit >= ${LOOKUP_LIMIT}x) $v"
v=$(verdict "$first_m" "$FIRST_PULL_LIMIT_MS" '<'); [ "$v" = ok ] || status=1
echo "target lan catalogue first pull of $PRODUCTS: ${first_m} ms (spread ${first_lo}..${first_hi}) (limit ${FIRST_PULL_LIMIT_MS} ms) $v"
v=$(verdict "$stall_m" "$STALL_LIMIT_MS" '<'); [ "$v" = ok ] || status=1
echo "target lan event-loop stall, 4 clients pulling the catalogue: ${stall_m} ms (spread ${stall_lo}..${stall_hi}) (limit ${STALL_LIMIT_MS} ms) $v"
v=$(verdict "$extra_m" "$EXPECT_EXTRA_LIMIT_MS" '<'); [ "$v" = ok ] || status=1
echo "target lan sale asking 100-continue, time over one that does not: ${extra_m} ms (spread ${extra_lo}..${extra_hi}) (limit ${EXPECT_EXTRA_LIMIT_MS} ms) $v"
v=$(verdict "$(mb "$RSS_PEAK")" "$FLOOD_RSS_LIMIT_MB" '<'); [ "$HEALTH_AFTER" = 200 ] || v=MISSED; [ "$v" = ok ] || status=1
echo "target lan memory under pipelining without reading: $(mb "$RSS_PEAK") MB peak VmRSS (limit ${FLOOD_RSS_LIMIT_MB} MB) $v"
v=$(verdict "$LAN_ERRORS" 0 '=='); [ "$v" = ok ] || status=1
echo "target lan errors under load: $LAN_ERRORS (limit 0) $v"
exit $status
