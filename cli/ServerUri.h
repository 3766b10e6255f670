#ifndef QELTCLI_SERVERURI_H
#define QELTCLI_SERVERURI_H

#include <string>

namespace qeltcli {

// A PostgreSQL connection URI as libpq reads it, for messages that must never
// show a password.
class ServerUri {
public:
    // A Failure when libpq cannot read the URI; the message quotes none of it,
    // since any part may be the password.
    explicit ServerUri(const std::string& uri);

    // The URI without its password and parameters: postgresql://user@host:port/database.
    const std::string& shown() const { return m_shown; }
    // text with the URI's password and the given one replaced by "***".
    std::string scrubbed(std::string text, const std::string& password) const;

private:
    std::string m_shown;
    std::string m_password;
};

}  // namespace qeltcli

#endif
