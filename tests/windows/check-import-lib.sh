#!/usr/bin/env bash
# Checks the MSVC-format import library against the DLL it stands for: every
# name of the .def file is a C function the DLL exports at the .def's
# ordinal; the library is for the DLL's architecture and holds, for each, the
# symbols an MSVC program links importing NAME undecorated from the DLL (on
# i686 the cdecl _NAME and __imp__NAME, on x86_64 NAME and __imp_NAME); and a
# program that an MSVC-style linker linked with it imports each name from the
# DLL with the DLL's ordinal as its hint.
# Usage: check-import-lib.sh LLVM_READOBJ ARCH DEF_FILE IMPORT_LIB DLL PROGRAM
set -euo pipefail
readobj=$1 arch=$2 def=$3 lib=$4 dll=$5 program=$6
# The object format, the C symbols' prefix and the import name type that
# imports a symbol's name undecorated.
case "$arch" in
  i686) format=COFF-i386 prefix=_ name_type=noprefix ;;
  x86_64) format=COFF-x86-64 prefix= name_type=name ;;
  *) echo "check-import-lib.sh: unknown architecture $arch"; exit 2 ;;
esac
dll_name=${dll##*/}
failed=0
fail() { echo "$*"; failed=1; }

# "NAME ORDINAL" lines, sorted, from each side.
def_exports=$(sed -n 's/^[[:space:]]\{1,\}\([A-Za-z_][A-Za-z0-9_]*\)[[:space:]]\{1,\}@\([0-9]\{1,\}\).*/\1 \2/p' "$def" | sort)
# The DLL's C functions: names that are not mangled C++ (_Z...).
dll_exports=$("$readobj" --coff-exports "$dll" |
  awk '$1 == "Ordinal:" { ordinal = $2 } $1 == "Name:" && $2 !~ /^_Z/ { print $2, ordinal }' | sort)
# Each short import member as "DLL NAME-TYPE SYMBOL...".
lib_members=$("$readobj" "$lib" | awk '
  $1 == "File:" { if (member != "") print member; member = ""; dll = $2 }
  $1 == "Format:" && $2 == "COFF-import-file" { member = dll }
  member != "" && $1 == "Name" && $2 == "type:" { member = member " " $3 }
  member != "" && $1 == "Symbol:" { member = member " " $2 }
  END { if (member != "") print member }')
# The program's imports from the DLL as "NAME HINT".
program_imports=$("$readobj" --coff-imports "$program" | awk -v dll="$dll_name" '
  $1 == "Name:" { inside = (tolower($2) == tolower(dll)) }
  inside && $1 == "Symbol:" { gsub(/[()]/, "", $3); print $2, $3 }' | sort)

[ -n "$def_exports" ] || fail "${def##*/} lists no name with an ordinal"
[ "$def_exports" = "$dll_exports" ] ||
  fail "$dll_name exports the C functions"$'\n'"$dll_exports"$'\n'"but ${def##*/} lists"$'\n'"$def_exports"
while read -r name _; do
  grep -qxF "$dll_name $name_type __imp_$prefix$name $prefix$name" <<<"$lib_members" ||
    fail "${lib##*/} has no member importing $name by its undecorated name as $prefix$name"
done <<<"$def_exports"
for file in "$lib" "$dll"; do
  formats=$("$readobj" --file-headers "$file" | awk '$1 == "Format:" && $2 != "COFF-import-file" { print $2 }' | sort -u)
  [ "$formats" = "$format" ] || fail "${file##*/} is of format $formats, not $format ($arch)"
done
[ "$(wc -l <<<"$lib_members")" -eq "$(wc -l <<<"$def_exports")" ] ||
  fail "${lib##*/} has import members beyond the .def's names:"$'\n'"$lib_members"
[ "$program_imports" = "$dll_exports" ] ||
  fail "${program##*/} imports (name, hint)"$'\n'"$program_imports"$'\n'"where $dll_name exports"$'\n'"$dll_exports"

[ $failed -eq 0 ] && echo "${lib##*/}: $(wc -l <<<"$def_exports") functions, names and ordinals as $dll_name exports them"
exit $failed
