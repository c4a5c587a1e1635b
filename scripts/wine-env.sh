# Sourced by the scripts that run Wine: a quiet 32-bit prefix with no crash
# dialog, no Mono or Gecko prompts and, as made, unmanaged windows (no
# window manager runs under Xvfb, and managed windows cost a 2 s wait each
# time they hide). run_on_desktop sets the windows right for the display it
# runs on. Expects WINEPREFIX to be set.
# shellcheck shell=dash
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine names Unix files in the locale's character set. Where no locale is
# chosen at all (a fresh machine's root shell, CI) that is ASCII, and a
# file name beyond it cannot be made; UTF-8 is what such a machine means.
# A locale that was chosen, whatever its character set, is kept: it also
# gives the program its code page.
if [ "$(locale charmap 2>/dev/null)" = ANSI_X3.4-1968 ]; then
  export LC_ALL=C.UTF-8
fi

# Wine 8 here does not load the caption-button font that fonts-wine ships,
# so windows that Wine draws itself (no window manager, or a virtual
# desktop) show letters where their buttons belong; a copy in the prefix's
# own font folder is loaded. It draws nothing but those symbols.
install_caption_font() {
  local font fonts="$WINEPREFIX/drive_c/windows/Fonts"
  font=$(dpkg -L fonts-wine 2>/dev/null | grep '/marlett\.ttf$' | head -1)
  [ -n "$font" ] && [ -f "$font" ] && [ -d "$fonts" ] || return 0
  [ -f "$fonts/marlett.ttf" ] || cp "$font" "$fonts/"
}

ensure_wine_prefix() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  # Parallel first use of a prefix races, so one caller makes it while the
  # others wait on the lock.
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.kestova-ready" ]; then
      # A prefix begun here and never finished is thrown away and made
      # again; a folder with anything else in it may be somebody's own
      # prefix, and is left alone.
      if [ -n "$(ls -A "$WINEPREFIX" 2>/dev/null)" ] && [ ! -f "$WINEPREFIX/.kestova-making" ]; then
        echo "wine-env.sh: $WINEPREFIX is not empty and was not made by Kestova's scripts; not using it" >&2
        exit 1
      fi
      rm -rf "$WINEPREFIX"
      mkdir "$WINEPREFIX"
      touch "$WINEPREFIX/.kestova-making"
      wineboot --init >/dev/null 2>&1
      wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
      set_managed_windows N
      wineserver -w
      mv "$WINEPREFIX/.kestova-making" "$WINEPREFIX/.kestova-ready"
    fi
    # Also for a prefix made before the font was copied.
    install_caption_font
  ) 9>"$WINEPREFIX.lock"
}

# Starts Xvfb on the first free display from $1 to $2, its output in $3.
# The screen is as large as a common desktop's, which holds the window
# whole at 192 dpi.
# Sets XVFB_PID and exports DISPLAY; returns non-zero when no display could
# be had. Another server may take a number between the check and the start;
# then this one exits and the next number is tried.
start_xvfb() {
  local n tries
  for n in $(seq "$1" "$2"); do
    if [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; then
      continue
    fi
    setsid Xvfb ":$n" -screen 0 1920x1200x24 -nolisten tcp </dev/null >"$3" 2>&1 &
    XVFB_PID=$!
    tries=0
    while [ ! -e "/tmp/.X11-unix/X$n" ] && [ $tries -lt 100 ] && kill -0 "$XVFB_PID" 2>/dev/null; do
      sleep 0.1
      tries=$((tries + 1))
    done
    if [ -e "/tmp/.X11-unix/X$n" ] && kill -0 "$XVFB_PID" 2>/dev/null && xvfb_answers ":$n"; then
      export DISPLAY=":$n"
      return 0
    fi
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
  done
  XVFB_PID=
  return 1
}

# True once the server on display $1 answers, where xdpyinfo is there to ask.
xvfb_answers() {
  local tries=0
  command -v xdpyinfo >/dev/null || return 0
  while [ $tries -lt 50 ]; do
    timeout 5 xdpyinfo -display "$1" >/dev/null 2>&1 && return 0
    sleep 0.1
    tries=$((tries + 1))
  done
  return 1
}

# Managed (Y) or unmanaged (N) windows in the prefix, set at every run: one
# prefix may serve a desktop with a window manager and a virtual display
# without one in turn, and each needs its own setting.
set_managed_windows() {
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d "$1" /f >/dev/null 2>&1
}

# True when a window manager runs on the display in DISPLAY: one that
# follows the desktop conventions names its check window on the root.
# Read whole, not piped into grep -q: under pipefail an xprop still
# writing when grep has found the words would count as a miss.
window_manager_runs() {
  case $(timeout 10 xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) in
  *'window id'*) return 0 ;;
  esac
  return 1
}

# Runs the Windows program $1 for a person. On a display with a window
# manager its window is a normal one that the manager handles (taskbar,
# Alt+Tab, Alt+F4); unmanaged there, it would stay above every window and
# miss all three. On a display without one, and in a virtual display
# started here where there is no display at all, Wine draws the caption
# and frame itself, so that the window can still be moved, sized and
# closed by mouse; a virtual display goes when the program has. Returns
# the program's status.
run_on_desktop() {
  if [ ! -f "$WINEPREFIX/.kestova-ready" ] &&
    { [ -z "$(ls -A "$WINEPREFIX" 2>/dev/null)" ] || [ -f "$WINEPREFIX/.kestova-making" ]; }; then
    echo "First start: making a Wine prefix in $WINEPREFIX, which takes a while."
  fi
  ensure_wine_prefix || return
  if [ -z "${DISPLAY:-}" ]; then
    start_xvfb 90 189 "$WINEPREFIX.xvfb.log" || {
      echo "run.sh: no free X display" >&2
      return 1
    }
    # Wine's helper processes outlive the program by a few seconds; the
    # display goes once they have, or they report its loss.
    trap 'timeout 30 wineserver -w; kill "$XVFB_PID" 2>/dev/null' EXIT
    echo "No display: Kestova runs in a virtual one ($DISPLAY)."
    echo "  Screenshot: import -display $DISPLAY -window root kestova.png"
  fi
  if window_manager_runs; then
    set_managed_windows Y
  else
    set_managed_windows N
  fi
  wine "$1"
}
