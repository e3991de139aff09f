#!/usr/bin/env bash
# Ends lan_bench.sh in every way it can end and checks, after each, that nothing it started is
# left: no process, no listening port, no work folder. Exits 1 when anything is.
# Usage: bench/tools/lan_bench_exits.sh [way...]   (all ways when none is named; "end" runs
# scripts/bench lan, which builds build-bench)
set -uo pipefail
cd "$(dirname "$0")/../.."
BUILD=build-bench
MARK=LAN_BENCH_EXIT_CHECK
# A small shop and short loads: the ways out are what is looked at here.
SMALL=(LAN_BENCH_PRODUCTS=2000 LAN_BENCH_SECONDS=1)
failures=0

# Processes of the run marked <token>: the mark in their environment, or the run's work folder in
# their command line (nginx rewrites its environment); one line each.
marked() {
  local token=$1 work=$2 d
  for d in /proc/[0-9]*; do
    [ "${d#/proc/}" = "$$" ] && continue
    if grep -qaz "^$MARK=$token\$" "$d/environ" 2>/dev/null || { [ -n "$work" ] && grep -qaF "$work" "$d/cmdline" 2>/dev/null; }; then
      [ "$(awk '{print $3}' "$d/stat" 2>/dev/null)" = Z ] && continue
      echo "${d#/proc/} $(tr '\0' ' ' <"$d/cmdline" 2>/dev/null)"
    fi
  done
}
# The pid of the first marked process named <name>, once there is one (up to <seconds>).
await() {
  local token=$1 name=$2 seconds=$3 p
  for _ in $(seq 1 $((seconds * 20))); do
    for p in $(pgrep -x "$name"); do
      grep -qaz "^$MARK=$token\$" "/proc/$p/environ" 2>/dev/null && { echo "$p"; return 0; }
    done
    sleep 0.05
  done
  return 1
}
# Ends what a run left, with the children (nginx's workers carry no mark): TERM, then KILL.
sweep() {
  local pids
  pids=$(marked "$1" "$2" | awk '{print $1}' | paste -sd' ')
  [ -n "$pids" ] || return 0
  pids="$pids $(ps -e -o pid=,ppid= | awk -v set=" $pids " 'index(set, " " $2 " ") {print $1}' | paste -sd' ')"
  # shellcheck disable=SC2086
  kill -TERM $pids 2>/dev/null
  sleep 1
  # shellcheck disable=SC2086
  kill -KILL $pids 2>/dev/null
}
# Listening sockets on the ports the run printed.
held_ports() {
  local ports
  ports=$(grep -o '^servers: [a-z]* 127\.0\.0\.1:[0-9]*' "$1" | sed 's/.*://' | paste -sd'|')
  [ -n "$ports" ] && ss -Hltn | awk '{print $4}' | grep -E ":($ports)\$"
}

# run <name> <way>: one run of the benchmark, ended that way, then the check.
run() {
  local name=$1 way=$2 token out pid work left ports
  token="$$-$RANDOM$RANDOM"
  out=$(mktemp)
  if [ "$way" = end ]; then
    env "$MARK=$token" "${SMALL[@]}" scripts/bench lan >"$out" 2>&1
  else
    env "$MARK=$token" "${SMALL[@]}" bench/lan_bench.sh "$BUILD" >"$out" 2>&1 &
    pid=$!
    case $way in
      term-during-load) await "$token" wrk 120 >/dev/null && kill -TERM "$pid" ;;
      int-during-flood) await "$token" lan_flood 240 >/dev/null && kill -INT "$pid" ;;
      hup-while-starting) await "$token" lan_serve 60 >/dev/null && kill -HUP "$pid" ;;
      server-dies) await "$token" wrk 120 >/dev/null && kill -KILL "$(await "$token" lan_serve 1)" ;;
      killed-outright) await "$token" wrk 120 >/dev/null && kill -KILL "$pid" ;;
    esac
    wait "$pid" 2>/dev/null
  fi
  work=$(sed -n 's/^servers: lan .*, work folder //p' "$out" | head -1)
  if [ "$way" = killed-outright ]; then
    # No trap sees a kill -9: the server itself, the large one, goes once its input ends (the
    # last load run that holds it open lasts a second); the rest is swept up here.
    for _ in $(seq 1 100); do marked "$token" "$work" | grep -q lan_serve || break; sleep 0.1; done
    left=$(marked "$token" "$work" | grep lan_serve)
    sweep "$token" "$work"
    rm -rf "$work"
    ports=""
  else
    left=$(marked "$token" "$work")
    ports=$(held_ports "$out")
  fi
  if [ -z "$work" ]; then
    echo "FAILED $name: the run printed no work folder"; failures=$((failures + 1)); cat "$out"
  elif [ -n "$left" ] || [ -n "$ports" ] || [ -e "$work" ]; then
    echo "FAILED $name"
    [ -n "$left" ] && echo "  left running:" && sed 's/^/    /' <<<"$left"
    [ -n "$ports" ] && echo "  ports still listening: $ports"
    [ -e "$work" ] && echo "  work folder left: $work"
    failures=$((failures + 1))
    # Not to disturb what runs next.
    sweep "$token" "$work"
    rm -rf "$work"
  else
    echo "ok $name"
  fi
  rm -f "$out"
}

WAYS=(end term-during-load int-during-flood hup-while-starting server-dies killed-outright)
declare -A NAMES=(
  [end]="to its end (scripts/bench lan)"
  [term-during-load]="TERM during a load run"
  [int-during-flood]="INT during the flood"
  [hup-while-starting]="HUP while the server starts"
  [server-dies]="the server dies during a load run"
  [killed-outright]="the benchmark killed with -9 during a load run"
)
[ $# -gt 0 ] && WAYS=("$@")
for way in "${WAYS[@]}"; do
  [ -n "${NAMES[$way]:-}" ] || { echo "no way named $way (${!NAMES[*]})"; exit 2; }
  run "${NAMES[$way]}" "$way"
done
if [ "$failures" -eq 0 ]; then echo "lan_bench leaves nothing behind (${#WAYS[@]} ways)"; else echo "lan_bench left something behind in $failures of ${#WAYS[@]} ways"; fi
[ "$failures" -eq 0 ]
