#!/bin/bash
# Checks the built program as a file: a 32-bit Windows GUI executable for
# subsystem 4.0 that needs only system DLLs, entered at ProgramStart with
# nothing that needs the C runtime's start-up (static constructors,
# exceptions, run-time types), with its dialog template (compared byte for
# byte), icon and manifest; and prints the stripped sizes of the program
# and of plantdb.exe, which the release ships.
#   check-exe.sh KESTOVA.EXE OBJDUMP [NM [PLANTDB.EXE]]
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=tests/lib.sh
. "$root/tests/lib.sh"
exe=$1
objdump=$2
nm=${3:-}
plantdb=${4:-}

headers=$("$objdump" -p "$exe") || fail "$objdump cannot read $exe"

field() { # value of a line "NAME<tab>VALUE" in the PE headers
  printf '%s\n' "$headers" | awk -v name="$1" '$1 == name { print $2; exit }'
}

printf '%s\n' "$headers" | grep -q 'file format pei-i386' || fail_later "not a PE32 i386 image"
[ "$(field Subsystem)" = 00000002 ] || fail_later "subsystem is $(field Subsystem), not Windows GUI (2)"
if [ "$(field MajorSubsystemVersion)" != 4 ] || [ "$(field MinorSubsystemVersion)" != 0 ]; then
  fail_later "subsystem version is $(field MajorSubsystemVersion).$(field MinorSubsystemVersion), not 4.0"
fi

# Only DLLs that every Windows has; a DLL of the compiler's runtime here
# would mean the static link failed.
dlls=$(printf '%s\n' "$headers" | sed -n 's/^[[:space:]]*DLL Name: //p')
[ -n "$dlls" ] || fail_later "no imports found"
for dll in $dlls; do
  case $(printf '%s' "$dll" | tr '[:upper:]' '[:lower:]') in
  kernel32.dll | user32.dll | gdi32.dll | comctl32.dll | msvcrt.dll) ;;
  *) fail_later "imports $dll, which is not a system DLL" ;;
  esac
done

# The entry point is ProgramStart itself, with no C runtime start-up before
# it, so nothing may need that start-up: a static constructor would never
# run. Only checkable while the symbols are there.
if [ -n "$nm" ]; then
  symbols=$("$nm" "$exe" 2>/dev/null)
  symbol() { printf '%s\n' "$symbols" | awk -v name="$1" '$3 == name { print $1; exit }'; }
  start=$(symbol _ProgramStart)
  if [ -n "$start" ]; then
    base=$(field ImageBase)
    entry=$(field AddressOfEntryPoint)
    [ $((0x$base + 0x$entry)) -eq $((0x$start)) ] ||
      fail_later "entry point 0x$entry is not ProgramStart (0x$start)"
    ctors=$(symbol ___CTOR_LIST__)
    dtors=$(symbol ___DTOR_LIST__)
    # An empty list is its two end marks, 8 bytes.
    [ -n "$ctors" ] && [ -n "$dtors" ] && [ $((0x$dtors - 0x$ctors)) -gt 8 ] &&
      fail_later "static constructors present, but no start-up runs them"
    # Every object is built without exceptions and run-time types, since no
    # start-up registers unwind tables: type information, a personality
    # routine or the throw and unwind entries mean one was not, or that a
    # library object needing them was pulled in.
    eh=$(printf '%s\n' "$symbols" | awk '$NF ~ /^(__ZTI|__ZTS|___gxx_personality_|___cxa_(throw|rethrow|begin_catch|allocate_exception)|__Unwind_)/ { print $NF }' |
      head -n 5 | tr '\n' ' ')
    [ -z "$eh" ] || fail_later "exception or run-time type support linked in: $eh"
  fi
fi

# Nothing reads unwind tables in a program that throws nothing: an
# .eh_frame section is an object built with them, or a library function
# linked in that carries its own (libmingwex's strnlen does).
if "$objdump" -h "$exe" | grep -q '[[:space:]]\.eh_frame[[:space:]]'; then
  fail_later "unwind tables (.eh_frame) linked in"
fi

# Resource leaves as "TYPE NAME RVA SIZE", decimal type and name. objdump
# prints the tree depth first, one level deeper per two columns.
leaves=$(printf '%s\n' "$headers" | awk '
  /Resource Directory section/ { inside = 1; next }
  inside && /Entry: ID:/ {
    column = index($0, "Entry")
    if (!first) first = column
    level = (column - first) / 2
    id = $0; sub(/.*ID: 0x/, "", id); sub(/,.*/, "", id)
    if (level == 0) type = id
    if (level == 1) name = id
    next
  }
  inside && /Leaf: Addr:/ {
    addr = $0; sub(/.*Addr: 0x/, "", addr); sub(/,.*/, "", addr)
    size = $0; sub(/.*Size: 0x/, "", size); sub(/,.*/, "", size)
    print type, name, addr, size
    next
  }
  inside && /^[^ 0-9a-f]/ { inside = 0 }
' | while read -r type name addr size; do
  echo "$((0x$type)) $((0x$name)) $addr $size"
done)

# The bytes of resource TYPE NAME as one lower-case hex string.
resource_hex() {
  printf '%s\n' "$leaves" | while read -r type name addr size; do
    if [ "$type" != "$1" ] || [ "$name" != "$2" ]; then
      continue
    fi
    base=$(field ImageBase)
    from=$((0x$base + 0x$addr))
    "$objdump" -s -j .rsrc --start-address=$from --stop-address=$((from + 0x$size)) "$exe" |
      awk '/^ [0-9a-f]+ / { sub(/^ /, ""); print substr($0, length($1) + 2, 35) }' |
      tr -d ' \n' | cut -c1-$((0x$size * 2))
    break
  done
}

