#!/usr/bin/env python3
"""Runs the bundled sample on $DISPLAY and watches it as a person would.

    sample-watch.py BUILD_DIR

Starts runshow on the sample, looks at its run window again and again,
and saves a screenshot of each stage once the window really shows it: the
greeting with its pictures and caption, the smart-text page, the animation
played to its end, and the page of widgets with its rich text and the
movie playing (two different frames of it seen). A failure box (the run
time's report dialog) is photographed, answered with Return so that the run
can go on, and counted as a failure. At the end it says what was seen and
where the screenshots are, and exits 0 only when every stage was seen, no
failure box came, runshow ended by itself with status 0, and no process of
the run (runshow runs in a process group of its own) outlived it.
"""
import os
import signal
import subprocess
import sys
import time

RUN_TITLE = "Corvane Run Window"
GUARD_SECONDS = 150          # a run that has not ended by then is stopped
LAVENDER = (230, 230, 250)   # the animation's stage


def tool(args, data=False):
    """Runs an X tool; its output ("" or b"" when it failed)."""
    try:
        r = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=60)
    except (OSError, subprocess.TimeoutExpired):
        return b"" if data else ""
    if r.returncode != 0:
        return b"" if data else ""
    return r.stdout if data else r.stdout.decode(errors="replace")


def windows_named(pattern):
    return tool(["xdotool", "search", "--onlyvisible", "--name", pattern]).split()


def failure_boxes(run_windows):
    """The run time's dialogs on the screen (Motif names their shells
    "<name>_popup"): its report boxes. The run window is a dialog too: it is
    left out by its window, by its title, and, while it is still being
    mapped and has no title yet, by its size (a report box is small)."""
    found = tool(["xdotool", "search", "--onlyvisible", "--classname", "_popup$"]).split()
    boxes = []
    for w in found:
        if w in run_windows or tool(["xdotool", "getwindowname", w]).strip() == RUN_TITLE:
            continue
        rect = geometry(w)
        if rect is None or rect[2] * rect[3] > 640 * 512:
            continue
        boxes.append(w)
    return boxes


def geometry(window):
    """Where a window is on the screen: x, y, width, height (None if gone)."""
    out = tool(["xwininfo", "-id", window])
    fields = {}
    for line in out.splitlines():
        if ":" in line:
            key, _, value = line.strip().partition(":")
            fields[key] = value.strip()
    try:
        return (int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
                int(fields["Width"]), int(fields["Height"]))
    except (KeyError, ValueError):
        return None


def media_servers_elsewhere(display):
    """Media servers of this user that serve another display: the movie
    cannot play through one. Each as "pid: command"; a process that ends
    while it is looked at is skipped."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                argv = f.read().split(b"\0")
            if os.stat("/proc/" + entry).st_uid != os.getuid():
                continue
        except OSError:
            continue
        argv = [a.decode(errors="replace") for a in argv if a]
        if not argv or os.path.basename(argv[0]) != "avhost" or "-d" not in argv[:-1]:
            continue
        if argv[argv.index("-d") + 1] != display:
            found.append("%s: %s" % (entry, " ".join(argv)))
    return found


def group_members(group):
    """The processes of a process group, each as "pid (state) command"."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry, "rb") as f:
                stat = f.read().decode(errors="replace")
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                argv = f.read().split(b"\0")
        except OSError:
            continue
        # "pid (name) state ppid pgrp ...": the name may hold anything.
        fields = stat[stat.rfind(")") + 1:].split()
        if len(fields) < 3 or fields[2] != str(group):
            continue
        command = " ".join(a.decode(errors="replace") for a in argv if a)
        found.append("%s (%s) %s" % (entry, fields[0], command))
    return found


def crop(rect):
    x, y, w, h = rect
    return "%dx%d+%d+%d" % (w, h, x, y)


def shoot(rect, path):
    """Saves a picture of a rectangle of the screen."""
    tool(["import", "-silent", "-window", "root", "-crop", crop(rect), "+repage", path])


