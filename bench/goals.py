#!/usr/bin/env python3
"""Reads the logs of one run of scripts/bench and prints the performance goals as a table: each
goal's figure, the floor or reference it is held against, what is aimed for, and whether this run
met it. A goal whose benchmark did not run (or printed no figure) is listed as not measured.

    bench/goals.py FOLDER   (FOLDER holds NAME.log for each benchmark, as scripts/bench writes)
"""
import re
import sys
from pathlib import Path

NUMBER = r"([0-9]+(?:\.[0-9]+)?)"
ANSI = re.compile(r"\x1b\[[0-9;]*m")


def read_logs(folder):
    logs = {}
    for path in Path(folder).glob("*.log"):
        logs[path.stem] = ANSI.sub("", path.read_text(errors="replace"))
    return logs


def find(logs, name, pattern, group=1):
    """The first match of pattern in benchmark name's log, as a number (or the match itself when
    group is None); None when the benchmark did not run or printed no such line."""
    match = re.search(pattern, logs.get(name, ""), re.MULTILINE)
    if not match:
        return None
    return match if group is None else float(match.group(group))


def fmt(value, unit):
    if value is None:
        return "-"
    if unit == "x":
        return f"{value:.2f} ×"
    if unit == "%":
        return f"{value:.1f} %"
    return f"{value:.0f} {unit}" if value >= 10 else f"{value:.1f} {unit}"


