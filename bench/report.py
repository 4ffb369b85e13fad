#!/usr/bin/env python3
"""Turns the results of scripts/bench.sh into one Markdown table per goal.

Usage: report.py RESULTS_DIR

RESULTS_DIR holds standings.json (Google Benchmark, repetitions with medians),
load.jsonl and door-*.jsonl (one JSON object per line from load_bench and door_bench).
Every figure is a median over runs; a ratio divides by a floor measured in the same run.
"""
import json
import os
import platform
import statistics
import subprocess
import sys


def lines_of(path):
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [json.loads(line) for line in f if line.strip().startswith("{")]


def verdict(ok):
    return "yes" if ok else "**NO**"


def machine():
    cpu = "unknown"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    fs = subprocess.run(["df", "-T", "."], capture_output=True, text=True).stdout.splitlines()
    fs_type = fs[1].split()[1] if len(fs) > 1 else "?"
    with open("/proc/loadavg") as f:
        load = " ".join(f.read().split()[:3])
    return ("nproc %d, CPU %s, kernel %s, working directory on %s; load average at the end %s "
            "(the machine is shared)" % (os.cpu_count(), cpu, platform.release(), fs_type, load))


def table(header, rows):
    out = ["| " + " | ".join(header) + " |", "|" + "---|" * len(header)]
    out += ["| " + " | ".join(str(cell) for cell in row) + " |" for row in rows]
    return "\n".join(out)


def idle_section(results):
    rows = []
    for r in lines_of(os.path.join(results, "door-idle.jsonl")):
        rows.append([r["wait"], r["doors"], "%.0f" % r["seconds"],
                     "%.4f %%" % r["cpu_percent_median"], "%.4f %%" % r["cpu_percent_max"],
                     verdict(r["cpu_percent_max"] < 0.1)])
    return "### Idle (goal: under 0.1 % of one core)\n\n" + table(
        ["wait", "doors", "seconds", "CPU, median", "CPU, worst door", "goal met"], rows)


def response_section(results):
    paced_rows = []
    back_to_back_rows = []
    for r in lines_of(os.path.join(results, "door-response.jsonl")):
        def ratio(value, floor):
            return value / floor if floor else float("inf")
        placement = r.get("placement", "free")
        paced_rows.append([r["screen"], placement, r["runs"], "%d" % r["bytes"],
                           "%.1f" % r["median_us"], "%.1f" % r["p90_us"],
                           "%.1f" % r["door_cpu_us"], "%.1f" % r["echo_cpu_us"],
                           "%.1f" % r["echo_median_us"], "%.1f" % r["three_call_echo_median_us"],
                           "%.1f" % r["sized_echo_median_us"],
                           "%.2f" % ratio(r["median_us"], r["three_call_echo_median_us"]),
                           verdict(r["median_us"] < 1000)])
        # The floor of a draw and a switch is the three-call echo; of a redraw, the same
        # echo answering with the redraw's bytes.
        sized = r["screen"] == "redraw"
        floor = r["back_to_back_sized_three_call_echo_median_us"] if sized \
            else r["back_to_back_three_call_echo_median_us"]
        goal = 1.3 if sized else 1.15
        back = ratio(r["back_to_back_median_us"], floor)
        pinned = placement == "one CPU"
        back_to_back_rows.append([r["screen"], placement, "%.1f" % r["back_to_back_median_us"],
                                  "%.1f" % r["back_to_back_echo_median_us"],
                                  "%.1f" % r["back_to_back_three_call_echo_median_us"],
                                  "%.1f" % r["back_to_back_sized_three_call_echo_median_us"],
                                  "%.2f" % back, "%.2fx" % goal if pinned else "-",
                                  verdict(back <= goal) if pinned else "-"])
    return ("### Response, key to last byte, TCP loopback (goals: median under 1 ms; on one "
            "CPU back to back, the draw and the switch within 1.15x the three-call echo, the "
            "redraw within 1.3x the three-call echo of its size)\n\n"
            "Times in microseconds. Echo: a one-byte echo server process (blocking read, "
            "write) on the same kind of connection, measured in the same run in the same way "
            "as the door. Three-call echo: the same server waiting as the door does (poll() "
            "on the socket and a signalfd, a non-blocking read, a send). Sized echo: the echo "
            "answering with as many bytes as the update has. Placement: free (wherever the "
            "scheduler puts the processes), one CPU (the caller and the door, or the caller "
            "and the echo, kept on one CPU) or two CPUs (one each). CPU: the process's CPU "
            "time per update or round trip (scheduler accounting).\n\n"
            "Paced: after each update a pause of 200 us and a reading of the door's (the "
            "echo's) CPU time, as a caller's next key comes later.\n\n" +
            table(["update", "placement", "runs", "bytes", "median us", "p90 us", "door CPU us",
                   "echo CPU us", "echo us", "three-call echo us", "sized echo us",
                   "ratio to three-call echo", "< 1 ms"], paced_rows) +
            "\n\nBack to back: the next key (byte) as soon as the answer is in. The floor is "
            "the three-call echo (for the redraw: answering with the redraw's bytes).\n\n" +
            table(["update", "placement", "median us", "echo us", "three-call echo us",
                   "sized three-call echo us", "ratio to the floor", "goal", "goal met"],
                  back_to_back_rows))