class Frame:
    """A picture of a rectangle of the screen, read as a PPM."""

    def __init__(self, rect):
        data = tool(["import", "-silent", "-window", "root", "-crop", crop(rect), "+repage", "-depth", "8", "ppm:-"],
                    data=True)
        self.ok = False
        self.width = self.height = 0
        self.pixels = b""
        if not data.startswith(b"P6"):
            return
        # Header: P6, width, height, maxval, each after white space.
        fields, at = [], 2
        while len(fields) < 3:
            while data[at:at + 1].isspace():
                at += 1
            start = at
            while not data[at:at + 1].isspace():
                at += 1
            fields.append(int(data[start:at]))
        at += 1
        self.width, self.height = fields[0], fields[1]
        self.pixels = data[at:at + self.width * self.height * 3]
        self.ok = len(self.pixels) == self.width * self.height * 3

    def at(self, x, y):
        if not self.ok or not (0 <= x < self.width and 0 <= y < self.height):
            return None
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def count(self, x0, y0, x1, y1, test, step=2):
        n = 0
        for y in range(y0, y1, step):
            for x in range(x0, x1, step):
                p = self.at(x, y)
                if p is not None and test(p):
                    n += 1
        return n

    def region(self, x0, y0, x1, y1, step=3):
        return [self.at(x, y) for y in range(y0, y1, step) for x in range(x0, x1, step)]


# What each stage shows, in the run window's own coordinates (the places
# are those of samples/hello.qdt, hello_page.txt and hello_anim.ant).
def greeting_shown(f):
    yellow_box = f.at(50, 50) == (255, 255, 0)
    caption = f.count(40, 450, 400, 480, lambda p: p == (0, 0, 128)) >= 30
    # The compressed picture has dissolved in whole: it equals the first.
    same = f.region(40, 240, 340, 440, 7) == f.region(360, 240, 660, 440, 7)
    return yellow_box and caption and same


def page_shown(f):
    title = f.at(300, 500) == (255, 255, 0)
    teal = f.count(360, 620, 660, 690, lambda p: p == (0, 128, 128)) >= 300
    return title and teal


def widgets_shown(f):
    # The rich text's red line under the widgets' frame.
    red = f.count(720, 740, 1240, 880, lambda p: p[0] >= 150 and p[1] < 80 and p[2] < 80) >= 40
    grey_frame = f.count(720, 270, 1240, 700, lambda p: p[0] == p[1] == p[2] and 150 <= p[0] <= 220) >= 2000
    return red and grey_frame


def animation_ended(f):
    # The stage is there, and the square sprite has reached the end of its
    # path (the last thing the animation draws before its short pause).
    stage = f.at(1200, 380) == LAVENDER
    square = f.at(1035, 270)
    return stage and square is not None and square != LAVENDER and not widgets_shown(f)


def movie(f):
    """The movie's picture (240 x 180 at 40, 736), and whether it shows one."""
    area = f.region(40, 736, 280, 916, 4)
    colours = len(set(p for p in area if p is not None))
    return area, colours >= 6


def main():
    build = os.path.abspath(sys.argv[1])
    sample = os.path.join(build, "samples", "hello.qd")
    shots = {
        "greeting": os.path.join(build, "sample.png"),
        "page": os.path.join(build, "sample-page.png"),
        "animation": os.path.join(build, "sample-anim.png"),
        "widgets": os.path.join(build, "sample-widgets.png"),
    }
    failure_shot = os.path.join(build, "sample-failure.png")
    log = os.path.join(build, "sample-run.log")
    for path in list(shots.values()) + [failure_shot]:
        if os.path.exists(path):
            os.unlink(path)

    with open(log, "w") as out:
        run = subprocess.Popen([os.path.join(build, "runshow"), sample], stdout=out, stderr=subprocess.STDOUT,
                               process_group=0)
    try:
        return watch(run, sample, shots, failure_shot, log)
    finally:
        # Whatever was left of the run (after a failure, or when this script
        # is interrupted) goes with it. A group with a member left keeps its
        # number, so no other group can be hit.
        if run.returncode is None or group_members(run.pid):
            try:
                os.killpg(run.pid, signal.SIGKILL)
            except OSError:
                pass
        if run.returncode is None:
            run.wait()


