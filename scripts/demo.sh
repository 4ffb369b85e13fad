#!/usr/bin/env bash
# Plays the door in local mode at this terminal on a demo setup: installs what is
# missing, builds, prepares demo/ (configuration file, local-mode DOOR.SYS, hint file,
# a few bonus questions written with the real question-file code) and starts the game
# there. The player file and the bulletin in demo/ are kept from one run to the next.
#
#   bash scripts/demo.sh            # the caller is "Demo Player"
#   TAVI_DEMO_NAME="Ann Smith" bash scripts/demo.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/setup.sh
# Crash points off even in a build/ an older test run configured with them.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVI_CRASH_POINTS=OFF >/dev/null
cmake --build build -j "$(nproc)" --target tavi-on qmaker make-demo-questions

demo="$root/demo"
mkdir -p "$demo"
name="${TAVI_DEMO_NAME:-Demo Player}"

# The configuration file: FOSSIL choice, four unused lines, the serial interrupt line
# (no meaning on Linux), the drop file, turns per day.
printf '%s\r\n' N - - - - 0 "$demo/DOOR.SYS" 3 >"$demo/tavi.cfg"

# DOOR.SYS: COM0: on line 1 is local mode; line 10 the caller, line 19 the minutes left.
printf '%s\r\n' "COM0:" 0 8 1 0 Y Y Y Y "$name" "Local" "000-000-0000" "000-000-0000" \
  DEMO 100 1 "01-01-26" 3600 60 GR >"$demo/DOOR.SYS"

# Hints for the sysop's status row, one a minute; colour markers count for nothing.
printf '%s\r\n' \
  "||E1Three in a row earns 100 points!" \
  "||B1F4 turns the local music on" \
  "||A1F2 / F3 give or take 5 minutes" \
  "Ten in a row: 755 on the first draw" \
  "||D1Score 400 for the BONUS ROUND" >"$demo/StatHint.txt"

rm -f "$demo/TAVIEVNT.DAT"
build/make-demo-questions "$demo/TAVIEVNT.DAT"

if [ ! -t 0 ] || [ ! -t 1 ]; then
  echo "demo: prepared $demo; local mode needs a terminal, so start it from one:" >&2
  echo "  cd $demo && $root/build/tavi-on $demo/tavi.cfg" >&2
  exit 1
fi
echo "demo: starting the door in $demo (F1 returns to the shell)"
cd "$demo"
exec "$root/build/tavi-on" "$demo/tavi.cfg"
