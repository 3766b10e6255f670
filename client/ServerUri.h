#ifndef QELTCLI_SERVERURI_H
#define QELTCLI_SERVERURI_H

#include <string>

namespace qeltcli {

// A PostgreSQL connection URI as libpq reads it, for messages that must never
// show a password.
class ServerUri {
public:
    // A Failure when libpq cannot read the URI, or when an unencoded @ or /
    // would make it end the password early and take the rest for the host;
    // the message quotes none of the URI, since any part may be the password.
    explicit ServerUri(const std::string& uri);

    // The URI without its password and parameters: postgresql://user@host:port/database.
    const std::string& shown() const { return m_shown; }

private:
    std::string m_shown;
};

}  // namespace qeltcli

#endif
