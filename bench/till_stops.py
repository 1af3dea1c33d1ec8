#!/usr/bin/env python3
"""The stops of a zorvanta-load run: its --trace file grouped into events.

    bench/till_stops.py TRACE [--first-order N] [--over MS] [--gap MS]
                              [--samples FILE [--every MS]] [--probe FILE]
                              [--disk FILE]

Commands longer than --over (default 50 ms) whose spans overlap or lie
within --gap (default 100 ms) of each other are one event: all the tills
waiting on the same thing. Each event is printed with when it began (from
the trace's first command), how long its longest command took, how many
commands it held, and about which order of the chain the shop was at then
(--first-order: the orders the chain held when the run began, plus the
sales completed before the event), so an event can be matched with what
the server did at that count (an index that moved, a table that grew) or
at that moment (a checkpoint, a backup).

--samples: a thread_sampler.py file of the server taken during the run
(sampled every --every ms, default 5): under each event, what its threads
were doing then, the commonest first, as the average number of threads
doing it (a page fault waiting for the disk, a sync, a write-back...).

--probe: a sync_probe.py file taken beside the run on the same disk: under
each event, the longest of its lone 4 KB syncs that overlapped the event
("disk alone"), so a stop the disk made by itself shows as one.

--disk: a sync_probe.py --disk file taken beside the run: under each
event, how much the disk wrote in the second before it and during it, and
the most writes it had in flight, so a slow disk that wrote little (its
own stall) is told from one busy with a write-back.
"""
import argparse
import bisect

# Frames that say only that a thread waits, not for what.
WAITING = ("__schedule", "schedule", "io_schedule", "schedule_timeout", "io_schedule_timeout",
           "schedule_preempt_disabled", "preempt_schedule", "folio_wait_bit_common", "bit_wait_io",
           "__wait_on_bit", "out_of_line_wait_on_bit", "rwsem_down_read_slowpath",
           "rwsem_down_write_slowpath", "down_read", "down_write", "mutex_lock", "__mutex_lock")


def what(state, call, frames):
    """A short name for what one sampled thread was doing."""
    if any(f in ("filemap_fault", "do_read_fault", "do_fault", "handle_mm_fault", "exc_page_fault") for f in frames):
        kind = "page fault"
        if "filemap_fault" in frames or "filemap_read_folio" in frames or "do_read_fault" in frames:
            kind = "page fault reading the file"
        elif "do_wp_page" in frames or "do_page_mkwrite" in frames or "wp_page_copy" in frames:
            kind = "page fault making a page writable"
        return f"{kind} (in {call})" if call != "-" else kind
    inner = next((f for f in frames if f not in WAITING), "")
    if call == "-" and not frames:
        return "running" if state == "R" else "waiting"
    return f"{call} {inner}".strip() if state == "D" else f"{call} (running)"


def read_samples(path):
    rows = []
    with open(path) as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) < 4:
                continue
            frames = parts[4].split() if len(parts) > 4 else []
            rows.append((int(parts[0]), what(parts[2], parts[3], frames)))
    rows.sort()
    return rows


def read_columns(path, *kinds):
    """The lines of a probe file that have one field for each of `kinds`,
    each field read as its kind: a sync_probe.py file's (start ns, ms) of
    each lone sync, its --disk file's (ns, KB written, writes in flight)."""
    rows = []
    with open(path) as f:
        for line in f:
            parts = line.split()
            if len(parts) >= len(kinds):
                rows.append(tuple(kind(p) for kind, p in zip(kinds, parts)))
    return rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("trace")
    ap.add_argument("--first-order", type=int, default=0)
    ap.add_argument("--over", type=float, default=50.0)
    ap.add_argument("--gap", type=float, default=100.0)
    ap.add_argument("--samples")
    ap.add_argument("--every", type=float, default=5.0)
    ap.add_argument("--probe")
    ap.add_argument("--disk")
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
    samples = read_samples(a.samples) if a.samples else []
    probes = read_columns(a.probe, int, float) if a.probe else []
    disk = read_columns(a.disk, int, int, int) if a.disk else []
    disk_stamps = [t for t, _, _ in disk]
    stamps = [t for t, _ in samples]
    for e in events:
        order = a.first_order + bisect.bisect_left(sale_ends, e["start"])
        print(f"{(e['start'] - t0) / 1e9:9.2f} {(e['end'] - e['start']) / 1e6:9.1f} {e['ms']:11.1f} "
              f"{e['count']:9d}  {order:9d}  {e['command']}")
        if probes:
            lone = [ms for t, ms in probes if t < e["end"] and t + ms * 1e6 > e["start"]]
            print(f"{'':31}disk alone: longest lone sync {max(lone, default=0.0):.1f} ms"
                  f" ({len(lone)} in the event)")
        if disk:
            before = disk[bisect.bisect_left(disk_stamps, e["start"] - 1e9):bisect.bisect_left(disk_stamps, e["start"])]
            during = disk[bisect.bisect_left(disk_stamps, e["start"]):bisect.bisect_right(disk_stamps, e["end"] + 20e6)]
            print(f"{'':31}disk wrote {sum(kb for _, kb, _ in before) / 1024:.1f} MB in the second before,"
                  f" {sum(kb for _, kb, _ in during) / 1024:.1f} MB during; up to"
                  f" {max((n for _, _, n in before + during), default=0)} writes in flight")
        if not samples:
            continue
        counts = {}
        for _, name in samples[bisect.bisect_left(stamps, e["start"]):bisect.bisect_right(stamps, e["end"])]:
            counts[name] = counts.get(name, 0) + 1
        ticks = max(1.0, (e["end"] - e["start"]) / 1e6 / a.every)
        for name, n in sorted(counts.items(), key=lambda kv: -kv[1])[:4]:
            print(f"{'':31}{n / ticks:5.2f} threads  {name}")


if __name__ == "__main__":
    main()
