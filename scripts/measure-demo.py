#!/usr/bin/env python3
# Start-to-first-frame and 3-D frame times of the demo, idle and while a rotation ball is dragged.
# Run under an X display: xvfb-run -a -s "-screen 0 1280x1024x24" scripts/measure-demo.py build/demo/lighting-demo
import math, os, subprocess, statistics, sys, threading, time
env = dict(os.environ, LIGHTING_DEMO_TRACE="1")
t0 = time.monotonic()
p = subprocess.Popen([sys.argv[1]], stdout=subprocess.PIPE, text=True, env=env)
lines = []; first = [None]
def reader():
    for l in p.stdout:
        if l.startswith("frame 1 ") and first[0] is None: first[0] = time.monotonic() - t0
        lines.append((time.monotonic(), l.strip()))
threading.Thread(target=reader, daemon=True).start()
while first[0] is None: time.sleep(0.01)
def frames_between(a, b):
    ts = [float(l.split()[2]) for t, l in lines if l.startswith("frame ") and a <= t <= b]
    d = [y - x for x, y in zip(ts, ts[1:])]
    return d
def panels_between(a, b):
    return sum(1 for t, l in lines if l.startswith("panel ") and a <= t <= b)
time.sleep(1.0)
win = subprocess.check_output(["xdotool", "search", "--name", "^GLSL Lighting Demo$"], text=True).split()[0]
a = time.monotonic(); time.sleep(4); b = time.monotonic()
idle = frames_between(a, b)
ball = [l for t, l in lines if l.startswith("placed 15 ")][-1].split()
cx, cy = int(ball[2]) + int(ball[4]) // 2, 600 + int(ball[3]) + int(ball[5]) // 2
subprocess.run(["xdotool", "mousemove", "--window", win, str(cx), str(cy), "mousedown", "1"])
a = time.monotonic()
cmds = []
for i in range(400):
    cmds += ["mousemove", "--window", win, str(cx + int(25 * math.cos(i / 20))), str(cy + int(25 * math.sin(i / 20))), "sleep", "0.01"]
subprocess.run(["xdotool"] + cmds)
b = time.monotonic()
subprocess.run(["xdotool", "mouseup", "1"])
drag = frames_between(a, b)
pd = panels_between(a, b)
# the same motion over the panel's blank right end: the panel's cost alone
subprocess.run(["xdotool", "mousemove", "--window", win, "850", str(cy), "mousedown", "1"])
a2 = time.monotonic()
subprocess.run(["xdotool"] + sum([["mousemove", "--window", win, str(850 + (i % 2) * 20), str(cy + (i % 3) * 5), "sleep", "0.01"] for i in range(400)], []))
b2 = time.monotonic()
subprocess.run(["xdotool", "mouseup", "1"])
blank = frames_between(a2, b2)
print("start to first frame: %.0f ms wall (demo's own clock: %s ms)" % (first[0] * 1000, [l for t, l in lines if l.startswith("frame 1 ")][0].split()[2]))
for name, d in (("idle", idle), ("dragging Light ball", drag), ("moving on blank panel", blank)):
    print("%-20s frames %4d  median %.1f ms  mean %.1f ms  p90 %.1f ms" % (name, len(d), statistics.median(d), statistics.mean(d), sorted(d)[int(len(d) * .9)]))
print("panel frames during drag: %d, during blank moves: %d" % (pd, panels_between(a2, b2)))
p.terminate()