def goals(logs):
    rows = []

    def row(goal, figure, unit, reference, aim, met):
        shown = "not measured" if figure is None else fmt(figure, unit)
        reference = "" if figure is None else reference
        verdict = "-" if figure is None or met is None else ("met" if met else "not met")
        rows.append((goal, shown, reference, aim, verdict))

    def ratio(a, b):
        return None if a is None or not b else a / b

    # A playing song.
    cpu = lambda label, name="playing-cpu": find(logs, name, re.escape(label) + r": " + NUMBER + r" % of one core")
    shown, chromium = cpu("desktop, playing, window shown"), cpu("Chromium --app, playing")
    idle, bare_idle = cpu("desktop, idle, window shown"), cpu("MiniBrowser, idle, empty page")
    r = ratio(shown, chromium)
    row("playing, window shown: processor time", shown, "%", f"Chromium --app {fmt(chromium, '%')}", "≤ 1.5 × Chromium",
        None if r is None else r <= 1.5)
    # Hidden to the tray, held below 2 % for MP3 as well as WAV, each with the queue its run names
    # (scripts/bench plays both with a queue of 5,000 entries).
    for name, song in (("playing-cpu", "WAV"), ("playing-cpu-mp3", "MP3")):
        figure = cpu("desktop, playing, hidden to the tray", name)
        queue = find(logs, name, r", a queue of ([0-9]+), load")
        what = song + ("" if queue is None else f", a queue of {int(queue):,}")
        row(f"playing, hidden to the tray: processor time ({what})", figure, "%", "", "< 2 % of one core",
            None if figure is None else figure < 2)
    r = ratio(idle, bare_idle)
    row("idle, window shown: processor time", idle, "%", f"bare web view {fmt(bare_idle, '%')}",
        "≤ 2 × the bare web view", None if r is None else r <= 2)

    # Start-up.
    m = find(logs, "startup-desktop", r"layout drawn / bare page drawn: " + NUMBER + r"x \(" + NUMBER + r" / " + NUMBER +
             r" ms\)", None)
    if m:
        row("start to the layout drawn", float(m.group(2)), "ms", f"bare web view drawn {m.group(3)} ms "
            f"({float(m.group(1)):.2f} ×)", "≤ 1.3 × the bare web view", float(m.group(1)) <= 1.3)
    else:
        row("start to the layout drawn", None, "ms", "", "≤ 1.3 × the bare web view", None)
    m = find(logs, "startup-desktop", r"first click answered / bare page drawn: " + NUMBER + r"x \(" + NUMBER + r" / " +
             NUMBER + r" ms\)", None)
    if m:
        row("start to the first click answered", float(m.group(2)), "ms", f"bare web view drawn {m.group(3)} ms "
            f"({float(m.group(1)):.2f} ×)", "≤ 2 × the bare web view", float(m.group(1)) <= 2)
    else:
        row("start to the first click answered", None, "ms", "", "≤ 2 × the bare web view", None)
    song = find(logs, "startup-desktop", r"restored song drawn after the layout: median " + NUMBER + r" ms")
    row("restored song in the player bar after the layout", song, "ms", "", "≤ 500 ms",
        None if song is None else song <= 500)

    # Click to sound.
    click = lambda name: find(logs, name, r"click to first audio frame.*\{\"median\":" + NUMBER)
    # Held against Chromium playing the same files from the browser host, measured in the same run:
    # both engines' media pipelines slow down alike under load, so the ratio holds where a figure
    # in milliseconds would not.
    desktop_click, chromium_click = click("first-frame-desktop"), click("first-frame-chromium")
    r = ratio(desktop_click, chromium_click)
    row("click to sound, desktop window", desktop_click, "ms", f"Chromium {fmt(chromium_click, 'ms')}"
        + ("" if r is None else f" ({r:.2f} ×)"), "≤ 1.2 × Chromium", None if r is None else r <= 1.2)

    # Typing in the desktop window: each key by an xdotool of its own, so the figure lies between the
    # time from xdotool's end (shown) and from its start (beside it).
    typed = find(logs, "typing-desktop", r"keystroke to character drawn, from xdotool ended: median " + NUMBER)
    upper = find(logs, "typing-desktop", r"keystroke to character drawn, from xdotool started: median " + NUMBER)
    load = find(logs, "typing-desktop", r"registration form, .* load " + NUMBER)
    row("keystroke to character drawn, registration form, desktop", typed, "ms",
        f"from xdotool's start {fmt(upper, 'ms')}" + ("" if load is None else f", load {load:.1f}"),
        "≤ 50 ms at a load of 5",
        None if typed is None else typed <= 50)

    # Scans, each tree shape and size. The first scan of albums of 200 files is held against the same
    # rows loaded into the same schema by a plain program on SQLite's C API (the inserts are most of
    # its time); `find` beside it is the walk's floor. Folders of 12 files are walk-bound: against find.
    scans = re.findall(r"^([0-9]+) files, ([0-9]+) a folder: find " + NUMBER + r" ms, same rows through SQLite " +
                       NUMBER + r" ms, first scan " + NUMBER + r" ms \(" + NUMBER + r" x find, " + NUMBER +
                       r" x the same rows\), rescan " + NUMBER + r" ms \(" + NUMBER + r" x find\)",
                       logs.get("library", ""), re.MULTILINE)
    for files, per, find_ms, floor_ms, first_ms, first_x, floor_x, rescan_ms, rescan_x in scans:
        tree = f"{int(files):,} files, {per} a folder"
        find_ref = f"find {find_ms} ms ({float(first_x):.2f} ×)"
        floor_ref = f"same rows through SQLite {floor_ms} ms ({float(floor_x):.2f} ×)"
        if int(per) >= 200 and float(floor_ms) > 0:
            row(f"first scan, {tree}", float(first_ms), "ms", f"{floor_ref}; {find_ref}", "≤ 1.1 × the same rows",
                float(floor_x) <= 1.1)
        else:
            row(f"first scan, {tree}", float(first_ms), "ms", f"{find_ref}; {floor_ref}", "≤ 4 × find",
                float(first_x) <= 4)
        row(f"rescan, {tree}", float(rescan_ms), "ms", f"find {find_ms} ms ({float(rescan_x):.2f} ×)", "≤ 2 × find",
            float(rescan_x) <= 2)
    if not scans:
        row("first scan and rescan", None, "ms", "", "≤ 1.1 × the same rows (200 a folder), ≤ 4 × find (12) / "
            "≤ 2 × find", None)

    # Position saves while a song plays, the queue unchanged: the snapshot alone.
    saves = re.findall(r"^queue of ([0-9]+), position save, snapshot alone: median " + NUMBER + r" ms \(largest " +
                       NUMBER + r" ms\), written median " + NUMBER + r" KiB \(largest " + NUMBER + r" KiB\)",
                       logs.get("queue-save", ""), re.MULTILINE)
    for entries, median_ms, _largest_ms, _median_kib, largest_kib in saves:
        whole = re.search(r"^queue of " + entries + r", position save, whole queue: median " + NUMBER +
                          r" ms .*written median " + NUMBER + r" KiB", logs.get("queue-save", ""), re.MULTILINE)
        before = "" if not whole else f"whole queue {float(whole.group(1)):.0f} ms, {float(whole.group(2)):,.0f} KiB"
        queue = f"{int(entries):,} entries"
        row(f"position save, queue of {queue}: time", float(median_ms), "ms", before, "< 1 ms",
            float(median_ms) < 1)
        row(f"position save, queue of {queue}: written (log included, the largest)", float(largest_kib), "KiB",
            before, "≤ 16 KiB", float(largest_kib) <= 16)
    if not saves:
        row("position save", None, "ms", "", "< 1 ms, ≤ 16 KiB written", None)

    # Large answers.
    desktop_list = find(logs, "list-route", r"desktop \(WebKitGTK\)\s+median\s+" + NUMBER)
    browser_list = find(logs, "list-route", r"browser host \(Chromium\)\s+median\s+" + NUMBER)
    r = ratio(desktop_list, browser_list)
    row("50,000-track list in the desktop page", desktop_list, "ms", f"browser host {fmt(browser_list, 'ms')}"
        + ("" if r is None else f" ({r:.2f} ×)"), "≤ 1.2 × the browser host", None if r is None else r <= 1.2)
    for host, label in (("browser host (Chromium)", "browser host"), ("desktop program", "desktop")):
        rows_ms = find(logs, "storage", r"storage page, " + re.escape(host) + r", open to rows shown: median " + NUMBER)
        row(f"storage page rows, 50,000 tracks, {label}", rows_ms, "ms", "", "≤ 1000 ms",
            None if rows_ms is None else rows_ms <= 1000)
        # Against its floor: the same page asking for the same two lists, parsing them and drawing
        # 20 plain rows, in turns with the page (the ratio is the median of the rounds' own).
        m = find(logs, "storage", r"storage page / floor, " + re.escape(host) + r", both lists shown: " + NUMBER +
                 r"x \(.*; page " + NUMBER + r" ms, floor " + NUMBER + r" ms\)", None)
        if m:
            row(f"storage page, 50,000 tracks, both lists shown, {label}", float(m.group(2)), "ms",
                f"floor {m.group(3)} ms ({float(m.group(1)):.2f} ×)", "≤ 1.1 × the floor", float(m.group(1)) <= 1.1)
        else:
            row(f"storage page, 50,000 tracks, both lists shown, {label}", None, "ms", "", "≤ 1.1 × the floor", None)

    # Memory.
    m = find(logs, "startup-desktop", r"desktop program: PSS " + NUMBER + r" MiB", None)
    bare = find(logs, "startup-desktop", r"bare WebKitGTK window: PSS " + NUMBER + r" MiB")
    pss = None if m is None else float(m.group(1))
    r = ratio(pss, bare)
    row("idle PSS", pss, "MiB", f"bare web view {fmt(bare, 'MiB')}" + ("" if r is None else f" ({r:.2f} ×)"),
        "≤ 1.3 × the bare web view", None if r is None else r <= 1.3)
    anon = find(logs, "startup-desktop", r"idle anonymous memory, desktop / bare: " + NUMBER + r"x")
    row("idle anonymous memory (the heaps, not the files mapped)", anon, "x", "the bare web view's",
        "≤ 1.3 × the bare web view", None if anon is None else anon <= 1.3)
    adds = find(logs, "memory-desktop", r"storage page adds: (-?[0-9]+(?:\.[0-9]+)?) MiB")
    row("the storage page with 10,000 tracks adds", adds, "MiB", "", "≤ 60 MiB", None if adds is None else adds <= 60)
    growth = find(logs, "memory-desktop", r"of which anonymous: (-?[0-9]+(?:\.[0-9]+)?) %")
    row("10 minutes of playing, anonymous memory growth", growth, "%", "after the first minute", "≤ 5 %",
        None if growth is None else growth <= 5)
    start_rss = find(logs, "answer-memory", r"^rss at start " + NUMBER)
    rounds = re.findall(r"^round [0-9]+: .* rss " + NUMBER + r" MB", logs.get("answer-memory", ""), re.MULTILINE)
    after = float(rounds[-1]) if rounds else None
    row("browser host after large answers", None if after is None or start_rss is None else after - start_rss, "MB",
        f"{fmt(start_rss, 'MB')} at start, {fmt(after, 'MB')} after", "≤ 10 MB above the start",
        None if after is None or start_rss is None else after - start_rss <= 10)
    return rows


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    rows = goals(read_logs(sys.argv[1]))
    print("| goal | figure | floor or reference | aimed for | this run |")
    print("|---|---|---|---|---|")
    for goal in rows:
        print("| " + " | ".join(goal) + " |")


if __name__ == "__main__":
    main()
