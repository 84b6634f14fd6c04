#!/usr/bin/env python3
# Start-to-first-frame and 3-D frame times of the demo, idle and while a rotation ball is dragged.
# Run under an X display:
#   xvfb-run -a -s "-screen 0 1280x1024x24" scripts/measure-demo.py build/demo/lighting-demo
# Several builds side by side, idle frames only, in interleaved rounds (the machine's load then
# falls on all of them alike):
#   xvfb-run -a -s "-screen 0 1280x1024x24" scripts/measure-demo.py --idle-only --rounds 5 OLD NEW
import argparse, math, os, subprocess, statistics, sys, threading, time


def measure(binary, idle_only, idle_seconds):
    env = dict(os.environ, LIGHTING_DEMO_TRACE="1")
    t0 = time.monotonic()
    p = subprocess.Popen([binary], stdout=subprocess.PIPE, text=True, env=env)
    lines = []
    first = [None]

    def reader():
        for l in p.stdout:
            if l.startswith("frame 1 ") and first[0] is None:
                first[0] = time.monotonic() - t0
            lines.append((time.monotonic(), l.strip()))

    threading.Thread(target=reader, daemon=True).start()
    while first[0] is None:
        time.sleep(0.01)

    def frames_between(a, b):
        ts = [float(l.split()[2]) for t, l in lines if l.startswith("frame ") and a <= t <= b]
        return [y - x for x, y in zip(ts, ts[1:])]

    # Idle intervals split by whether a panel frame was drawn inside them (the two windows
    # share one thread, so a panel frame lengthens the 3-D interval around it).
    def split_by_panel(a, b):
        with_panel, without, last, panel = [], [], None, False
        for t, l in lines:
            if not a <= t <= b:
                continue
            if l.startswith("panel "):
                panel = True
            elif l.startswith("frame "):
                ft = float(l.split()[2])
                if last is not None:
                    (with_panel if panel else without).append(ft - last)
                last, panel = ft, False
        return with_panel, without

    def panels_between(a, b):
        return sum(1 for t, l in lines if l.startswith("panel ") and a <= t <= b)

    time.sleep(1.0)
    win = subprocess.check_output(["xdotool", "search", "--name", "^GLSL Lighting Demo$"], text=True).split()[0]
    a = time.monotonic(); time.sleep(idle_seconds); b = time.monotonic()
    result = {"first": first[0], "idle": frames_between(a, b), "idle panels": panels_between(a, b),
              "idle split": split_by_panel(a, b)}
    if not idle_only:
        ball = [l for t, l in lines if l.startswith("placed 15 ")][-1].split()
        cx, cy = int(ball[2]) + int(ball[4]) // 2, 600 + int(ball[3]) + int(ball[5]) // 2
        subprocess.run(["xdotool", "mousemove", "--window", win, str(cx), str(cy), "mousedown", "1"])
        a = time.monotonic()
        cmds = []
        for i in range(400):
            cmds += ["mousemove", "--window", win, str(cx + int(25 * math.cos(i / 20))),
                     str(cy + int(25 * math.sin(i / 20))), "sleep", "0.01"]
        subprocess.run(["xdotool"] + cmds)
        b = time.monotonic()
        subprocess.run(["xdotool", "mouseup", "1"])
        result["dragging Light ball"] = frames_between(a, b)
        result["drag panels"] = panels_between(a, b)
        # the same motion over the panel's blank right end: the panel's cost alone
        subprocess.run(["xdotool", "mousemove", "--window", win, "850", str(cy + 30), "mousedown", "1"])
        a2 = time.monotonic()
        subprocess.run(["xdotool"] + sum([["mousemove", "--window", win, str(850 + (i % 2) * 20),
                                           str(cy + 30 + (i % 3) * 5), "sleep", "0.01"] for i in range(400)], []))
        b2 = time.monotonic()
        subprocess.run(["xdotool", "mouseup", "1"])
        result["moving on blank panel"] = frames_between(a2, b2)
        result["blank panels"] = panels_between(a2, b2)
    p.terminate()
    p.wait()
    return result


def summary(d):
    return "frames %4d  median %.2f ms  mean %.2f ms  p90 %.2f ms" % (
        len(d), statistics.median(d), statistics.mean(d), sorted(d)[int(len(d) * .9)])


class Arguments(argparse.ArgumentParser):
    """A mistake gets one line on standard error and status 2, as the programs refuse one."""

    def error(self, message):
        sys.stderr.write("measure-demo: %s (see --help)\n" % message)
        sys.exit(2)


def rounds(text):
    if not text.isdigit() or text.startswith("0") or len(text) > 6:
        raise argparse.ArgumentTypeError("a whole number from 1 to 999999, not '%s'" % text)
    return int(text)


def seconds(text):
    try:
        value = float(text)
    except ValueError:
        value = -1
    if not 0 < value <= 3600:
        raise argparse.ArgumentTypeError("seconds above 0 and up to 3600, not '%s'" % text)
    return value


def program(path):
    if not (os.path.isfile(path) and os.access(path, os.X_OK)):
        raise argparse.ArgumentTypeError("no program: '%s'" % path)
    return path


def main():
    ap = Arguments()
    ap.add_argument("binaries", nargs="+", type=program)
    ap.add_argument("--rounds", type=rounds, default=1)
    ap.add_argument("--idle-only", action="store_true")
    ap.add_argument("--idle-seconds", type=seconds, default=4.0)
    args = ap.parse_args()
    medians = {b: [] for b in args.binaries}
    for r in range(args.rounds):
        for binary in args.binaries:
            res = measure(binary, args.idle_only, args.idle_seconds)
            medians[binary].append(statistics.median(res["idle"]))
            print("round %d  %s" % (r + 1, binary))
            print("  start to first frame: %.0f ms wall" % (res["first"] * 1000))
            for name in ("idle", "dragging Light ball", "moving on blank panel"):
                if name in res:
                    print("  %-22s %s" % (name, summary(res[name])))
            print("  panel frames: idle %d%s" % (res["idle panels"], "" if args.idle_only else
                  ", during drag %d, during blank moves %d" % (res["drag panels"], res["blank panels"])))
            with_panel, without = res["idle split"]
            if with_panel and without:
                print("  idle intervals holding a panel frame: %d, mean %.2f ms; the others: mean %.2f ms" % (
                    len(with_panel), statistics.mean(with_panel), statistics.mean(without)))
    if len(args.binaries) > 1 or args.rounds > 1:
        base = statistics.median(medians[args.binaries[0]])
        print("idle frame time, median of the rounds' medians:")
        for binary in args.binaries:
            m = statistics.median(medians[binary])
            print("  %.3f ms  (x%.3f of the first)  %s  rounds: %s" % (
                m, m / base, binary, " ".join("%.2f" % x for x in medians[binary])))


main()
