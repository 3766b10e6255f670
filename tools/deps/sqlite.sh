# SQLite is built from Debian's source package (tools/fetch-sqlite), which
# needs source entries. They are added once; the package lists are then read
# again, since the install that follows may find nothing missing.
sqlite_changed=0
if ! grep -rqs '^ *\(Types:.*\)\?deb-src' /etc/apt/sources.list /etc/apt/sources.list.d/; then
  # The same archives as the binary entries, as source entries.
  if [ -e /etc/apt/sources.list.d/debian.sources ]; then
    sed -e 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      $sudo tee /etc/apt/sources.list.d/qelt-deb-src.sources >/dev/null
  else
    sed -n -e 's/^deb /deb-src /p' /etc/apt/sources.list |
      $sudo tee /etc/apt/sources.list.d/qelt-deb-src.list >/dev/null
  fi
  sqlite_changed=1
fi
if [ "$sqlite_changed" -eq 1 ]; then
  $sudo apt-get update -q
fi
unset sqlite_changed
