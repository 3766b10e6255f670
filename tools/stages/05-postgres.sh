# A throwaway PostgreSQL server for the PostgreSQL tests of both builds (see
# tools/pg-cluster.sh), with a test role that logs in with a password.
source "$root/tools/pg-cluster.sh"
if ! pg_installed initdb pg_ctl; then
  echo "PostgreSQL server not installed (tools/install-deps installs it): the PostgreSQL tests skip, or fail under CI"
  return 0
fi

pg_user=qelt_reader
pg_password=$(pg_new_password)
pg_new_folder pg_dir
pg_init "$pg_dir" "host all $pg_user 127.0.0.1/32 scram-sha-256" || return 1
# Room for the fleet test's 128 stations at once beside the other tests' sessions.
echo "max_connections = 200" >>"$pg_dir/data/postgresql.conf"
pg_start "$pg_dir" pg_port || return 1

# The password goes through standard input, never a command line.
"$pg_bin/psql" -X -q -v ON_ERROR_STOP=1 "$(pg_superuser_uri "$pg_port")" <<EOF
CREATE ROLE $pg_user LOGIN PASSWORD '$pg_password';
EOF

export QELT_TEST_PG_URI=$(pg_superuser_uri "$pg_port")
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
