# The Windows job runs 32-bit Windows programs, beside 64-bit ones, under
# Wine, which needs the i386 architecture. It is added once; the package lists
# are then read again, since the install that follows may find nothing missing.
windows_changed=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
  windows_changed=1
fi
if [ "$windows_changed" -eq 1 ]; then
  $sudo apt-get update -q
fi
unset windows_changed
