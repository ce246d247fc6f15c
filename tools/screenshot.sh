#!/usr/bin/env bash
# Takes the picture of the status display for the README: builds the program,
# runs "zezera21 WCTEXT.DAT @0E@ @07@" on a copy of the bundled sample
# (sample/WCTEXT.DAT, 300 records, and sample/TARV.CFG) inside a private tmux
# server (80x25, UTF-8), captures the pane with its colours at the moment
# "Completed!" shows, and turns the capture into an SVG. So the picture is
# the screen the demo ends on: the mark over 22 of the File bar's 52 cells.
#
#   tools/screenshot.sh [OUT.svg]      (default docs/status.svg)
#
# BUILD_DIR chooses the build directory (default build); RECORDS=N runs on a
# generated prompt file of N records instead of the sample (700 fill the bar
# nearly to its end).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
out=${1:-$root/docs/status.svg}
records=${RECORDS:-}

for tool in cmake tmux python3; do
  command -v "$tool" >/dev/null || { echo "screenshot: $tool is needed" >&2; exit 1; }
done

cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" --target zezera21 make_prompt_file -j 4 >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/tarv-shot-XXXXXX")
socket="tarv-shot-$$"
# The server has no locale of the caller's; -u gives it UTF-8 all the same.
tmux_cmd=(env -u TMUX -u TMUX_PANE -u LANG -u LANGUAGE -u LC_ALL -u LC_CTYPE
          tmux -u -f /dev/null -L "$socket")
cleanup() {
  "${tmux_cmd[@]}" kill-server >/dev/null 2>&1 || true
  rm -f "${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$socket"
  rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/bbs"
if [ -n "$records" ]; then
  "$build/make_prompt_file" "$work/bbs/WCTEXT.DAT" "$records"
  "$build/make_prompt_file" --config "$work/bbs/TARV.CFG"
else
  cp "$root/sample/WCTEXT.DAT" "$root/sample/TARV.CFG" "$work/bbs/"
fi

# The program waits until the window has its final size, and the pane stays
# after it ends so its exit code can be read.
cat >"$work/run.sh" <<EOF
tmux -L '$socket' wait-for tarv-go
cd '$work/bbs' || exit 126
'$build/zezera21' WCTEXT.DAT @0E@ @07@
echo \$? > '$work/rc'
exec sleep 600
EOF

"${tmux_cmd[@]}" new-session -d -s shot -x 80 -y 25 "exec sh '$work/run.sh'" \
  \; set-option -g status off \
  \; set-option -g window-size manual \
  \; resize-window -t shot -x 80 -y 25
size=$("${tmux_cmd[@]}" display-message -p -t shot '#{pane_width}x#{pane_height}')
[ "$size" = 80x25 ] || { echo "screenshot: the pane is $size, not 80x25" >&2; exit 1; }
"${tmux_cmd[@]}" wait-for -S tarv-go

# "Completed!" stays for 2000 ms before the farewell clears the screen.
captured=""
for _ in $(seq 1 600); do
  if "${tmux_cmd[@]}" capture-pane -p -t shot | grep -q 'Completed!'; then
    "${tmux_cmd[@]}" capture-pane -e -p -N -t shot >"$work/status.ansi"
    captured=yes
    break
  fi
  sleep 0.05
done
[ -n "$captured" ] || { echo "screenshot: \"Completed!\" never showed" >&2; exit 1; }
grep -q 'Completed!' "$work/status.ansi" || { echo "screenshot: the capture missed it" >&2; exit 1; }

for _ in $(seq 1 200); do
  [ -s "$work/rc" ] && break
  sleep 0.05
done
rc=$(cat "$work/rc" 2>/dev/null || echo none)
[ "$rc" = 0 ] || { echo "screenshot: zezera21 ended with $rc" >&2; exit 1; }

mkdir -p "$(dirname "$out")"
python3 "$root/tools/ansi_to_svg.py" --columns 80 --rows 25 \
  --title "TARV PRO status display: zezera21 WCTEXT.DAT @0E@ @07@, completed" \
  "$work/status.ansi" "$out"
echo "wrote $out"
