#!/usr/bin/env bash
# Makes the UI's two short sounds (original tones) with sox and lame; their output is committed.
set -euo pipefail
cd "$(dirname "$0")/../web/assets"
tmp=$(mktemp -d)
# success: a rising two-note chime
sox -n -r 22050 -c 1 "$tmp/a.wav" synth 0.12 sine 880 fade 0 0.12 0.04 vol 0.5
sox -n -r 22050 -c 1 "$tmp/b.wav" synth 0.22 sine 1318.5 fade 0 0.22 0.15 vol 0.5
sox "$tmp/a.wav" "$tmp/b.wav" "$tmp/success.wav"
lame --quiet -b 48 "$tmp/success.wav" success.mp3
# beep: one short scanner tone
sox -n -r 22050 -c 1 "$tmp/beep.wav" synth 0.1 square 2000 fade 0 0.1 0.02 vol 0.3
lame --quiet -b 48 "$tmp/beep.wav" beep.mp3
rm -rf "$tmp"
