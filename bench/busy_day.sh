#!/usr/bin/env bash
# busy_day.sh: a till's sales per second on a busy day against the same
# shop on an empty day, measured so that the machine's other work counts
# alike on both sides.
#
#   bench/busy_day.sh [options] EMPTY_SHOP BUSY_SHOP
#     --bin DIR       a Release build folder (apps/, bench/) or a folder holding
#                     ZorvantaServer and zorvanta-load (build/rel)
#     --work DIR      where the shops are copied for each pair (/dev/shm/busy_day)
#     --pairs N       pairs measured, each on fresh copies (3)
#     --tills N       tills of the measured runs and of the fill (16)
#     --fill N        sales of the day put into the busy copy first (40000)
#     --seconds N     measured seconds per side (20)
#     --window N      seconds per turn (5); 0: each side in one run, empty first
#     --products N --branches N   as the shops were made (20000, 10)
#
# EMPTY_SHOP and BUSY_SHOP are two folders zorvanta-gen made with the same
# sizes and seed, named after two free ports (say 8101 and 8102): the two
# copies run side by side. For each pair both are copied, both servers are
# started, the busy one is sold FILL sales, then the two take turns of
# WINDOW seconds (empty, busy, busy, empty, ...) until each has sold for
# SECONDS. Taking turns is what makes the ratio hold still: with the two
# sides measured one after the other, a build elsewhere on the machine
# during one of them moves the ratio by more than the day does.
# --fill 0 measures the same state on both sides: how far the ratio strays
# by itself. An EMPTY_SHOP made with FILL more orders (all of past days)
# compares the day's orders alone, at the same size of file.
# Prints per pair both rates and busy/empty; exit 1 when a run had errors.
set -euo pipefail

bin=build/rel
work=/dev/shm/busy_day
pairs=3
tills=16
fill=40000
seconds=20
window=5
products=20000
branches=10
shops=()
while [ $# -gt 0 ]; do
  case "$1" in
    --bin) bin=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --pairs) pairs=$2; shift 2 ;;
    --tills) tills=$2; shift 2 ;;
    --fill) fill=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --window) window=$2; shift 2 ;;
    --products) products=$2; shift 2 ;;
    --branches) branches=$2; shift 2 ;;
    -*) echo "busy_day.sh: unknown option $1" >&2; exit 2 ;;
    *) shops+=("$1"); shift ;;
  esac
done
if [ ${#shops[@]} -ne 2 ]; then
  echo "usage: bench/busy_day.sh [options] EMPTY_SHOP BUSY_SHOP (see the head of the script)" >&2
  exit 2
fi
bin=$(cd "$bin" && pwd)
server=$bin/ZorvantaServer
[ -x "$server" ] || server=$bin/apps/ZorvantaServer
load=$bin/zorvanta-load
[ -x "$load" ] || load=$bin/bench/zorvanta-load
for f in "$server" "$load"; do [ -x "$f" ] || { echo "busy_day.sh: $f missing" >&2; exit 2; }; done

errors=0
pids=()
stopServers() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null || true; done
  pids=()
}
trap stopServers EXIT

# start SHOP SIDE: copies the shop and serves it; sets `port`.
port=0
start() {
  local shop=$1 side=$2
  local name
  name=$(basename "$shop")
  rm -rf "$work/$side"
  mkdir -p "$work/$side"
  cp -r "$shop" "$work/$side/$name"
  (cd "$work/$side/$name" && exec "$server" >"$work/$side/server.log" 2>&1) &
  pids+=($!)
  for _ in $(seq 1 600); do
    grep -q "listening on" "$work/$side/server.log" && break
    sleep 0.1
  done
  local line
  line=$(grep -m1 "listening on" "$work/$side/server.log") || {
    echo "busy_day.sh: the $side server did not start:" >&2
    cat "$work/$side/server.log" >&2
    exit 1
  }
  line=${line#listening on }
  line=${line%% *}
  port=${line##*:}
}

# sell PORT ARGS...: one zorvanta-load run; sets `sold` and `took` (s).
sold=0 took=0
sell() {
  local to=$1 out
  shift
  if ! out=$("$load" --server "127.0.0.1:$to" --tills "$tills" --products "$products" --branches "$branches" "$@" 2>&1); then
    errors=1
    echo "$out" | sed -n '/^errors/,$p' | head -5 >&2
  fi
  read -r sold took < <(echo "$out" | awk '/ sales \(/ { print $3, $1 }') || {
    echo "busy_day.sh: zorvanta-load gave no figures:" >&2
    echo "$out" | tail -5 >&2
    exit 1
  }
}

# calc DIGITS EXPRESSION
calc() { awk "BEGIN { printf \"%.$1f\", $2 }"; }

declare -A sales secs
# turn SIDE PORT SECONDS: one measured run of a side.
turn() {
  sell "$2" --seconds "$3"
  sales[$1]=$((sales[$1] + sold))
  secs[$1]=$(calc 3 "${secs[$1]} + $took")
}

printf "%-5s %12s %12s %12s %7s  %s\n" pair "fill /s" "empty /s" "busy /s" ratio load
for pair in $(seq 1 "$pairs"); do
  start "${shops[0]}" empty
  emptyPort=$port
  start "${shops[1]}" busy
  busyPort=$port
  [ "$emptyPort" != "$busyPort" ] || { echo "busy_day.sh: both shops serve port $emptyPort" >&2; exit 2; }
  filled=0 fillSeconds=1
  if [ "$fill" -gt 0 ]; then
    sell "$busyPort" --sales $(((fill + tills - 1) / tills))
    filled=$sold fillSeconds=$took
  fi
  sales=([empty]=0 [busy]=0) secs=([empty]=0 [busy]=0)
  if [ "$window" -eq 0 ]; then
    turn empty "$emptyPort" "$seconds"
    turn busy "$busyPort" "$seconds"
  else
    done=0 k=0
    while [ $done -lt "$seconds" ]; do
      w=$((seconds - done < window ? seconds - done : window))
      # empty, busy, busy, empty: a drift of the machine's load counts alike.
      if [ $((k % 2)) -eq 0 ]; then
        turn empty "$emptyPort" $w; turn busy "$busyPort" $w
      else
        turn busy "$busyPort" $w; turn empty "$emptyPort" $w
      fi
      done=$((done + w)) k=$((k + 1))
    done
  fi
  stopServers
  e=$(calc 1 "${sales[empty]} / ${secs[empty]}")
  b=$(calc 1 "${sales[busy]} / ${secs[busy]}")
  f=$(calc 1 "$filled / $fillSeconds")
  r=$(calc 3 "$b / $e")
  printf "%-5s %12s %12s %12s %7s  %s\n" "$pair" "$f" "$e" "$b" "$r" "$(cut -d' ' -f1-3 /proc/loadavg)"
done
rm -rf "${work:?}/empty" "${work:?}/busy"
exit $errors
