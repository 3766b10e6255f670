// What a database name names, the same for the layer and the tool.
#include <gtest/gtest.h>

#include <string>

#include "DatabaseName.h"

TEST(DatabaseNames, ServerSchemesInAnyCaseNameAServerAndReachLibpqInLowerCase) {
    struct Case {
        const char* name;
        bool server;
        const char* uri;
    } cases[] = {
        {"postgresql://reader@host/faults", true, "postgresql://reader@host/faults"},
        {"PostgreSQL://Reader@Host/Faults", true, "postgresql://Reader@Host/Faults"},
        {"POSTGRES://h/db", true, "postgres://h/db"},
        {"postgres://", true, "postgres://"},
        {" postgresql://h/db", false, " postgresql://h/db"},
        {"postgresql:/h/db", false, "postgresql:/h/db"},
        {"pgsql://h/db", false, "pgsql://h/db"},
        {"host=h dbname=db", false, "host=h dbname=db"},
        {"POSTGRESQL", false, "POSTGRESQL"},
        {"faults.db", false, "faults.db"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qeltdb::isServerName(c.name), c.server) << c.name;
        EXPECT_EQ(qeltdb::serverUri(c.name), c.uri) << c.name;
    }
}
