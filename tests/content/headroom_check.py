#!/usr/bin/env python3
"""The music's headroom, measured as a mastering engineer would, with ffmpeg's EBU R128 meter
(ebur128=peak=true: true peak 4x oversampled, integrated loudness):

  headroom_check.py --run-dir RUN --capture LUMIVANE-CAPTURE --work DIR

  - the track in RUN/Data (the Ogg Vorbis file the program plays) peaks at or under -1.0 dBTP;
  - the capture's AAC (the whole show rendered by the capture tool at 64 x 36, as anyone would
    make a video of it) peaks at or under 0.0 dBTP;
  - the track's integrated loudness stays within 0.5 LU of -12.8 LUFS, so headroom was not
    bought by turning the track down.
"""

import argparse
import os
import re
import subprocess
import sys

TRACK = "KAV_rev_cut2_45s.ogg"
OGG_MAX_TRUE_PEAK = -1.0
AAC_MAX_TRUE_PEAK = 0.0
LOUDNESS = -12.8
LOUDNESS_TOLERANCE = 0.5


def measure(path):
    """(integrated loudness in LUFS, true peak in dBTP) of the first audio stream of `path`."""
    result = subprocess.run(["ffmpeg", "-nostats", "-hide_banner", "-i", path, "-map", "0:a:0",
                             "-af", "ebur128=peak=true", "-f", "null", "-"],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    text = result.stderr.decode(errors="replace")
    summary = text[text.rfind("Summary:"):] if "Summary:" in text else ""
    loudness = re.search(r"I:\s+(-?[\d.]+) LUFS", summary)
    peak = re.search(r"True peak:\s+Peak:\s+(-?[\d.]+|-inf) dBFS", summary)
    if result.returncode != 0 or not loudness or not peak:
        sys.exit("headroom_check: ffmpeg could not measure %s:\n%s" % (path, text[-2000:]))
    return float(loudness.group(1)), float(peak.group(1))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--run-dir", required=True)
    parser.add_argument("--capture", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    os.makedirs(args.work, exist_ok=True)

    track = os.path.join(args.run_dir, "Data", TRACK)
    video = os.path.abspath(os.path.join(args.work, "headroom.mp4"))
    capture = subprocess.run([os.path.abspath(args.capture), "--size", "64x36", "--out", video],
                             cwd=args.run_dir, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if capture.returncode != 0:
        sys.exit("headroom_check: the capture failed (exit %d):\n%s" % (capture.returncode,
                                                                       capture.stderr.decode(errors="replace")))
    ogg_loudness, ogg_peak = measure(track)
    aac_loudness, aac_peak = measure(video)
    print("track (Ogg Vorbis): %.1f LUFS, true peak %.1f dBTP" % (ogg_loudness, ogg_peak))
    print("capture (AAC):      %.1f LUFS, true peak %.1f dBTP" % (aac_loudness, aac_peak))

    failures = []
    if ogg_peak > OGG_MAX_TRUE_PEAK:
        failures.append("the track peaks at %.1f dBTP, above %.1f" % (ogg_peak, OGG_MAX_TRUE_PEAK))
    if aac_peak > AAC_MAX_TRUE_PEAK:
        failures.append("the capture's AAC peaks at %.1f dBTP, above %.1f" % (aac_peak, AAC_MAX_TRUE_PEAK))
    if abs(ogg_loudness - LOUDNESS) > LOUDNESS_TOLERANCE:
        failures.append("the track's loudness is %.1f LUFS, not within %.1f LU of %.1f" % (
            ogg_loudness, LOUDNESS_TOLERANCE, LOUDNESS))
    for f in failures:
        print("FAILED: " + f)
    if not failures:
        print("headroom: all pass")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
