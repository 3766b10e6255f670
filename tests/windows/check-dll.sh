#!/usr/bin/env bash
# Reads a DLL's or program's import and export tables with objdump -p and
# fails unless it imports from Windows system DLLs (and the given project
# DLLs) only, and exports exactly the given C names plus members of the given
# classes and functions of the given namespaces, each class at least with its
# constructor and destructor.
# Usage: check-dll.sh OBJDUMP FILE [--import DLL]... [--c NAME]... [--class NAME]... [--namespace NAME]...
#        [--require NAME]...
set -euo pipefail
objdump=$1 dll=$2
shift 2
allowed=(kernel32.dll msvcrt.dll user32.dll advapi32.dll)
c_names=() classes=() namespaces=() required=()
while [ $# -gt 0 ]; do
  case $1 in
  --import) allowed+=("${2,,}") ;;
  --c) c_names+=("$2") ;;
  --class) classes+=("$2") ;;
  --namespace) namespaces+=("$2") ;;
  --require) required+=("$2") ;;
  *) echo "unknown option $1" >&2; exit 2 ;;
  esac
  shift 2
done

table=$("$objdump" -p "$dll")
mapfile -t imports < <(sed -n 's/^\tDLL Name: //p' <<<"$table")
mapfile -t exports < <(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/s/^\t\[ *[0-9]*\] //p' <<<"$table")
failed=0
fail() { echo "${dll##*/}: $*"; failed=1; }
has_export() {
  local e
  for e in "${exports[@]}"; do [ "$e" = "$1" ] && return 0; done
  return 1
}

for i in "${imports[@]}"; do
  [[ " ${allowed[*]} " == *" ${i,,} "* ]] || fail "imports from $i"
done

[ ${#exports[@]} -gt 0 ] || [ ${#c_names[@]} -eq 0 ] || fail "exports nothing"
for e in "${exports[@]}"; do
  ok=0
  [[ " ${c_names[*]} " == *" $e "* ]] && ok=1
  for c in "${classes[@]}" "${namespaces[@]}"; do
    [[ $e == _ZN${#c}$c* || $e == _ZNK${#c}$c* ]] && ok=1
  done
  [ $ok -eq 1 ] || fail "exports $e"
done
for n in "${c_names[@]}"; do
  has_export "$n" || fail "does not export $n under that exact name"
done
for c in "${classes[@]}"; do
  for member in C1 D1; do
    [[ " ${exports[*]} " == *" _ZN${#c}$c$member"* ]] || fail "does not export the $member member of class $c"
  done
done
for r in "${required[@]}"; do
  has_export "$r" || fail "does not export $r"
done

[ $failed -eq 0 ] && echo "${dll##*/}: ${#imports[@]} imported DLLs, ${#exports[@]} exports, all as expected"
exit $failed