INSTRUCTION_GOALS = {"draw": 4000, "discard": 4000, "switch": 4000, "redraw": 12000}
START_GOAL = 2_000_000  # instructions from exec to the title


def instructions_section(results):
    records = lines_of(os.path.join(results, "door-instructions.jsonl"))
    unit_rows = []
    keys = {}
    for r in records:
        added = r["keys_added"]
        units = 12 if r["unit"] != "redraw" else added
        per_key = r["per_unit_median"] * units / added
        unit_rows.append([r["unit"], r["runs"], added, "%.0f" % r["per_unit_median"],
                          "%.0f-%.0f" % (r["per_unit_min"], r["per_unit_max"]),
                          "%.0f" % per_key])
        for name in INSTRUCTION_GOALS:
            if name + "_median" in r:
                keys.setdefault(name, []).append((r[name + "_median"], r[name + "_max"],
                                                  r.get(name + "_first", 0)))
    starts = [(r["start_to_title_median"], r["start_to_title_max"]) for r in records
              if "start_to_title_median" in r]
    key_rows = []
    for name, goal in INSTRUCTION_GOALS.items():
        if name not in keys:
            continue
        median = statistics.median(m for m, _, _ in keys[name])
        most = max(m for _, m, _ in keys[name])
        first = max(f for _, _, f in keys[name])
        key_rows.append([name, "%.0f" % median, "%.0f" % most, "%.0f" % first, "%d" % goal,
                         verdict(most <= goal)])
    start_rows = []
    if starts:
        most = max(m for _, m in starts)
        start_rows.append(["exec to the title (the title sent, its key wait entered)",
                           "%.0f" % statistics.median(m for m, _ in starts), "%.0f" % most,
                           "%d" % START_GOAL, verdict(most <= START_GOAL)])
    return ("### Instructions per key (goals: at most 4,000 per draw, discard or switch, at "
            "most 12,000 per redraw; at most 2.0 M from exec to the title)\n\n"
            "Counted by valgrind's callgrind over the whole door process, every instruction "
            "in user space (the door, the C and C++ libraries, the wrappers of the system "
            "calls), one scripted call over TCP loopback (telnet). By difference: a call with "
            "12 more draws (each followed by a discard or a switch) or 12 more redraws, minus "
            "the same call without them; per key is the added count over the keys added (a "
            "draw and its discard are two keys). This also holds, spread over the keys, what "
            "the first key of a kind builds once a call and the status ticks that fall in the "
            "longer call's extra time under valgrind: the goals are held against each key on "
            "its own, below.\n\n" +
            table(["added", "runs", "keys added", "per added unit, median",
                   "per added unit, range", "per key"], unit_rows) +
            "\n\nEach key on its own: the interval from the wait that returned with the key "
            "to the next wait (its read, its work, the send of its update), from a count "
            "dumped at every entry into the door's wait in the longer calls; status ticks "
            "apart. Median and most over the keys after the first of its kind in a call (the "
            "switches go to every card, A with its two cells the dearest); the first also "
            "builds, once a call, what the later ones reuse. The goal is held against the "
            "most.\n\n" +
            table(["key", "instructions, median", "most", "first of a call", "goal",
                   "goal met"], key_rows) +
            ("\n\nThe start, from the same calls (the shorter call of each kind): every "
             "instruction from exec (the dynamic loader's binding of the libraries included) "
             "to the first entry into the door's wait, at the title.\n\n" +
             table(["what", "instructions, median", "most", "goal", "goal met"], start_rows)
             if start_rows else ""))



