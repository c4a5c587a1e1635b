# Sourced by the scripts that run Wine: a quiet 32-bit prefix with no crash
# dialog, no Mono or Gecko prompts and unmanaged windows (no window manager
# runs under Xvfb, and managed windows cost a 2 s wait each time they hide).
# Expects WINEPREFIX to be set.
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

ensure_wine_prefix() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  # Parallel first use of a prefix races, so one caller makes it while the
  # others wait on the lock.
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.kestova-ready" ]; then
      rm -rf "$WINEPREFIX"
      wineboot --init >/dev/null 2>&1
      wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1
      wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1
      wineserver -w
      touch "$WINEPREFIX/.kestova-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
}
