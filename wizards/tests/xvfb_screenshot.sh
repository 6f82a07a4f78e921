#!/bin/sh
# Runs the fetch-data run's screenshot case on a real X server (Xvfb, the
# xcb platform) and keeps the picture as an artifact.
#   xvfb_screenshot.sh <with_xvfb.sh> <test program> <picture>
# Exits 77 (skipped) when Xvfb is not installed.
set -eu
with_xvfb=$1
program=$2
picture=$3
# Under the leak checker, what the X platform's bus library keeps is not ours.
here=$(cd "$(dirname "$0")" && pwd)
LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/../../platform/testing/third_party_leaks.supp"
export LSAN_OPTIONS
mkdir -p "$(dirname "$picture")"
rm -f "$picture"
QT_QPA_PLATFORM=xcb QVN_SCREENSHOT=$picture \
  sh "$with_xvfb" 1280x1024x24 \
  "$program" --gtest_filter=FetchDataRun.ScreenshotAfterARunIsSavedInTheBuildTree
test -s "$picture"
