// A PostgreSQL connect to a host that accepts the connection and then says
// nothing ends after the connect timeout instead of hanging.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "CDataBase.h"
#include "SilentPort.h"

using qelttest::SilentPort;

TEST(PgConnectTimeout, SilentServerEndsTheConnectInTime) {
    SilentPort silent;
    const std::string uri = "postgresql://user@127.0.0.1:" + std::to_string(silent.port()) + "/faults";
    struct Case {
        std::string uri;
        const char* environment;  // PGCONNECT_TIMEOUT, or null for none
        double seconds;
    } cases[] = {
        {uri, nullptr, 10},
        {uri + "?connect_timeout=2", nullptr, 2},
        {uri, "3", 3},
    };
    for (const Case& c : cases) {
        if (c.environment != nullptr) {
            ::setenv("PGCONNECT_TIMEOUT", c.environment, 1);
        } else {
            ::unsetenv("PGCONNECT_TIMEOUT");
        }
        CDataBase db(c.uri.c_str(), "", "STANDARD");
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(db.Connect("", "", nullptr)) << c.uri;
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_GE(took, c.seconds - 0.5) << c.uri;
        EXPECT_LT(took, c.seconds + 2) << c.uri;
        // libpq's word on it, for a caller to show without connecting again.
        EXPECT_NE(qeltdb::lastConnectFailure().find("timeout expired"), std::string::npos)
            << qeltdb::lastConnectFailure();
    }
    ::unsetenv("PGCONNECT_TIMEOUT");
}