hex_to_text() {
  sed 's/../&\n/g' | awk 'NF {
    digits = "0123456789abcdef"
    printf "%c", (index(digits, substr($0, 1, 1)) - 1) * 16 + index(digits, substr($0, 2, 1)) - 1
  }'
}

# Little-endian fields of a template, as hex.
w16() { printf '%02x%02x' $(($1 & 255)) $((($1 >> 8) & 255)); }
d32() { w16 $(($1 & 65535)); w16 $((($1 >> 16) & 65535)); }
text16() { # NUL-terminated UTF-16LE of an ASCII text
  rest=$1
  while [ -n "$rest" ]; do
    char=${rest%"${rest#?}"}
    rest=${rest#?}
    printf '%02x00' "'$char"
  done
  printf '0000'
}
template=
put() { template=$template$1; }
align32() {
  while [ $((${#template} % 8)) -ne 0 ]; do
    template=${template}00
  done
}
control() { # ID CLASS-ATOM TEXT STYLE EXSTYLE X Y WIDTH HEIGHT
  align32
  put "$(d32 0)$(d32 "$5")$(d32 "$4")$(w16 "$6")$(w16 "$7")$(w16 "$8")$(w16 "$9")$(d32 "$1")"
  put "$(w16 0xFFFF)$(w16 "$2")$(text16 "$3")$(w16 0)"
}

# DIALOGEX 1000: version 1, help ID 0, extended style 0, style 0x10CF0840,
# three controls, at 4,3 size 326x200, no menu, the dialog class, caption,
# then 10 pt, weight 700, not italic, charset 1, "Papyrus". The edit
# boxes scroll sideways (ES_AUTOHSCROLL, 0x80), so that a name is not cut
# at the box's visible width.
put "$(w16 1)$(w16 0xFFFF)$(d32 0)$(d32 0)$(d32 0x10CF0840)$(w16 3)"
put "$(w16 4)$(w16 3)$(w16 326)$(w16 200)$(w16 0)$(w16 0)$(text16 Kestova)"
put "$(w16 10)$(w16 700)00$(printf '%02x' 1)$(text16 Papyrus)"
control 1001 0x80 "Add New Record" 0x50010000 0 1 82 56 8
control 1002 0x81 "" 0x50010080 0x200 4 97 73 11
control 1003 0x81 "" 0x50010080 0x200 4 112 72 9

dialog=$(resource_hex 5 1000)
if [ -z "$dialog" ]; then
  fail_later "no dialog resource 1000"
elif [ "$dialog" != "$template" ]; then
  fail_later "dialog 1000 differs from the expected template"
  echo "  expected: $template" >&2
  echo "  found:    $dialog" >&2
fi

# Icon group 100: one 32x32 image of 16 colours at 4 bits a pixel.
group=$(resource_hex 14 100)
case $group in
"")
  fail_later "no icon group 100" ;;
000001000100202010000100040*) ;;
*)
  fail_later "icon group 100 is not one 32x32 image of 16 colours, 4 bpp: $group" ;;
esac
icon_id=$(printf '%s' "$group" | cut -c37-40)
icon_id=$((0x$(printf '%s' "$icon_id" | cut -c3-4)$(printf '%s' "$icon_id" | cut -c1-2)))
case $(resource_hex 3 "$icon_id") in
28000000200000004000000001000400*) ;;
*) fail_later "icon $icon_id is not a 32x32 4 bpp bitmap" ;;
esac

# Manifest 1 (type 24): our identity and the version 6 common controls.
manifest=$(resource_hex 24 1 | hex_to_text | tr '\n' ' ')
if [ -z "$manifest" ]; then
  fail_later "no manifest (type 24, ID 1)"
else
  identity=$(printf '%s' "$manifest" | sed 's/<dependency>.*//' |
    sed -n 's/.*\(<assemblyIdentity[^>]*>\).*/\1/p')
  dependency=$(printf '%s' "$manifest" | sed -n 's/.*<dependentAssembly>[[:space:]]*\(<assemblyIdentity[^>]*>\).*/\1/p')
  for attribute in 'version="1.0.0.0"' 'processorArchitecture="X86"' 'type="win32"' 'name="'; do
    case $identity in
    *"$attribute"*) ;;
    *) fail_later "manifest identity lacks $attribute: $identity" ;;
    esac
  done
  for attribute in 'type="win32"' 'name="Microsoft.Windows.Common-Controls"' \
    'version="6.0.0.0"' 'processorArchitecture="X86"' \
    'publicKeyToken="6595b64144ccf1df"' 'language="*"'; do
    case $dependency in
    *"$attribute"*) ;;
    *) fail_later "common controls dependency lacks $attribute: $dependency" ;;
    esac
  done
  # Drawn by the program at the window's DPI: per monitor (v2) where the
  # system has it, else the system's DPI, never stretched as a bitmap.
  for entry in \
    '<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true</dpiAware>' \
    '<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2, system</dpiAwareness>'; do
    case $manifest in
    *"$entry"*) ;;
    *) fail_later "manifest lacks $entry" ;;
    esac
  done
fi

# The sizes the release ships, stripped as it strips them.
strip_tool=${objdump%objdump}strip
stripped_size() {
  local copy status=0
  copy=$(mktemp) || return 1
  "$strip_tool" -o "$copy" "$1" && wc -c <"$copy" || status=1
  rm -f "$copy"
  return "$status"
}
if [ -x "$strip_tool" ] || command -v "$strip_tool" >/dev/null; then
  for program in "$exe" $plantdb; do
    size=$(stripped_size "$program") || fail_later "cannot strip a copy of $program"
    echo "$(basename "$program"): $size bytes stripped"
  done
fi

end_if_failed
echo "kestova.exe: PE32 i386, GUI 4.0, system DLLs only, dialog, icon and manifest as expected"