def before_after_section(results):
    """The door before a change against the door now, when BENCH_BEFORE_DOOR was given."""
    before = lines_of(os.path.join(results, "before-door-instructions.jsonl"))
    after = lines_of(os.path.join(results, "door-instructions.jsonl"))
    if not before or not after:
        return ""

    def most_of_each_key(records):
        keys, starts = {}, []
        for r in records:
            for name in INSTRUCTION_GOALS:
                if name + "_max" in r:
                    keys[name] = max(keys.get(name, 0), r[name + "_max"])
            if "start_to_title_max" in r:
                starts.append(r["start_to_title_max"])
        return keys, max(starts) if starts else None

    before_keys, before_start = most_of_each_key(before)
    after_keys, after_start = most_of_each_key(after)
    rows = []
    for name, goal in INSTRUCTION_GOALS.items():
        if name in before_keys and name in after_keys:
            rows.append(["%s, instructions (most)" % name, "%.0f" % before_keys[name],
                         "%.0f" % after_keys[name], "%d" % goal])
    if before_start and after_start:
        rows.append(["exec to the title, instructions", "%.0f" % before_start,
                     "%.0f" % after_start, "%d" % START_GOAL])

    def one_cpu_ratios(records):
        ratios = {}
        for r in records:
            if r.get("placement") != "one CPU":
                continue
            sized = r["screen"] == "redraw"
            floor = r["back_to_back_sized_three_call_echo_median_us"] if sized \
                else r["back_to_back_three_call_echo_median_us"]
            ratios[r["screen"]] = (r["back_to_back_median_us"], floor)
        return ratios

    before_ratios = one_cpu_ratios(lines_of(os.path.join(results,
                                                          "before-door-response.jsonl")))
    after_ratios = one_cpu_ratios(lines_of(os.path.join(results, "door-response.jsonl")))
    for screen in ("draw", "switch", "redraw"):
        if screen in before_ratios and screen in after_ratios:
            cells = ["%.1f/%.1f us = %.2f" % (door, floor, door / floor)
                     for door, floor in (before_ratios[screen], after_ratios[screen])]
            rows.append(["%s, one CPU, back to back, to its floor" % screen] + cells +
                        ["1.30x" if screen == "redraw" else "1.15x"])
    return ("### Before and after (BENCH_BEFORE_DOOR)\n\n"
            "The door given as BENCH_BEFORE_DOOR (built from an earlier commit as this one "
            "is) measured by the same programs in the same run: each key's instructions on "
            "its own (the most over the calls), the start, and back to back on one CPU the "
            "door's median against its floor measured beside it.\n\n" +
            table(["what", "before", "after", "goal"], rows))


SCREEN_ORDER = ["title", "play screen (after the start tune)", "draw", "switch", "redraw",
                "scoreboard page", "instructions page 1", "instructions page 2",
                "make-up question", "calendar"]


