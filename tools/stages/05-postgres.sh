# A throwaway PostgreSQL server for the PostgreSQL tests of both builds: a
# fresh cluster in a temporary folder, listening on 127.0.0.1 only, stopped
# and removed when the run ends. The server refuses to run as root, so under
# root it runs as the system user "postgres".
pg_bin=$(pg_config --bindir 2>/dev/null || true)
if [ ! -x "$pg_bin/initdb" ] || [ ! -x "$pg_bin/pg_ctl" ]; then
  echo "PostgreSQL server not installed (tools/install-deps installs it): the PostgreSQL tests skip, or fail under CI"
  return 0
fi

pg_dir=$(mktemp -d "${TMPDIR:-/tmp}/qelt-pg-XXXXXX")
on_exit "rm -rf '$pg_dir'"
pg_as=()
if [ "$(id -u)" -eq 0 ]; then
  id postgres >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin postgres
  chown postgres "$pg_dir"
  # From /, since "postgres" may not enter the folder this runs from (/root, say).
  pg_as=(runuser -u postgres -- env -C /)
fi

# A test role that logs in with a password made for this run only; the
# superuser logs in without one, from 127.0.0.1 only.
pg_user=qelt_reader
pg_password=$(head -c 18 /dev/urandom | od -An -tx1 | tr -d ' \n')
"${pg_as[@]}" "$pg_bin/initdb" -D "$pg_dir/data" -U postgres -E UTF8 --locale=C --no-sync \
  --auth=reject >"$pg_dir/initdb.log" || { cat "$pg_dir/initdb.log"; return 1; }
printf 'host all %s 127.0.0.1/32 scram-sha-256\nhost all postgres 127.0.0.1/32 trust\n' "$pg_user" \
  >"$pg_dir/data/pg_hba.conf"
# Room for the fleet test's 128 stations at once beside the other tests' sessions.
printf '%s\n' "listen_addresses = '127.0.0.1'" "unix_socket_directories = ''" "max_connections = 200" \
  "fsync = off" "synchronous_commit = off" "full_page_writes = off" >>"$pg_dir/data/postgresql.conf"

# Stops and starts the server, for the tests that break its connections.
cat >"$pg_dir/pgctl" <<EOF
#!/bin/sh
case "\$1" in
  start) exec ${pg_as[*]} "$pg_bin/pg_ctl" -D "$pg_dir/data" -l "$pg_dir/server.log" -w -t 30 start >/dev/null ;;
  stop) exec ${pg_as[*]} "$pg_bin/pg_ctl" -D "$pg_dir/data" -m fast -w -t 30 stop >/dev/null ;;
  *) echo "usage: \$0 start|stop" >&2; exit 2 ;;
esac
EOF
chmod 755 "$pg_dir/pgctl"

# A random free port: one taken meanwhile fails the start, and another is tried.
pg_port=""
for _ in 1 2 3 4 5; do
  port=$((20000 + RANDOM % 40000))
  echo "port = $port" >>"$pg_dir/data/postgresql.conf"
  if "$pg_dir/pgctl" start; then
    pg_port=$port
    break
  fi
done
if [ -z "$pg_port" ]; then
  cat "$pg_dir/server.log"
  return 1
fi
on_exit "'$pg_dir/pgctl' stop"

# The password goes through standard input, never a command line.
"$pg_bin/psql" -X -q -v ON_ERROR_STOP=1 "postgresql://postgres@127.0.0.1:$pg_port/postgres" <<EOF
CREATE ROLE $pg_user LOGIN PASSWORD '$pg_password';
EOF

export QELT_TEST_PG_URI="postgresql://postgres@127.0.0.1:$pg_port/postgres"
export QELT_TEST_PG_USER=$pg_user
export QELT_TEST_PG_PASSWORD=$pg_password
export QELT_TEST_PG_CTL="$pg_dir/pgctl"
export QELT_TEST_PG_RAN="$pg_dir/ran"
echo "PostgreSQL $("$pg_bin/postgres" --version | awk '{print $3}') on 127.0.0.1:$pg_port"

# Each PostgreSQL test that reached the server wrote one line: its program and name.
pg_report() {
  echo "== PostgreSQL tests that ran, per test program:"
  if [ -s "$QELT_TEST_PG_RAN" ]; then
    awk '{print $1}' "$QELT_TEST_PG_RAN" | sort | uniq -c
  else
    echo "   none"
  fi
}
on_exit pg_report
