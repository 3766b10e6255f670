# The Windows job runs 32-bit Windows programs under Wine, which needs the
# i386 architecture, and builds SQLite from Debian's source package, which
# needs source entries. Both are added once; the package lists are then read
# again, since the install that follows may find nothing missing.
windows_changed=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
  windows_changed=1
fi
if ! grep -rqs '^ *\(Types:.*\)\?deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  # The same archives as the binary entries, as source entries.
  if [ -e /etc/apt/sources.list.d/debian.sources ]; then
    sed -e 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      $sudo tee /etc/apt/sources.list.d/qelt-deb-src.sources >/dev/null
  else
    sed -n -e 's/^deb /deb-src /p' /etc/apt/sources.list |
      $sudo tee /etc/apt/sources.list.d/qelt-deb-src.list >/dev/null
  fi
  windows_changed=1
fi
if [ "$windows_changed" -eq 1 ]; then
  $sudo apt-get update -q
fi
unset windows_changed