def screens_section(results):
    rows = []
    found = {r["screen"]: r for r in lines_of(os.path.join(results, "door-screens.jsonl"))}
    for name in SCREEN_ORDER + sorted(set(found) - set(SCREEN_ORDER)):
        if name not in found:
            continue
        r = found[name]
        b = r["bytes"]
        goal = verdict(r["writes"] < 10) if name == "redraw" else ""
        rows.append([name, "%d" % b, "%d" % r["writes"], "%d" % r["other_syscalls"],
                     "%.2f" % (b * 10 / 2400), "%.3f" % (b * 10 / 9600),
                     "%.3f" % (b * 10 / 33600), goal])
    return ("### Bytes and write() calls per screen (goal: a redraw in under 10 writes)\n\n"
            "Time on the line is bytes x 10 / bit rate (8 data bits, start and stop bit).\n\n" +
            table(["screen", "bytes", "write() calls", "other system calls", "s at 2400",
                   "s at 9600", "s at 33600", "goal met"], rows))


KEY_SCREENS = ["draw", "switch", "redraw"]


def key_calls_section(results):
    found = {r["screen"]: r for r in lines_of(os.path.join(results, "door-screens.jsonl"))}
    rows = []
    for name in KEY_SCREENS:
        r = found.get(name)
        if r is None or "syscalls_per_key" not in r:
            continue
        calls = r["syscalls_per_key"]
        rows.append([name, "%d" % calls, "2", "%.1f" % (calls / 2), verdict(calls <= 3)])
    return ("### System calls per key (goal: at most 3: the read, the write, the poll)\n\n"
            "Every system call of the door under `strace -f` from its read of the key up to its "
            "read of the next key, in the same run as the screens above. Floor: the C echo "
            "server's read and write.\n\n" +
            table(["key", "door system calls", "echo system calls", "ratio", "goal met"], rows))


LOAD_MODES = ["saturated", "paced", "met"]


def load_section(results):
    records = lines_of(os.path.join(results, "load.jsonl"))
    floors = [r for r in records if r["kind"] == "floor"]
    groups = {}
    for r in records:
        if r["kind"] == "load":
            groups.setdefault((r["mode"], r["others"]), []).append(r)
    rows = []
    for mode, others in sorted(groups, key=lambda k: (LOAD_MODES.index(k[0])
                                                      if k[0] in LOAD_MODES else 9, k[1])):
        runs = groups[(mode, others)]
        med = statistics.median(r["median_us"] for r in runs)
        p99 = statistics.median(r["p99_us"] for r in runs)
        worst = max(r["max_us"] for r in runs)
        rate = statistics.median(r["hands_per_s"] for r in runs)
        floor = statistics.median(r["floor_median_us"] for r in runs)
        latency_ratio = statistics.median(r["median_us"] / r["floor_median_us"] for r in runs)
        cost_ratio = statistics.median(1e6 / r["hands_per_s"] / r["floor_median_us"]
                                       for r in runs if r["hands_per_s"] > 0)
        lost = sum(r["lost"] + r["missing"] + r["failed_nodes"] for r in runs)
        retries = sum(r["lock_retries"] for r in runs)
        fewest = min(r["fewest_node_hands"] for r in runs)
        most = max(r["most_node_hands"] for r in runs)
        overtaken = sum(r.get("overtaken", 0) for r in runs)
        lead = max(r.get("overtaken_lead_max_us", 0) for r in runs)
        # Back to back, every node queues behind the others, so a hand's latency is about
        # (nodes x cost); the cost of a hand is what can be held against the floor. At a
        # steady pace the latency itself is.
        # Nodes that meet queue behind one another by design: no 3x goal for them.
        ratio = latency_ratio if mode == "paced" else cost_ratio
        within = "-" if mode == "met" else verdict(ratio < 3)
        rows.append([mode, others, len(runs), "%.0f" % med, "%.0f" % p99, "%.0f" % worst,
                     "%.0f" % rate, "%d-%d" % (fewest, most), "%.0f" % floor,
                     "%.2f" % latency_ratio,
                     "%.2f" % cost_ratio if mode == "saturated" else "-",
                     "%d (%.1f ms)" % (overtaken, lead / 1000), within, verdict(lost == 0),
                     verdict(retries == 0 and worst < 1e6) + (" (%d retries)" % retries
                                                              if retries else "")])
    floor_line = ""
    if floors:
        floor_line = ("Floor (one fsync'd write-and-rename of the %d-byte file, directory fsync'd): "
                      "median %.0f us, p99 %.0f us (medians over %d runs).\n\n" % (
                          floors[0]["bytes"], statistics.median(f["median_us"] for f in floors),
                          statistics.median(f["p99_us"] for f in floors), len(floors)))
    return ("### Player file under load (goals: within 3x of the floor with 24 other nodes, "
            "nothing lost, no lock wait of a second, no node taking the lock ahead of one "
            "that asked before it)\n\n"
            "Loads: saturated (every node back to back), paced (one hand every 2 s, random "
            "phase), met (one hand every 2 s, every node at the same instants, on the half "
            "second, as nodes whose pauses end in the same second do). Overtaken: hands "
            "recorded after a hand that asked for the lock more than 0.2 ms later (in brackets "
            "the most by which the later one had asked later).\n\n" + floor_line + table(
                ["load", "other nodes", "runs", "median us", "p99 us", "worst us", "hands/s",
                 "hands per node", "floor us", "median / floor", "cost per hand / floor",
                 "overtaken (by at most)", "within 3x", "nothing lost", "no 1 s lock wait"],
                rows))


