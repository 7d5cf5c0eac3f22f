#!/usr/bin/env python3
"""A viewer's check of the show, from a capture at a small size, one frame every half second.

  viewer_check.py --run-dir RUN --capture LUMIVANE-CAPTURE --lvtool LVTOOL --work DIR
                  [--size 640x360] [--step-ms 500]

RUN is a runnable folder (Data/, Shaders/). The show is captured three times with the capture
tool, each in a folder of its own under DIR whose files link to RUN's:

  show       RUN as it is.
  reference  the timeline without its text, and the artefact effects (Glitch, MPEGArtifact,
             Pixelate) turned into plain copies: what lies behind the text and the artefacts.
  text       the timeline's text alone, over black: where the letters are.

and every frame is checked as a viewer would see it:

  flat       no frame is near-uniform (a flat colour), except the final black (the frames from
             the last non-black one to the end) and frames inside one of the timeline's colour
             flashes ("Strobo" at a quarter of full or more).
  contrast   while a text is shown (faded in to 80 % or more, and not veiled: a black sprite
             many times the canvas drawn after it, the show's fade to black, dims it as much as
             its alpha), every part of it reads against
             what lies behind it: the letters' cores are cut into 16-pixel cells, and in every
             cell the median contrast ratio (WCAG: (L1 + 0.05) / (L2 + 0.05) of the relative
             luminances, text against the same pixels without the text) is at least 3.
  artefacts  no more than one second in a row is dominated by artefact noise: a frame is
             dominated when the artefact effects change half of its picture or more (a colour
             channel moved by more than 0.05 against the reference, at 160 x 90, away from the
             text).

It prints a line per frame and a verdict, writes the table to DIR/report.txt and a contact sheet
of the show to DIR/contact-sheet.png (to look at), and exits 1 when a check fails.
Needs ffmpeg (frames are read through it as raw RGB).
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys

TEXT_SPRITES = {"title.png", "credits.png"}  # sprites that carry words
ARTEFACT_ENTRIES = ("GlitchPS", "MPEGArtifactPS", "PixelatePS")
SMALL = (160, 90)  # the size the flat and artefact checks look at

FLAT_SPREAD = 0.06      # luma p98 - p2 below this: a flat frame
FLASH_LEVEL = 0.25      # a colour flash this strong may flatten the frame
BLACK_MEAN = 0.03       # mean luma below this: black
TEXT_SHOWN = 0.8        # faded alpha from which a text counts as shown
MIN_CONTRAST = 3.0      # per cell of the letters
CELL = 16               # pixels (at the capture size)
CELL_MIN_PIXELS = 6     # letter pixels a cell needs to be judged
ARTEFACT_DELTA = 0.05   # change of a colour channel that counts as changed
ARTEFACT_SHARE = 0.5    # share of the picture changed that dominates a frame
MAX_ARTEFACT_MS = 1000  # longest run of dominated frames


def srgb_to_linear(c):
    c /= 255.0
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


LINEAR = [srgb_to_linear(float(i)) for i in range(256)]


def luminance(r, g, b):
    return 0.2126 * LINEAR[r] + 0.7152 * LINEAR[g] + 0.0722 * LINEAR[b]


def luma(r, g, b):
    return (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255.0


def run(cmd, cwd=None):
    result = subprocess.run(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if result.returncode != 0:
        sys.exit("viewer_check: %s failed (exit %d):\n%s" % (" ".join(cmd), result.returncode,
                                                              result.stderr.decode(errors="replace")))
    return result.stdout


# ---- the timeline ---------------------------------------------------------------------------

def is_text(fn):
    return fn.get("function") == "DrawText" or (fn.get("function") == "DrawSprite" and
                                                 fn.get("texture") in TEXT_SPRITES)


def number(value, default):
    return value if isinstance(value, (int, float)) else default


def faded_alpha(fn, t):
    """The alpha a command is drawn with at t ms (its colour's alpha through its fades)."""
    color = fn.get("color")
    alpha = number(color[3], 1.0) if isinstance(color, list) and len(color) == 4 else 1.0
    fin, fout = fn.get("fadein"), fn.get("fadeout")
    if fin:
        s, e = fin["from"], fin["to"]
        if t < s:
            alpha = 0.0
        elif t < e:
            alpha *= min(max((t - s) / (e - s), 0.0), 1.0)
    if fout:
        s, e = fout["from"], fout["to"]
        if t < s:
            alpha = alpha if t < e else 0.0
        elif t < e:
            alpha *= 1.0 - min(max((t - s) / (e - s), 0.0), 1.0)
        else:
            alpha = 0.0
    return alpha


def playing(timeline, t):
    for scene in timeline["scenes"]:
        if scene["start"] <= t < scene["end"]:
            for fn in scene["functions"]:
                if not fn.get("skip"):
                    yield fn


def is_veil(fn):
    """A black sprite that covers the canvas many times over: it darkens the whole frame."""
    color = fn.get("color")
    return (fn.get("function") == "DrawSprite" and isinstance(color, list) and len(color) == 4 and
            all(number(c, 1.0) == 0.0 for c in color[:3]) and
            number(fn.get("w"), 0) >= 5 * 1280 and number(fn.get("h"), 0) >= 5 * 720)


def text_alpha(timeline, t):
    """How visible the most visible text is at t: its faded alpha, times what the veils drawn
    after it let through."""
    shown = 0.0
    commands = list(playing(timeline, t))
    for k, fn in enumerate(commands):
        if is_text(fn):
            alpha = faded_alpha(fn, t)
            for later in commands[k + 1:]:
                if is_veil(later):
                    alpha *= 1.0 - faded_alpha(later, t)
            shown = max(shown, alpha)
    return shown


def flash_level(timeline, t):
    """How much colour the colour flashes add at t (the largest channel)."""
    level = 0.0
    for fn in playing(timeline, t):
        if fn.get("function") != "Strobo":
            continue
        color = fn.get("color", [0, 0, 0, 0])
        strength = max(number(c, 0.0) for c in color[:3]) * number(color[3], 1.0)
        for key, rising in (("fadein", True), ("fadeout", False)):
            fade = fn.get(key)
            if fade and fade["from"] < t <= fade["to"]:
                f = (t - fade["from"]) / float(fade["to"] - fade["from"])
                level = max(level, strength * (f if rising else 1.0 - f))
    return level


def filtered(timeline, keep):
    return {"scenes": [dict(scene, functions=[fn for fn in scene["functions"] if keep(fn)])
                       for scene in timeline["scenes"]]}


# ---- the three folders and their captures ---------------------------------------------------

def link_folder(run_dir, target, replaced):
    """target/Data and target/Shaders with links to run_dir's files, except `replaced` (names
    relative to the folder, written by the caller)."""
    if os.path.isdir(target):
        shutil.rmtree(target)
    for sub in ("Data", "Shaders"):
        os.makedirs(os.path.join(target, sub))
        for name in os.listdir(os.path.join(run_dir, sub)):
            rel = os.path.join(sub, name)
            if rel not in replaced:
                os.symlink(os.path.abspath(os.path.join(run_dir, rel)), os.path.join(target, rel))


def neutralised_post_process(source):
    """The post-process source with the artefact entries turned into plain copies (the entry
    "PS" is the copy the final blit uses)."""
    pattern = re.compile(r"\bfloat4\s+(%s)\s*\(" % "|".join(ARTEFACT_ENTRIES))
    renamed, count = pattern.subn(lambda m: "float4 %s_artefact(" % m.group(1), source)
    if count != len(ARTEFACT_ENTRIES):
        sys.exit("viewer_check: expected the entries %s in the post-process source, found %d"
                 % (", ".join(ARTEFACT_ENTRIES), count))
    copies = "".join("\nfloat4 %s(PSInput input) : SV_Target { return PS(input); }\n" % e
                     for e in ARTEFACT_ENTRIES)
    return renamed + copies


def prepare(args, timeline, work):
    folders = {"show": os.path.abspath(args.run_dir)}
    lvtool = args.lvtool

    reference = os.path.join(work, "reference")
    link_folder(args.run_dir, reference, {"Data/scenes.dat", "Shaders/PostProcess.shader"})
    json_path = os.path.join(work, "reference.json")
    with open(json_path, "w") as f:
        json.dump(filtered(timeline, lambda fn: not is_text(fn)), f)
    run([lvtool, "pack-timeline", json_path, os.path.join(reference, "Data", "scenes.dat")])
    hlsl = os.path.join(work, "PostProcess.hlsl")
    run([lvtool, "unpack-shader", os.path.join(args.run_dir, "Shaders", "PostProcess.shader"), hlsl])
    with open(hlsl) as f:
        source = f.read()
    with open(hlsl, "w") as f:
        f.write(neutralised_post_process(source))
    run([lvtool, "pack-shader", hlsl, os.path.join(reference, "Shaders", "PostProcess.shader")])
    folders["reference"] = reference

    text = os.path.join(work, "text")
    link_folder(args.run_dir, text, {"Data/scenes.dat"})
    json_path = os.path.join(work, "text.json")
    with open(json_path, "w") as f:
        json.dump(filtered(timeline, is_text), f)
    run([lvtool, "pack-timeline", json_path, os.path.join(text, "Data", "scenes.dat")])
    folders["text"] = text
    return folders


def capture(args, folder, frames_dir):
    if os.path.isdir(frames_dir):
        shutil.rmtree(frames_dir)
    fps = "%g" % (1000.0 / args.step_ms)
    run([os.path.abspath(args.capture), "--size", args.size, "--fps", fps, "--png-dir",
         os.path.abspath(frames_dir)], cwd=folder)
    frames = sorted(n for n in os.listdir(frames_dir) if n.endswith(".png"))
    if not frames:
        sys.exit("viewer_check: the capture in %s wrote no frames" % folder)
    return frames


def read_frames(frames_dir, count, size):
    """The frames as raw RGB bytes, one bytes object per frame, scaled to `size` (by area)."""
    w, h = size
    raw = run(["ffmpeg", "-v", "error", "-i", os.path.join(frames_dir, "frame_%05d.png"),
               "-vf", "scale=%d:%d:flags=area" % (w, h), "-f", "rawvideo", "-pix_fmt", "rgb24", "-"])
    step = w * h * 3
    if len(raw) != step * count:
        sys.exit("viewer_check: read %d bytes of frames from %s, expected %d" % (len(raw), frames_dir, step * count))
    return [raw[i * step:(i + 1) * step] for i in range(count)]


# ---- the checks -----------------------------------------------------------------------------

def lumas(frame):
    return [luma(frame[i], frame[i + 1], frame[i + 2]) for i in range(0, len(frame), 3)]


def spread(values):
    s = sorted(values)
    return s[int(len(s) * 0.98)] - s[int(len(s) * 0.02)]


def contrast_cells(show, reference, text, size):
    """Per 16-pixel cell of the letters: the median contrast ratio of its letter pixels. Returns
    [(ratio, x, y)] for the cells with enough letter pixels."""
    w, h = size
    text_lum = [luminance(text[i], text[i + 1], text[i + 2]) for i in range(0, len(text), 3)]
    brightest = max(text_lum)
    if brightest < 0.2:
        return []
    threshold = max(0.5 * brightest, 0.2)
    cells = {}
    for p, lt in enumerate(text_lum):
        if lt < threshold:
            continue
        i = p * 3
        a = luminance(show[i], show[i + 1], show[i + 2])
        b = luminance(reference[i], reference[i + 1], reference[i + 2])
        ratio = (max(a, b) + 0.05) / (min(a, b) + 0.05)
        cells.setdefault(((p % w) // CELL, (p // w) // CELL), []).append(ratio)
    result = []
    for (cx, cy), ratios in cells.items():
        if len(ratios) >= CELL_MIN_PIXELS:
            ratios.sort()
            result.append((ratios[len(ratios) // 2], cx * CELL + CELL // 2, cy * CELL + CELL // 2))
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--run-dir", required=True)
    parser.add_argument("--capture", required=True)
    parser.add_argument("--lvtool", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--size", default="640x360")
    parser.add_argument("--step-ms", type=int, default=500)
    args = parser.parse_args()
    if not re.fullmatch(r"\d+x\d+", args.size) or args.step_ms <= 0 or 1000 % args.step_ms:
        sys.exit("viewer_check: --size takes WxH and --step-ms a divisor of 1000")
    size = tuple(int(v) for v in args.size.split("x"))
    for tool in ("ffmpeg",):
        if not shutil.which(tool):
            sys.exit("viewer_check: %s is not installed" % tool)
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)

    timeline_json = os.path.join(work, "timeline.json")
    run([args.lvtool, "unpack-timeline", os.path.join(args.run_dir, "Data", "scenes.dat"), timeline_json])
    with open(timeline_json) as f:
        timeline = json.load(f)

    folders = prepare(args, timeline, work)
    counts = {}
    for name, folder in folders.items():
        print("viewer_check: capturing %s (%s every %d ms)" % (name, args.size, args.step_ms), flush=True)
        counts[name] = len(capture(args, folder, os.path.join(work, "frames-" + name)))
    if len(set(counts.values())) != 1:
        sys.exit("viewer_check: the captures differ in length: %s" % counts)
    count = counts["show"]
    small = {n: read_frames(os.path.join(work, "frames-" + n), count, SMALL) for n in folders}
    full = {n: read_frames(os.path.join(work, "frames-" + n), count, size) for n in folders}

    show_lumas = [lumas(f) for f in small["show"]]
    last_lit = max([i for i, l in enumerate(show_lumas) if sum(l) / len(l) >= BLACK_MEAN], default=-1)

    lines, failures = [], []
    artefact_run, longest_run = 0, (0, 0)
    for n in range(count):
        t = n * args.step_ms
        notes = []
        # flat
        s = spread(show_lumas[n])
        flash = flash_level(timeline, t)
        if s < FLAT_SPREAD:
            if n > last_lit:
                notes.append("final black")
            elif flash >= FLASH_LEVEL:
                notes.append("flat in a flash (%.2f)" % flash)
            else:
                failures.append("%6d ms: a flat frame (luma spread %.3f)" % (t, s))
                notes.append("FLAT")
        # contrast
        shown = text_alpha(timeline, t)
        worst = None
        if shown >= TEXT_SHOWN:
            cells = contrast_cells(full["show"][n], full["reference"][n], full["text"][n], size)
            if cells:
                worst = min(cells)
                if worst[0] < MIN_CONTRAST:
                    failures.append("%6d ms: text at contrast %.2f around (%d, %d)" % ((t,) + worst))
                    notes.append("LOW CONTRAST")
        # artefacts, away from the text
        text_small = lumas(small["text"][n])
        a, b = small["show"][n], small["reference"][n]
        judged = changed = 0
        limit = ARTEFACT_DELTA * 255.0
        for p, lt in enumerate(text_small):
            if lt > 0.05:
                continue
            i = 3 * p
            judged += 1
            changed += max(abs(a[i] - b[i]), abs(a[i + 1] - b[i + 1]), abs(a[i + 2] - b[i + 2])) > limit
        share = changed / judged if judged else 0.0
        if share >= ARTEFACT_SHARE:
            artefact_run += 1
            notes.append("artefacts")
            if artefact_run > longest_run[0]:
                longest_run = (artefact_run, t - (artefact_run - 1) * args.step_ms)
        else:
            artefact_run = 0
        lines.append("%6d ms  spread %.3f  flash %.2f  text %.2f  contrast %s  artefacts %3.0f %%  %s" % (
            t, s, flash, shown, "%5.2f" % worst[0] if worst else "    -", 100.0 * share, " ".join(notes)))

    run_ms = longest_run[0] * args.step_ms
    if run_ms > MAX_ARTEFACT_MS:
        failures.append("%6d ms: %d ms in a row dominated by artefact noise" % (longest_run[1], run_ms))
    report = "\n".join(lines + ["", "longest run dominated by artefacts: %d ms" % run_ms])
    report += "\n" + ("\n".join(["FAILED:"] + failures) if failures else "all frames pass") + "\n"
    with open(os.path.join(work, "report.txt"), "w") as f:
        f.write(report)
    print(report, end="")

    sheet = os.path.join(work, "contact-sheet.png")
    columns = 8
    rows = (count + columns - 1) // columns
    run(["ffmpeg", "-v", "error", "-y", "-i", os.path.join(work, "frames-show", "frame_%05d.png"),
         "-vf", "scale=%d:%d,tile=%dx%d" % (SMALL[0], SMALL[1], columns, rows), "-frames:v", "1", sheet])
    print("viewer_check: contact sheet %s, report %s" % (sheet, os.path.join(work, "report.txt")))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
