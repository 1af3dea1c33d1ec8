#!/usr/bin/env python3
"""The stops of a zorvanta-load run: its --trace file grouped into events.

    bench/till_stops.py TRACE [--first-order N] [--over MS] [--gap MS]

Commands longer than --over (default 50 ms) whose spans overlap or lie
within --gap (default 100 ms) of each other are one event: all the tills
waiting on the same thing. Each event is printed with when it began (from
the trace's first command), how long its longest command took, how many
commands it held, and about which order of the chain the shop was at then
(--first-order: the orders the chain held when the run began, plus the
sales completed before the event), so an event can be matched with what
the server did at that count (an index that moved, a table that grew) or
at that moment (a checkpoint, a backup).
"""
import argparse
import bisect


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("trace")
    ap.add_argument("--first-order", type=int, default=0)
    ap.add_argument("--over", type=float, default=50.0)
    ap.add_argument("--gap", type=float, default=100.0)
    a = ap.parse_args()
    rows = []
    with open(a.trace) as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) != 3:
                continue
            rows.append((parts[0], int(parts[1]), float(parts[2])))
    if not rows:
        print("no commands in the trace")
        return
    t0 = min(r[1] for r in rows)
    sale_ends = sorted(s + ms * 1e6 for c, s, ms in rows if c == "INSERT SO")
    slow = sorted((s, s + ms * 1e6, c, ms) for c, s, ms in rows if ms > a.over)
    events = []
    for start, end, command, ms in slow:
        if events and start <= events[-1]["end"] + a.gap * 1e6:
            e = events[-1]
            e["end"] = max(e["end"], end)
            e["count"] += 1
            if ms > e["ms"]:
                e["ms"], e["command"] = ms, command
        else:
            events.append({"start": start, "end": end, "count": 1, "ms": ms, "command": command})
    print(f"{len(rows)} commands, {len(slow)} over {a.over:g} ms in {len(events)} events")
    print(f"{'at s':>9} {'span ms':>9} {'longest ms':>11} {'commands':>9}  {'order':>9}  longest")
    for e in events:
        order = a.first_order + bisect.bisect_left(sale_ends, e["start"])
        print(f"{(e['start'] - t0) / 1e9:9.2f} {(e['end'] - e['start']) / 1e6:9.1f} {e['ms']:11.1f} "
              f"{e['count']:9d}  {order:9d}  {e['command']}")


if __name__ == "__main__":
    main()