def startup_section(results):
    rows = []
    notes = []
    floor_rss = None
    for r in lines_of(os.path.join(results, "door-startup.jsonl")):
        ratio = r["title_ms_median"] / r["floor_ms_median"]
        rows.append(["exec to the title screen's last byte (goal: 1.3x the floor)",
                     "%.2f ms" % r["title_ms_median"], "%.2f ms" % r["floor_ms_median"],
                     "%.2f" % ratio, verdict(r["title_ms_median"] < 20 and ratio <= 1.3)])
        floor_rss = r["floor_rss_kb"]
        if "curses_mapped" in r:
            rows.append(["a call without a console maps no curses library", "-", "-", "-",
                         verdict(not r["curses_mapped"])])
        if "door_libraries" in r:
            same = r.get("same_libraries")
            notes.append("Libraries mapped by the door at its title: %s. The floor's: %s." % (
                r["door_libraries"], "the same" if same else
                "not the same (door only: %s; floor only: %s)" % (r["only_door"] or "none",
                                                                  r["only_floor"] or "none")))
    for r in lines_of(os.path.join(results, "door-rss.jsonl")):
        rows.append(["peak resident memory of a whole game", "%.0f KiB" % r["peak_kb_median"],
                     "%.0f KiB" % floor_rss if floor_rss else "-",
                     "%.1f" % (r["peak_kb_median"] / floor_rss) if floor_rss else "-",
                     verdict(r["peak_kb_max"] < 8 * 1024)])
    return ("### Start-up and memory (goals: under 20 ms and within 1.3x the floor, under 8 "
            "MB)\n\n"
            "Floor: `startup_floor`, started the same way, linked to the shared libraries the "
            "door loads at start (kept though it calls none of them), writing one byte.\n\n" +
            table(["what", "median", "floor", "ratio", "goal met"], rows) +
            ("\n\n" + " ".join(notes) if notes else ""))


def benchmarks(results):
    path = os.path.join(results, "standings.json")
    if not os.path.exists(path):
        return {}
    with open(path) as f:
        data = json.load(f)
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
    out = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        name = b["run_name"].replace("/real_time", "")
        unit = scale[b.get("time_unit", "ns")]
        # user_us/system_us: the thread's CPU split, where the benchmark measured it.
        out[name] = (b["cpu_time"] * unit, b["real_time"] * unit, b.get("user_us"),
                     b.get("system_us"))
    return out


