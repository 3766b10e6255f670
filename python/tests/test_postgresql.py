"""The module on the PostgreSQL test server: the sample catalogue imported by
the tool into a database of the test's own, read by the password role."""

import itertools
import os
import shutil
import subprocess
from pathlib import Path
from urllib.parse import quote, urlsplit, urlunsplit

import pytest

import qelt
from conftest import ROOT, SAMPLE_DB, fields, native_env, pg_env, tool, tool_error

from test_host import fork_and_look_up
from test_lookup import SAMPLE_CODES, SAMPLE_RAW_CODES

_numbers = itertools.count(1)


def with_path(uri, database, netloc=None):
    parts = urlsplit(uri)
    return urlunsplit((parts.scheme, netloc or parts.netloc, "/" + database, parts.query, ""))


def reader_uri(admin, database, password=None):
    """The database's URI for the test role, with its password in it when given."""
    host = urlsplit(admin).netloc.rsplit("@", 1)[-1]
    account = pg_env("QELT_TEST_PG_USER") + (":" + quote(password, safe="") if password else "")
    return with_path(admin, database, f"{account}@{host}")


def psql(admin, sql):
    found = subprocess.run(["pg_config", "--bindir"], capture_output=True, text=True, env=native_env(), check=True)
    binary = Path(found.stdout.strip())
    command = str(binary / "psql") if (binary / "psql").exists() else shutil.which("psql")
    subprocess.run([command, "-X", "-q", "-v", "ON_ERROR_STOP=1", admin, "-c", sql], env=native_env(), check=True)


@pytest.fixture
def pg_database(pg_server):
    """A new database on the server; with_faults() fills it from the sample CSV."""
    name = f"qelt_py_{os.getpid()}_{next(_numbers)}"
    psql(pg_server, f"CREATE DATABASE {name}")
    admin = with_path(pg_server, name)

    def with_faults():
        for command in (["init", admin], ["import", admin, str(ROOT / "examples" / "faults.csv")]):
            status, _, err = tool(*command)
            assert status == 0, err
        psql(admin, f"GRANT SELECT ON FAULT, I_ECUFAU TO {pg_env('QELT_TEST_PG_USER')}")

    yield name, admin, with_faults
    psql(pg_server, f"DROP DATABASE {name} WITH (FORCE)")


def test_the_server_answers_as_the_sample_file(pg_server, pg_database):
    name, _, with_faults = pg_database
    with_faults()
    with qelt.connect(SAMPLE_DB) as sample:
        expected = [fields(r) for r in sample.lookup(101, SAMPLE_CODES)]
        expected_raw = [fields(r) for r in sample.lookup(101, SAMPLE_RAW_CODES, raw=True)]
    password = pg_env("QELT_TEST_PG_PASSWORD")
    by_argument = (reader_uri(pg_server, name), pg_env("QELT_TEST_PG_USER"), password)
    in_the_uri = (reader_uri(pg_server, name, password), None, None)
    for uri, user, secret in (by_argument, in_the_uri):
        with qelt.connect(uri, user=user, password=secret) as conn:
            assert [fields(r) for r in conn.lookup(101, SAMPLE_CODES)] == expected
            assert [fields(r) for r in conn.lookup(101, SAMPLE_RAW_CODES, raw=True)] == expected_raw
            assert password not in repr(conn) + conn.database


def test_a_wrong_password_raises_the_servers_reason_without_it(pg_server, pg_database):
    name, _, with_faults = pg_database
    with_faults()
    uri = reader_uri(pg_server, name)
    wrong = "Wr0ng-" + pg_env("QELT_TEST_PG_PASSWORD")
    with pytest.raises(qelt.CannotConnect) as raised:
        qelt.connect(uri, user=pg_env("QELT_TEST_PG_USER"), password=wrong)
    assert "password authentication failed" in str(raised.value)
    assert wrong not in str(raised.value) + repr(raised.value)
    os.environ["QELT_PASSWORD"] = wrong
    try:
        expected = tool_error("lookup", "--db", uri, "--user", pg_env("QELT_TEST_PG_USER"), "--ecu", "1", "P0100")
    finally:
        del os.environ["QELT_PASSWORD"]
    assert str(raised.value) == expected


def test_connect_and_lookups_hold_one_connection(pg_server, pg_database):
    """For a role that may hold one connection: the table check at connect and a
    code with an empty label, told from an unknown one, need no other."""
    name, _, with_faults = pg_database
    with_faults()
    role = pg_env("QELT_TEST_PG_USER")
    psql(pg_server, f"ALTER ROLE {role} CONNECTION LIMIT 1")
    try:
        with qelt.connect(reader_uri(pg_server, name), user=role, password=pg_env("QELT_TEST_PG_PASSWORD")) as conn:
            known, unknown = conn.lookup(102, ["P0199", "NO-SUCH-CODE"])
            raw_known, raw_unknown = conn.lookup(102, ["0199", "NO-SUCH-CODE"], raw=True)
    finally:
        psql(pg_server, f"ALTER ROLE {role} CONNECTION LIMIT -1")
    assert (known.found, known.label, unknown.found) == (True, "", False)
    assert (raw_known.found, raw_known.label, raw_unknown.found) == (True, "", False)


def test_a_database_without_fault_tables_is_no_fault_database(pg_server, pg_database):
    name, admin, _ = pg_database
    with pytest.raises(qelt.NotAFaultDatabase) as raised:
        qelt.connect(admin)
    assert str(raised.value) == tool_error("lookup", "--db", admin, "--ecu", "1", "P0100")
    assert name in str(raised.value)


def test_a_code_the_server_refuses_leaves_the_connection_usable(pg_server, pg_database):
    name, _, with_faults = pg_database
    with_faults()
    uri = reader_uri(pg_server, name)
    with qelt.connect(uri, user=pg_env("QELT_TEST_PG_USER"), password=pg_env("QELT_TEST_PG_PASSWORD")) as conn:
        with pytest.raises(qelt.BadArgument, match=r'fault code "P\\xe9" is not UTF-8 text'):
            conn.lookup(101, [b"P\xe9"])
        assert conn.lookup(101, ["P0171"])[0].found


def test_a_restarted_server_fails_the_lookup_until_a_new_connect(pg_server, pg_database):
    name, _, with_faults = pg_database
    with_faults()
    uri = reader_uri(pg_server, name)
    account = {"user": pg_env("QELT_TEST_PG_USER"), "password": pg_env("QELT_TEST_PG_PASSWORD")}
    control = pg_env("QELT_TEST_PG_CTL")
    with qelt.connect(uri, **account) as conn:
        subprocess.run([control, "stop"], env=native_env(), check=True)
        subprocess.run([control, "start"], env=native_env(), check=True)
        with pytest.raises(qelt.Error, match=r"^the query on postgresql://\S+ failed: "):
            conn.lookup(101, ["P0171"])
    with qelt.connect(uri, **account) as conn:
        assert conn.lookup(101, ["P0171"])[0].found


def test_a_forked_child_raises_on_the_parents_connection_and_connects_its_own(pg_server, pg_database):
    name, _, with_faults = pg_database
    with_faults()
    fork_and_look_up(reader_uri(pg_server, name), pg_env("QELT_TEST_PG_USER"), pg_env("QELT_TEST_PG_PASSWORD"))
