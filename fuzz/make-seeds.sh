#!/usr/bin/env bash
# Writes the fuzzer's seed corpus into the folder given (made if missing):
# short tones as WAV in every sample format the decoders meet, FLAC and AIFF
# (libsndfile reads them whatever the name), and MP3 from lame in the layouts
# that take different paths through libmpg123. Each file stays small, so that
# the fuzzer mutates headers rather than samples.
set -euo pipefail
out=${1:?usage: make-seeds.sh FOLDER}
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

tone() {  # tone FILE RATE CHANNELS SOX-FORMAT-OPTIONS...
  local file=$1 rate=$2 channels=$3
  shift 3
  sox -n -r "$rate" -c "$channels" "$@" "$file" synth 0.05 sine 440 vol 0.5
}

tone "$out/s16-stereo.wav" 44100 2 -b 16 -e signed-integer
tone "$out/u8-mono.wav" 8000 1 -b 8 -e unsigned-integer
tone "$out/s24-mono.wav" 22050 1 -b 24 -e signed-integer
tone "$out/s32-stereo.wav" 11025 2 -b 32 -e signed-integer
tone "$out/f32-stereo.wav" 11025 2 -b 32 -e floating-point
tone "$out/ulaw-mono.wav" 8000 1 -e u-law
tone "$out/adpcm-mono.wav" 8000 1 -e ima-adpcm
tone "$out/s16-6ch.wav" 8000 6 -b 16 -e signed-integer
tone "$out/s16-96k.wav" 96000 1 -b 16 -e signed-integer
tone "$out/s16-mono.flac" 8000 1 -b 16
tone "$out/s16-mono.aiff" 8000 1 -b 16

tone "$work/mono8k.wav" 8000 1 -b 16 -e signed-integer
tone "$work/stereo44k.wav" 44100 2 -b 16 -e signed-integer
tone "$work/mono22k.wav" 22050 1 -b 16 -e signed-integer
lame --quiet -b 32 "$work/mono8k.wav" "$out/cbr-8k-mpeg25.mp3"
lame --quiet -b 64 "$work/stereo44k.wav" "$out/cbr-44k.mp3"
lame --quiet -t -b 64 "$work/stereo44k.wav" "$out/cbr-44k-no-info.mp3"
lame --quiet -V 5 "$work/stereo44k.wav" "$out/vbr-44k.mp3"
lame --quiet -V 5 -t "$work/mono22k.wav" "$out/vbr-22k-no-xing.mp3"
lame --quiet -b 32 --id3v2-only --tt "Seed" --ta "Fuzz" "$work/mono22k.wav" "$out/id3v2.mp3"
lame --quiet -b 32 --id3v1-only --tt "Seed" "$work/mono22k.wav" "$out/id3v1.mp3"