def growth_section(results):
    marks = benchmarks(results)
    singles = [("BM_DurableReplaceFloor",
                "floor: one bare durable write-and-rename of the 50-record file"),
               ("BM_ShowScoreboard", "scoreboard, 50 players x 31 days, all 5 pages"),
               ("BM_ShowScoreboardWithBulletin", "the same at the end of a game (bulletin too)"),
               ("BM_ComputeStandings", "standings computed (no screen)"),
               ("BM_NewMonthHeader", "month reset: the new header computed (no file)"),
               ("BM_MonthResetStep", "month reset: the locked cut-back step"),
               ("BM_MonthlyReset", "month reset: maintenance screen, two scoreboards, step"),
               ("BM_BulletinText", "bulletin: its bytes built (no file)"),
               ("BM_ScorePagesText", "web pages: their bytes built, 50 ranks (no file)"),
               ("BM_Bulletin", "bulletin and web pages: bytes built, three files replaced"),
               ("BM_RecordHandBesideFiles/0", "RecordHand, 50 records, nothing else in the folder"),
               ("BM_RecordHandBesideFiles/20000",
                "RecordHand, 50 records, 20,000 unrelated files in the folder")]
    rows = []
    for key, label in singles:
        if key not in marks:
            continue
        cpu, wall, user, system = marks[key]
        goal = "" if key.startswith(("BM_DurableReplaceFloor", "BM_RecordHandBesideFiles")) \
            else verdict(cpu < 1000)
        rows.append([label, "%.0f" % cpu, "-" if user is None else "%.0f" % user,
                     "-" if system is None else "%.0f" % system, "%.0f" % wall, goal])
    part1 = ("### Cost growth (goal: under 1 ms of CPU each)\n\n"
             "CPU is the thread's CPU time; user is the door's own computing, system the "
             "kernel's work for it (locks, reads, and the fsync of a durable replace, whose "
             "bare cost the floor row shows). Wall time includes waiting for the disk.\n\n" +
             table(["what", "CPU us", "user us", "system us", "wall us", "goal met"], rows))
    ops = [("BM_ParsePlayerFile", "parse (in memory)"), ("BM_ReadPlayerFile", "read, shared lock"),
           ("BM_FindPlayer", "FindPlayer (caller last)"), ("BM_FindTodaysHigh", "FindTodaysHigh"),
           ("BM_RecordHand", "RecordHand (fsync'd replace)")]
    counts = [1, 2, 5, 10, 25, 50]
    rows = []
    for key, label in ops:
        row = [label]
        for n in counts:
            mark = marks.get("%s/%d" % (key, n))
            row.append("-" if mark is None else "%.1f / %.0f" % mark[:2])
        rows.append(row)
    part2 = ("\n\nPlayer-file operations by number of records, CPU us / wall us:\n\n" +
             table(["operation"] + ["%d" % n for n in counts], rows))
    return part1 + part2


def large_files_section(results):
    marks = benchmarks(results)
    counts = [50, 1000, 10000, 100000]
    rows = []
    for key, label, goal_us in [("BM_ScoreboardFirstPage", "scoreboard", 1e5),
                                ("BM_RecordHandLarge", "RecordHand", None)]:
        for n in counts:
            name = "BM_RecordHand/50" if key == "BM_RecordHandLarge" and n == 50 else \
                "%s/%d" % (key, n)
            mark = marks.get(name)
            if mark is None:
                continue
            cpu, wall, user, system = mark
            goal = verdict(wall < goal_us) if goal_us and n == 100000 else ""
            what = ("%s to its first page" % label if key == "BM_ScoreboardFirstPage" else
                    "%s (fsync'd replace)" % label) if n <= 50 else "%s: the file refused" % label
            rows.append([what, "{:,}".format(n), "%.0f" % wall, "%.0f" % cpu,
                         "-" if user is None else "%.0f" % user,
                         "-" if system is None else "%.0f" % system, goal])
    return ("### Player files far larger than the door makes (goal: the scoreboard done "
            "within 0.1 s at 100,000 records)\n\n"
            "A file of that size is made by another program (the door itself never grows one "
            "past its cap). The door reads a player file no further than its bound (the "
            "header and 50 records) and refuses a longer one as damaged (error 9): above 50 "
            "records the figure is the time to that refusal, whatever the file's size. The "
            "scoreboard of 50: the headings, the locked read, the standings, the ranking and "
            "the first page's rows, to the pause before its prompt. Times in us.\n\n" +
            table(["what", "records", "wall us", "CPU us", "user us", "system us", "goal met"],
                  rows))


