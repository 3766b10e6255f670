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

TEST(DatabaseNames, ShownNamesHoldNoPassword) {
    struct Case {
        const char* name;
        const char* shown;
    } cases[] = {
        {"host=127.0.0.1 dbname=faults user=reader password=p@ss",
         "host=127.0.0.1 dbname=faults user=reader password=***"},
        {"PassWord = 'p@ss w\\'d' user=reader", "PassWord = *** user=reader"},
        {"password='unterminated", "password=***"},
        // A backslash escapes the next character, a blank or a quote, as libpq reads it.
        {"host=h password=ab\\ s3cret user=r", "host=h password=*** user=r"},
        {"password=ab\\\\ user=r", "password=*** user=r"},
        {"password=\\'ab\\ \\ cd\\' user=r", "password=*** user=r"},
        {"password='it\\'s s3cret' user=r", "password=*** user=r"},
        {"password='a\\\\' s3cret", "password=*** s3cret"},
        {"password=trailing\\", "password=***"},
        {"password=", "password="},
        {"PostgreSQL://reader:pw@host/db", "PostgreSQL://reader:***@host/db"},
        {" postgresql://reader:pw@host/db", " postgresql://reader:***@host/db"},
        {"postgresql:/reader:pw@host/db", "postgresql:/reader:***@host/db"},
        {"pgsql://reader:p@ss@host/db", "pgsql://reader:***@host/db"},
        {"x://reader:pa/ss@host/db", "x://reader:***@host/db"},
        {"x://h/db?user=reader&password=pw", "x://h/db?user=reader&password=***"},
        {"x://reader@host:5432/db", "x://reader@host:5432/db"},
        {"/data/faults.db", "/data/faults.db"},
        {"C:\\data\\passwords.db", "C:\\data\\passwords.db"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qeltdb::shownName(c.name), c.shown) << c.name;
    }
}

TEST(DatabaseNames, AnUnencodedAtOrSlashBeforeTheDatabaseCutsThePassword) {
    struct Case {
        const char* uri;
        bool cut;
    } cases[] = {
        {"postgresql://reader:p@ss@127.0.0.1:1/db", true},
        {"postgresql://reader:pa/ss@127.0.0.1:1/db", true},
        {"postgresql://reader@127.0.0.1:1/d@b", true},
        {"postgresql://reader:p%40ss@127.0.0.1:1/db", false},
        {"postgresql://reader@127.0.0.1:1/db?options=a@b", false},
        {"postgresql://127.0.0.1:1/db", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qeltdb::cutsItsPassword(c.uri), c.cut) << c.uri;
    }
}
