# Throwaway PostgreSQL clusters for the test stages, sourced (not run) by
# tools/stages/05-postgres.sh and 06-standby.sh: each lives in a temporary
# folder, listens on 127.0.0.1 only, on a random free port, and is stopped
# and removed when the run ends. The server refuses to run as root, so under
# root it runs as the system user "postgres".
pg_bin=$(pg_config --bindir 2>/dev/null || true)
pg_as=()
if [ "$(id -u)" -eq 0 ]; then
  id postgres >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin postgres
  # From /, since "postgres" may not enter the folder this runs from (/root, say).
  pg_as=(runuser -u postgres -- env -C /)
fi

# pg_installed PROGRAM...: true when the server's programs of these names are there.
pg_installed() {
  local program
  for program in "$@"; do
    [ -x "$pg_bin/$program" ] || return 1
  done
}

# A password made for this run only.
pg_new_password() { head -c 18 /dev/urandom | od -An -tx1 | tr -d ' \n'; }

# pg_new_folder VAR: sets VAR to a new temporary folder that the server's
# user owns, removed when the run ends. (The local starts with _ so that it
# never hides the caller's VAR.)
pg_new_folder() {
  local _dir
  _dir=$(mktemp -d "${TMPDIR:-/tmp}/qelt-pg-XXXXXX")
  on_exit "rm -rf '$_dir'"
  [ ${#pg_as[@]} -eq 0 ] || chown postgres "$_dir"
  printf -v "$1" %s "$_dir"
}

# pg_init DIR HBA_LINE...: a new cluster in DIR/data. Only the given lines of
# pg_hba.conf let anyone in, and the superuser "postgres" from 127.0.0.1
# without a password.
pg_init() {
  local dir=$1
  shift
  "${pg_as[@]}" "$pg_bin/initdb" -D "$dir/data" -U postgres -E UTF8 --locale=C --no-sync \
    --auth=reject >"$dir/initdb.log" || { cat "$dir/initdb.log"; return 1; }
  printf '%s\n' "$@" "host all postgres 127.0.0.1/32 trust" >"$dir/data/pg_hba.conf"
  printf '%s\n' "listen_addresses = '127.0.0.1'" "unix_socket_directories = ''" \
    "fsync = off" "synchronous_commit = off" "full_page_writes = off" >>"$dir/data/postgresql.conf"
}

# pg_start DIR PORT_VAR: writes DIR/pgctl, which stops and starts the cluster
# in DIR/data (for the tests that break connections), starts it on a random
# free port, sets PORT_VAR to that port and registers the stop. (The locals
# start with _ so that they never hide the caller's VAR.)
pg_start() {
  local dir=$1 _port _
  cat >"$dir/pgctl" <<EOF
#!/bin/sh
# A test that froze the server (SIGSTOP) and died left it unable to stop:
# the server and its children run again first.
wake() {
  server=\$(head -n 1 "$dir/data/postmaster.pid" 2>/dev/null) || return 0
  kill -CONT "\$server" 2>/dev/null
  for stat in /proc/[0-9]*/stat; do
    read -r pid _ _ parent _ 2>/dev/null <"\$stat" && [ "\$parent" = "\$server" ] && kill -CONT "\$pid" 2>/dev/null
  done
  return 0
}
case "\$1" in
  start) exec ${pg_as[*]} "$pg_bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 start >/dev/null ;;
  stop) wake; exec ${pg_as[*]} "$pg_bin/pg_ctl" -D "$dir/data" -m fast -w -t 30 stop >/dev/null ;;
  *) echo "usage: \$0 start|stop" >&2; exit 2 ;;
esac
EOF
  chmod 755 "$dir/pgctl"
  # A port taken meanwhile fails the start, and another is tried.
  for _ in 1 2 3 4 5; do
    _port=$((20000 + RANDOM % 40000))
    echo "port = $_port" >>"$dir/data/postgresql.conf"
    if "$dir/pgctl" start; then
      on_exit "'$dir/pgctl' stop"
      printf -v "$2" %s "$_port"
      return 0
    fi
  done
  cat "$dir/server.log"
  return 1
}

# pg_superuser_uri PORT: the superuser's URI on that port, database "postgres".
pg_superuser_uri() { echo "postgresql://postgres@127.0.0.1:$1/postgres"; }