def league_section(results):
    runs = lines_of(os.path.join(results, "league.jsonl"))
    if not runs:
        raise ValueError("no league.jsonl")
    by = {}
    for r in runs:
        if not r.get("failed"):
            by.setdefault((r["members"], r["what"]), []).append(r)
    members = sorted({m for m, _ in by})
    rows = []
    one_ms = {}
    one_cpu = {}
    for m in members:
        for what, label in (("all", "takes every member's snapshot"), ("one", "takes one new packet")):
            got = by.get((m, what), [])
            if not got:
                rows.append(["{:,}".format(m), label, "refused or failed", "", "", "", "", "", ""])
                continue
            med = lambda key: statistics.median(r[key] for r in got)  # noqa: E731
            if what == "one":
                one_ms[m] = med("ms")
                one_cpu[m] = med("cpu_ms")
            rows.append(["{:,}".format(m), label, "%d" % len(got), "%.0f" % med("ms"),
                         "%.0f" % med("cpu_ms"), "{:,}".format(int(med("bytes_written"))),
                         "{:,}".format(int(med("fsyncs"))), "%.1f" % (med("peak_rss_kb") / 1024),
                         "{:,}".format(int(med("largest_member_packet")))])
    out = table(["members", "receive", "runs", "wall ms", "CPU ms", "bytes written", "fsyncs",
                 "peak RSS MB", "largest member packet"], rows)
    goals = []
    if 100 in one_ms and 1000 in one_ms:
        ratio = one_ms[1000] / one_ms[100]
        cpu_ratio = one_cpu[1000] / one_cpu[100] if one_cpu[100] else float("inf")
        goals.append("one new packet at 1,000 members against 100: %.1fx the wall time, %.1fx "
                     "the CPU time (goal: at most 15x): %s"
                     % (ratio, cpu_ratio, verdict(ratio <= 15)))
    one = by.get((1000, "one"), [])
    if one:
        # The goals hold for every run, so the largest run is judged (the runs alternate:
        # the new packet's players enter the top ranks, then fall out of them).
        written = [r["bytes_written"] for r in one]
        rss = max(r["peak_rss_kb"] for r in one) / 1024
        goals.append("bytes written at 1,000 members: at most %.1f MB (median %.1f, least %.1f; "
                     "goal: at most 16 MB in every run): %s"
                     % (max(written) / 1e6, statistics.median(written) / 1e6, min(written) / 1e6,
                        verdict(max(written) <= 16e6)))
        goals.append("peak memory at 1,000 members: at most %.1f MB (goal: at most 64 MB): %s"
                     % (rss, verdict(rss <= 64)))
        largest = max(r["largest_member_packet"] for r in one)
        goals.append("largest member packet: %d bytes (goal: at most 64 KiB): %s"
                     % (largest, verdict(largest <= 65536)))
    return ("### The league's hub (goals at 1,000 members of 50 players: one new packet within "
            "15x the same at 100, at most 16 MB written, at most 64 MB of memory, every member's "
            "packet at most 64 KiB; all 1,000 snapshots in a few seconds)\n\n"
            "Medians; each receive in a process of its own; every name of the longest the format "
            "allows (20 bytes a player, 30 a board). The new packet's board climbs into "
            "the top ranks (and, in the next run, falls out again), so every member's table "
            "changes; the goals of bytes and memory are judged on the largest run.\n\n" + out + "\n\n" +
            "\n".join("- " + g for g in goals))


def main():
    results = sys.argv[1]
    sections = [idle_section, instructions_section, response_section, before_after_section,
                screens_section,
                key_calls_section, load_section, startup_section, growth_section,
                large_files_section, league_section]
    print("## Benchmark results\n")
    print("Machine: %s.\n" % machine())
    for section in sections:
        try:
            print(section(results) + "\n")
        except (KeyError, ValueError, ZeroDivisionError, OSError) as error:
            print("(%s: no results: %s)\n" % (section.__name__, error))


if __name__ == "__main__":
    main()
