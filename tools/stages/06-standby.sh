# A primary and a streaming hot standby made from it with pg_basebackup -R,
# for the failover tests (see tools/pg-cluster.sh): the standby replays the
# primary's databases and roles, and serves reads only.
source "$root/tools/pg-cluster.sh"
if ! pg_installed initdb pg_ctl pg_basebackup; then
  echo "PostgreSQL server not installed (tools/install-deps installs it): the standby tests skip, or fail under CI"
  return 0
fi

standby_user=qelt_reader
standby_password=$(pg_new_password)
pg_new_folder primary_dir
pg_init "$primary_dir" "host all $standby_user 127.0.0.1/32 scram-sha-256" \
  "host replication postgres 127.0.0.1/32 trust" || return 1
pg_start "$primary_dir" primary_port || return 1
# The password goes through standard input, never a command line.
"$pg_bin/psql" -X -q -v ON_ERROR_STOP=1 "$(pg_superuser_uri "$primary_port")" <<EOF
CREATE ROLE $standby_user LOGIN PASSWORD '$standby_password';
EOF

# A replication slot keeps on the primary the WAL that a standby which fell
# behind still needs; a fast checkpoint starts the copy at once.
pg_new_folder standby_dir
"${pg_as[@]}" "$pg_bin/pg_basebackup" -d "$(pg_superuser_uri "$primary_port")" -D "$standby_dir/data" \
  -R -C -S qelt_standby -X stream -c fast --no-sync >"$standby_dir/basebackup.log" 2>&1 ||
  { cat "$standby_dir/basebackup.log"; return 1; }
pg_start "$standby_dir" standby_port || return 1
if [ "$("$pg_bin/psql" -X -At -c 'SELECT pg_is_in_recovery()' "$(pg_superuser_uri "$standby_port")")" != t ]; then
  echo "the server on 127.0.0.1:$standby_port is not a standby"
  return 1
fi

export QELT_TEST_PRIMARY_URI=$(pg_superuser_uri "$primary_port")
export QELT_TEST_STANDBY_URI=$(pg_superuser_uri "$standby_port")
export QELT_TEST_PRIMARY_USER=$standby_user
export QELT_TEST_PRIMARY_PASSWORD=$standby_password
export QELT_TEST_PRIMARY_CTL="$primary_dir/pgctl"
echo "PostgreSQL primary on 127.0.0.1:$primary_port, streaming standby on 127.0.0.1:$standby_port"
