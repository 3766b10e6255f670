// A primary and its streaming hot standby (tools/stages/06-standby.sh): the
// standby answers as the primary does, a URI with several hosts reaches
// whichever answers, a station fails over by connecting again, and an import
// on the primary reaches the standby whole.
#include <gtest/gtest.h>

#include <libpq-fe.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <future>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "CDataBase.h"
#include "CTable.h"
#include "Fixture.h"
#include "PgFixture.h"
#include "ToolRun.h"
#include "qelt.h"

using qelttest::env;
using qelttest::Frozen;
using qelttest::PgDatabase;
using qelttest::pgRows;
using qelttest::PgServer;
using qelttest::runTool;
using qelttest::ToolRun;
using Clock = std::chrono::steady_clock;

namespace {

// The longest a dead peer can hold a query with the library's connection
// defaults (db/PgConnect.cpp): tcp_user_timeout, 30 s, outlasts the
// keepalives' 10 s idle and 3 probes 5 s apart.
constexpr auto kDeadPeerBound = std::chrono::seconds(30);
// A host that refuses, or answers, does so at once on 127.0.0.1; the connect
// timeout (10 s a host) is for hosts that never answer.
constexpr auto kAnswerBound = std::chrono::seconds(5);
// How long the standby may take to replay what the primary wrote, and how
// often the test asks how far it is.
constexpr auto kReplayBound = std::chrono::seconds(30);
constexpr auto kReplayPoll = std::chrono::milliseconds(10);
// Faults the second catalogue adds to one ECU, and every how many of them a
// reader asks for, first and last included.
constexpr int kNewFaults = 20000;
constexpr int kProbeStep = 1000;
constexpr std::int32_t kEcu = 101;

template <class Duration>
double milliseconds(Duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// "host:port" of a server's URI, postgresql://user@host:port/database.
std::string hostPort(const std::string& uri) {
    const std::size_t at = uri.find('@') + 1;
    return uri.substr(at, uri.find('/', at) - at);
}

// "host:port" of a port of 127.0.0.1 that nothing listens on: one that the
// kernel gave out as free, and took back.
std::string closedHost() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(fd);
    return bound ? "127.0.0.1:" + std::to_string(ntohs(address.sin_port)) : "";
}

// The C interface's answer for these codes, one line a slot, or "false".
std::string answer(std::int32_t ecu, const std::vector<std::string>& codes) {
    std::vector<S_InfoDefaut> slots(codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        std::strncpy(slots[i].codeMethode, codes[i].c_str(), sizeof slots[i].codeMethode - 1);
    }
    if (!QELT_GetInfosDefauts(ecu, static_cast<short>(slots.size()), slots.data())) {
        return "false";
    }
    std::string text;
    for (const S_InfoDefaut& s : slots) {
        text += std::string(s.codeMethode) + '\t' + s.libelle + '\t' + std::to_string(s.statut) + '\t' +
                std::to_string(s.type) + '\n';
    }
    return text;
}

// A CSV file of faults new to ECU kEcu, and the codes a reader asks for:
// spread over the whole file, so that half an import would show.
std::vector<std::string> writeNewCatalogue(const std::string& path) {
    std::string csv = "ecu,method_code,raw_code,label,type,status,position,help\n";
    std::vector<std::string> probes;
    for (int n = 1; n <= kNewFaults; ++n) {
        const std::string code = "N" + std::to_string(n);
        csv += std::to_string(kEcu) + ',' + code + ",,New fault " + std::to_string(n) + ",1,2,,\n";
        if (n == 1 || n % kProbeStep == 0) {
            probes.push_back(code);
        }
    }
    qelttest::writeFile(path, csv);
    return probes;
}

// Which server a connection reached; Either where libpq picks one at random.
enum class Server { None, Primary, Standby, Either };

class StandbyTest : public ::testing::Test {
protected:
    void SetUp() override {
        qelttest::requireServers({"QELT_TEST_PRIMARY_URI", "QELT_TEST_STANDBY_URI"},
                                 {"QELT_TEST_PRIMARY_USER", "QELT_TEST_PRIMARY_PASSWORD", "QELT_TEST_PRIMARY_CTL"});
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(pgRows(standbyServer().uri, "SELECT pg_is_in_recovery()"),
                  std::vector<std::vector<std::string>>{{"t"}});
        m_db.emplace(primaryServer());
        ToolRun run = runTool({"init", m_db->uri()});
        ASSERT_EQ(run.status, 0) << run.err;
        run = runTool({"import", m_db->uri(), QELT_SAMPLE_CSV});
        ASSERT_EQ(run.status, 0) << run.err;
        m_db->exec("GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + env("QELT_TEST_PRIMARY_USER"));
        waitForReplay();
    }

    void TearDown() override { QELT_Disconnect(); }

    static PgServer primaryServer() { return {env("QELT_TEST_PRIMARY_URI")}; }
    static PgServer standbyServer() { return {env("QELT_TEST_STANDBY_URI")}; }
    static std::string primary() { return hostPort(primaryServer().uri); }
    static std::string standby() { return hostPort(standbyServer().uri); }

    // The test database on these hosts ("host:port,host:port"), as a station names it.
    std::string uri(const std::string& hosts, const std::string& parameters = "") const {
        return "postgresql://" + hosts + "/" + m_db->name() + (parameters.empty() ? "" : "?" + parameters);
    }
    static bool connect(const std::string& uri) {
        return QELT_Connect("", uri.c_str(), env("QELT_TEST_PRIMARY_USER").c_str(),
                            env("QELT_TEST_PRIMARY_PASSWORD").c_str());
    }

    // Waits until the standby has replayed all that the primary has written,
    // commits that the primary has not yet flushed (synchronous_commit off) included.
    void waitForReplay() const {
        const std::string written = pgRows(primaryServer().uri, "SELECT pg_current_wal_insert_lsn()")[0][0];
        const std::string sql = "SELECT pg_last_wal_replay_lsn() >= '" + written + "'";
        const Clock::time_point start = Clock::now();
        while (pgRows(standbyServer().uri, sql)[0][0] != "t") {
            ASSERT_LT(Clock::now() - start, kReplayBound) << "the standby did not replay " << written;
            std::this_thread::sleep_for(kReplayPoll);
        }
    }

    // Each ECU of the catalogue and its method codes, with a code it lacks.
    std::map<std::int32_t, std::vector<std::string>> codesByEcu() const {
        std::map<std::int32_t, std::vector<std::string>> codes;
        for (const auto& row : pgRows(m_db->uri(),
                                      "SELECT e.ECUID, f.FAUCODEMETHOD FROM I_ECUFAU e JOIN FAULT f USING (FAUID) "
                                      "WHERE f.FAUCODEMETHOD IS NOT NULL ORDER BY 1, 2")) {
            codes[std::stoi(row[0])].push_back(row[1]);
        }
        for (auto& [ecu, list] : codes) {
            list.emplace_back("NO_SUCH_CODE");
        }
        return codes;
    }

    std::optional<PgDatabase> m_db;
};

}  // namespace

// Every ECU asked for all its codes, through the C interface and through the
// tool (which also shows help texts and addresses): the same on both servers.
TEST_F(StandbyTest, StandbyAnswersAsThePrimary) {
    const std::map<std::int32_t, std::vector<std::string>> codes = codesByEcu();
    ASSERT_GE(codes.size(), 3u);
    std::map<std::string, std::string> answers;
    for (const PgServer& server : {primaryServer(), standbyServer()}) {
        std::string& text = answers[server.uri];
        ASSERT_TRUE(connect(uri(hostPort(server.uri))));
        for (const auto& [ecu, list] : codes) {
            text += answer(ecu, list);
            std::vector<std::string> args = {
                "lookup",    "--db",  qelttest::pgUri(server, m_db->name()), "--ecu", std::to_string(ecu),
                "--classes", "--json"};
            args.insert(args.end(), list.begin(), list.end());
            const ToolRun run = runTool(args);
            EXPECT_EQ(run.status, 0) << run.err;
            text += run.out;
        }
        EXPECT_TRUE(QELT_Disconnect());
        EXPECT_EQ(text.find("false\n"), std::string::npos) << "every lookup ran";
    }
    EXPECT_NE(answers[primaryServer().uri].find("Mass air flow sensor circuit fault"), std::string::npos);
    EXPECT_EQ(answers[standbyServer().uri], answers[primaryServer().uri]);
}

// libpq tries the hosts in turn and keeps the first that answers and fits
// target_session_attrs; the layer's settings do not change which one fits.
TEST_F(StandbyTest, UriWithSeveralHostsReachesWhicheverAnswers) {
    const std::string closed = closedHost();
    ASSERT_NE(closed, "");
    const struct Case {
        std::string hosts;
        std::string parameters;
        Server reaches;
    } cases[] = {
        {closed + "," + standby(), "", Server::Standby},
        {closed + "," + primary(), "", Server::Primary},
        {primary() + "," + standby(), "", Server::Primary},
        {standby() + "," + primary(), "", Server::Standby},
        {standby() + "," + primary(), "target_session_attrs=read-write", Server::Primary},
        {standby() + "," + primary(), "target_session_attrs=primary", Server::Primary},
        {primary() + "," + standby(), "target_session_attrs=read-only", Server::Standby},
        {primary() + "," + standby(), "target_session_attrs=standby", Server::Standby},
        {primary() + "," + standby(), "target_session_attrs=prefer-standby", Server::Standby},
        {closed + "," + primary(), "target_session_attrs=prefer-standby", Server::Primary},
        {standby(), "target_session_attrs=read-write", Server::None},
        {closed + "," + closed, "", Server::None},
        // Before libpq 16 the parameter is unknown, and no host is tried.
        {primary() + "," + standby(), "load_balance_hosts=random",
         PQlibVersion() >= 160000 ? Server::Either : Server::None},
    };
    ASSERT_TRUE(connect(uri(primary())));
    const std::string known = answer(kEcu, {"P0100"});
    ASSERT_NE(known.find("Mass air flow sensor circuit fault"), std::string::npos);
    EXPECT_TRUE(QELT_Disconnect());
    for (const Case& c : cases) {
        const std::string name = uri(c.hosts, c.parameters);
        SCOPED_TRACE(name);
        Clock::time_point start = Clock::now();
        CDataBase database(name.c_str(), "", "STANDARD");
        const bool connected =
            database.Connect(env("QELT_TEST_PRIMARY_USER").c_str(), env("QELT_TEST_PRIMARY_PASSWORD").c_str(), nullptr);
        EXPECT_LT(Clock::now() - start, kAnswerBound);
        ASSERT_EQ(connected, c.reaches != Server::None);
        if (c.reaches == Server::Primary || c.reaches == Server::Standby) {
            CTable table(database, "");
            ASSERT_TRUE(table.ExecQuery("SELECT pg_is_in_recovery() AS standby"));
            table.MoveFirst();
            char standby[2] = {};
            EXPECT_STREQ(table.GetStringValueAt(standby, 1, "standby"), c.reaches == Server::Standby ? "t" : "f");
        }
        EXPECT_TRUE(database.Disconnect());

        start = Clock::now();
        ASSERT_EQ(connect(name), connected);
        EXPECT_EQ(answer(kEcu, {"P0100"}), connected ? known : "false");
        EXPECT_TRUE(QELT_Disconnect());
        EXPECT_LT(Clock::now() - start, kAnswerBound);
    }
}

// The primary stops under an open connection: the next lookup is false at
// once (the server closes its connections as it stops; a host that vanishes
// unannounced takes up to kDeadPeerBound), and connecting again with the
// same URI reaches the standby, which answers as the primary did.
TEST_F(StandbyTest, StationFailsOverToTheStandbyByConnectingAgain) {
    const std::string both = uri(primary() + "," + standby());
    const std::vector<std::string> codes = codesByEcu()[kEcu];
    ASSERT_TRUE(connect(both));
    const std::string before = answer(kEcu, codes);
    ASSERT_NE(before, "false");

    qelttest::ServerControl server(env("QELT_TEST_PRIMARY_CTL"));
    server.stop();
    Clock::time_point start = Clock::now();
    EXPECT_EQ(answer(kEcu, codes), "false");
    const double failedAfter = milliseconds(Clock::now() - start);
    EXPECT_LT(failedAfter, milliseconds(kDeadPeerBound));
    EXPECT_TRUE(QELT_Disconnect());
    start = Clock::now();
    ASSERT_TRUE(connect(both));
    EXPECT_EQ(answer(kEcu, codes), before);
    const double answeredAfter = milliseconds(Clock::now() - start);
    EXPECT_LT(answeredAfter, milliseconds(kAnswerBound));
    std::cout << "failover: lookup false after " << failedAfter << " ms, connect to the standby and lookup "
              << answeredAfter << " ms\n";
    RecordProperty("lookup_false_ms", std::to_string(failedAfter));
    RecordProperty("standby_answer_ms", std::to_string(answeredAfter));
    EXPECT_TRUE(QELT_Disconnect());

    // With the primary back, the same URI reaches it again.
    server.start();
    ASSERT_TRUE(connect(both));
    EXPECT_EQ(answer(kEcu, codes), before);
    EXPECT_TRUE(QELT_Disconnect());
}

// The import is one transaction, and the standby replays its commit at once:
// a reader on the standby sees the old catalogue, then the new one, never
// part of the new faults. Every lookup answers meanwhile.
TEST_F(StandbyTest, ImportReachesTheStandbyWhole) {
    qelttest::TempDir dir;
    const std::string csv = dir.file("new.csv");
    std::vector<std::string> codes = writeNewCatalogue(csv);
    const std::vector<std::string> old = codesByEcu()[kEcu];
    codes.insert(codes.end(), old.begin(), old.end());

    ASSERT_TRUE(connect(uri(standby())));
    const std::string before = answer(kEcu, codes);
    ASSERT_NE(before, "false");
    std::future<ToolRun> import = std::async(std::launch::async, [&] { return runTool({"import", m_db->uri(), csv}); });
    // Read on until the new catalogue shows, so that the replay of the commit is watched too.
    std::map<std::string, int> seen;
    std::optional<Clock::time_point> imported;
    std::string reading = before;
    while (!imported || (reading == before && Clock::now() - *imported < kReplayBound)) {
        if (!imported && import.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
            imported = Clock::now();
        }
        reading = answer(kEcu, codes);
        ++seen[reading];
    }
    const double shownAfter = milliseconds(Clock::now() - *imported);
    const ToolRun run = import.get();
    ASSERT_EQ(run.status, 0) << run.err;
    waitForReplay();
    const std::string last = answer(kEcu, codes);
    EXPECT_TRUE(QELT_Disconnect());

    ASSERT_TRUE(connect(uri(primary())));
    const std::string after = answer(kEcu, codes);
    EXPECT_TRUE(QELT_Disconnect());
    ASSERT_NE(after, before);
    EXPECT_NE(after.find("New fault " + std::to_string(kNewFaults)), std::string::npos);
    EXPECT_EQ(last, after) << "the standby shows the new catalogue once it has replayed the import";
    std::cout << "during the import and its replay the standby answered " << seen[before]
              << " lookups with the old catalogue, then " << seen[after] << " with the new one, " << shownAfter
              << " ms after the import ended\n";
    seen.erase(before);
    seen.erase(after);
    for (const auto& [text, count] : seen) {
        ADD_FAILURE() << count << " lookups on the standby saw neither catalogue:\n" << text.substr(0, 2000);
    }
}

// Imports go to the primary: the standby refuses them, whole, and the tool
// says so, naming every host of the URI it was given.
TEST_F(StandbyTest, ImportsReachOnlyThePrimary) {
    qelttest::TempDir dir;
    const std::string csv = dir.file("one.csv");
    qelttest::writeFile(csv, "ecu,method_code,raw_code,label,type,status,position,help\n7,X1,,one,1,1,,\n");
    const std::string both = standby() + "," + primary();
    const std::string shownBoth = "postgresql://postgres@" + both + "/" + m_db->name();
    const struct Case {
        std::string uri;
        int status;
        std::string says;
    } cases[] = {
        {qelttest::pgUri(standbyServer(), m_db->name()), 1, "during recovery"},
        {shownBoth, 1, "cannot write " + shownBoth + ": cannot execute LOCK TABLE during recovery"},
        {shownBoth + "?target_session_attrs=read-write", 0, "1 faults imported into " + shownBoth},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        const ToolRun run = runTool({"import", c.uri, csv});
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE((run.status == 0 ? run.out : run.err).find(c.says), std::string::npos) << run.out << run.err;
    }
    EXPECT_EQ(pgRows(m_db->uri(), "SELECT COUNT(*) FROM FAULT WHERE FAUCODEMETHOD = 'X1'"),
              std::vector<std::vector<std::string>>{{"1"}});
}

// The parent of a process, from /proc.
pid_t parentOf(pid_t pid) {
    std::istringstream stat(qelttest::readFile("/proc/" + std::to_string(pid) + "/stat"));
    std::string skip;
    pid_t parent = 0;
    // pid (name) state ppid: the server's process names hold no spaces.
    stat >> skip >> skip >> skip >> parent;
    return parent;
}

// A primary whose processes stop while its host still acknowledges every
// packet (a stopped process, a storage stall) is silent, not gone, and the
// kernel's timeouts never fire. A lookup waits for it at most the
// connection's tcp_user_timeout, and the connection stays failed; connecting
// again costs connect_timeout on the silent primary (libpq's least, 2 s),
// then reaches the standby.
TEST_F(StandbyTest, FrozenPrimaryFailsTheLookupAfterItsSilenceLimit) {
    constexpr int kSilenceMs = 2000;
    constexpr int kConnectSeconds = 2;
    const std::string both =
        uri(primary() + "," + standby(),
            "tcp_user_timeout=" + std::to_string(kSilenceMs) + "&connect_timeout=" + std::to_string(kConnectSeconds));
    const std::vector<std::string> codes = codesByEcu()[kEcu];
    ASSERT_TRUE(connect(both));
    const std::string expected = answer(kEcu, codes);
    ASSERT_NE(expected, "false");
    const auto backends =
        pgRows(primaryServer().uri, "SELECT pid FROM pg_stat_activity WHERE datname = '" + m_db->name() +
                                        "' AND usename = '" + env("QELT_TEST_PRIMARY_USER") + "'");
    ASSERT_EQ(backends.size(), 1u);
    const pid_t backend = std::stoi(backends[0][0]);
    const pid_t postmaster = parentOf(backend);
    ASSERT_GT(postmaster, 1);

    Frozen frozen({postmaster, backend});
    Clock::time_point start = Clock::now();
    std::future<std::string> lookup = std::async(std::launch::async, [&] { return answer(kEcu, codes); });
    const bool ended =
        lookup.wait_for(std::chrono::milliseconds(kSilenceMs) + kAnswerBound) == std::future_status::ready;
    if (!ended) {
        frozen.thaw();  // lets the lookup end
    }
    const double failedAfter = milliseconds(Clock::now() - start);
    ASSERT_TRUE(ended) << "the lookup still waited after " << failedAfter << " ms";
    EXPECT_EQ(lookup.get(), "false");
    EXPECT_GE(failedAfter, kSilenceMs);
    start = Clock::now();
    EXPECT_EQ(answer(kEcu, codes), "false") << "a connection given up on stays failed";
    EXPECT_LT(Clock::now() - start, kAnswerBound);

    EXPECT_TRUE(QELT_Disconnect());
    start = Clock::now();
    ASSERT_TRUE(connect(both));
    EXPECT_EQ(answer(kEcu, codes), expected);
    const double answeredAfter = milliseconds(Clock::now() - start);
    EXPECT_GE(answeredAfter, kConnectSeconds * 1000.0);
    EXPECT_LT(answeredAfter, milliseconds(std::chrono::seconds(kConnectSeconds) + kAnswerBound));
    std::cout << "frozen primary: lookup false after " << failedAfter << " ms, the standby answered " << answeredAfter
              << " ms after connecting again\n";
}
