# The desktop the viewer benchmarks run on (sourced by startup.sh and
# display.sh, not run): a private Xvfb with openbox, a D-Bus session of its
# own (lximage-qt and the GTK viewers want one), fresh settings for every
# viewer, and the viewers a user would pick instead of ours, where installed.
#
# Before sourcing: set -euo pipefail, $here (the source tree) and $build
# (the release tree). Afterwards: $work (removed on exit), DISPLAY set,
# PEERS (the installed peers' names) and peer_command NAME FILE FOLDER.

# A D-Bus session first, so that everything below runs inside it.
if [ -z "${PIXMIRA_BENCH_BUS:-}" ] && command -v dbus-run-session >/dev/null; then
  export PIXMIRA_BENCH_BUS=1
  exec dbus-run-session -- bash "$0" "$@"
fi
for t in Xvfb openbox; do
  command -v $t >/dev/null || { echo "$t is not installed"; exit 1; }
done
cmake --build "$build" --target Pixmira bench_xpoll bench_formats >/dev/null

work=$(mktemp -d)
exec 3> "$work/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
wm=""
trap 'kill $wm $xvfb 2>/dev/null; wait 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 200); do [ -s "$work/displayfd" ] && break; sleep 0.05; done
export DISPLAY=:$(head -1 "$work/displayfd")
openbox >/dev/null 2>&1 &
wm=$!
for _ in $(seq 200); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.05; done

# Fresh settings for every viewer; ours asks no questions at start.
export XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache" XDG_RUNTIME_DIR="$work/runtime"
export PIXMIRA_REGISTRY_DIR="$work/registry"
mkdir -p "$XDG_CONFIG_HOME/Tarnwick" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
ours_settings() {  # extra NAME=value lines
  { echo "ShowTips=FALSE"; printf '%s\n' "$@"; } > "$XDG_CONFIG_HOME/Tarnwick/Pixmira.cfg"
}
ours_settings

# The viewers a Linux user picks instead, each started on FILE in FOLDER
# the way it browses that folder.
PEERS=()
for p in feh qimgv lximage-qt eog gpicview ristretto; do
  if command -v "$p" >/dev/null; then PEERS+=("$p"); else echo "note: $p is not installed, skipped"; fi
done
peer_command() {  # name, file, folder
  case $1 in
    feh) echo "feh --start-at $2 $3" ;;
    *) echo "$1 $2" ;;
  esac
}

# photo FILE RRGGBB [WIDTH HEIGHT]: a JPEG photo (12 megapixels by default)
# whose texture lies over the colour, so that a poll can tell it apart.
photo() {
  "$build/bench/bench_formats" photo "$work/photo.ppm" "${3:-4000}" "${4:-3000}" "$2"
  cjpeg -quality 85 "$work/photo.ppm" > "$1"
  rm -f "$work/photo.ppm"
}
# small FILE RRGGBB: a 360 x 240 truecolour PNG of the colour.
small() {
  "$build/bench/bench_formats" photo "$work/small.ppm" 360 240 "$2"
  pnmtopng "$work/small.ppm" > "$1" 2>/dev/null
  rm -f "$work/small.ppm"
}