def watch(run, sample, shots, failure_shot, log):
    started = time.monotonic()
    seen = {}          # stage -> seconds into the run
    order = ["greeting", "page", "animation", "widgets"]
    boxes = 0
    movie_frames = []
    movie_playing = False
    window = None
    status = None
    while status is None:
        status = run.poll()
        if status is not None:
            break
        if time.monotonic() - started > GUARD_SECONDS:
            run.terminate()
            try:
                status = run.wait(10)
            except subprocess.TimeoutExpired:
                run.kill()
                status = run.wait()
            status = "stopped after %d s" % GUARD_SECONDS
            break
        for box in failure_boxes(windows_named("^%s$" % RUN_TITLE)):
            boxes += 1
            rect = geometry(box)
            if rect and boxes == 1:
                shoot(rect, failure_shot)
            # Answered as a person would, so that the run can go on.
            tool(["xdotool", "windowfocus", "--sync", box])
            time.sleep(0.2)
            tool(["xdotool", "key", "--clearmodifiers", "Return"])
        if window is None:
            found = windows_named("^%s$" % RUN_TITLE)
            window = found[0] if found else None
            if window is None:
                time.sleep(0.2)
                continue
        rect = geometry(window)
        if rect is None:
            time.sleep(0.2)
            continue
        f = Frame(rect)
        if not f.ok:
            time.sleep(0.2)
            continue
        checks = {"greeting": greeting_shown, "page": page_shown, "animation": animation_ended,
                  "widgets": widgets_shown}
        for stage in order:
            if stage not in seen and checks[stage](f):
                seen[stage] = time.monotonic() - started
                # The widget page's picture is taken again once the movie plays.
                shoot(rect, shots[stage])
        if "widgets" in seen and not movie_playing:
            area, shows = movie(f)
            if shows:
                if movie_frames and area != movie_frames[-1]:
                    movie_playing = True
                    shoot(rect, shots["widgets"])
                movie_frames.append(area)
        time.sleep(0.1)
    # Looked at as soon as runshow's end was seen: nothing of the run may
    # be left by then.
    outlived = group_members(run.pid)

    # What a person needs to know.
    labels = {
        "greeting": "the greeting, the two pictures and the caption",
        "page": "the smart-text page",
        "animation": "the animation, played to its end",
        "widgets": "the widget page with its rich text and the movie",
    }
    print("run-sample: runshow %s on display %s" % (sample, os.environ.get("DISPLAY", "?")))
    problems = []
    for stage in order:
        if stage in seen:
            extra = ""
            if stage == "widgets":
                extra = ", the movie playing" if movie_playing else ", but the movie did not play"
            shot = shots[stage] if os.path.exists(shots[stage]) else "no screenshot"
            print("  %-52s seen at %5.1f s%s: %s" % (labels[stage], seen[stage], extra, shot))
        else:
            print("  %-52s NOT SEEN" % labels[stage])
            problems.append("%s never showed" % labels[stage])
    if "widgets" in seen and not movie_playing:
        problems.append("the movie did not play")
    if boxes:
        problems.append("a failure box appeared (its picture: %s)" % failure_shot)
    if boxes or ("widgets" in seen and not movie_playing):
        elsewhere = media_servers_elsewhere(os.environ.get("DISPLAY", ""))
        if elsewhere:
            problems.append("a media server of another display was running, which the movie cannot use: " +
                            "; ".join(elsewhere))
    if status != 0:
        problems.append("runshow ended with status %s" % status)
    if outlived:
        problems.append("processes of the run outlived runshow: " + "; ".join(outlived))
    if problems:
        print("run-sample: FAILED: " + "; ".join(problems) + ". What runshow printed: " + log)
        return 1
    print("run-sample: runshow ended by itself with status 0, leaving no process behind; no failure box appeared.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
