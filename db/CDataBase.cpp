/*
 * Passes connects and disconnects to the Backend that the constructor picks from the name, and
 * turns exceptions into a false return. The reasons are kept per thread, not per object, so a
 * caller must read them on the thread that made the call, before its next call replaces them.
 */
#include "CDataBase.h"

#include <cstring>
#include <new>

#include "Backend.h"
#include "Failed.h"
#include "ThreadMessage.h"

namespace {

// Set by each Connect, read by lastConnectFailure.
thread_local qeltdb::ThreadMessage t_connectFailure;
// Set by each Connect, Disconnect and ExecQuery, read by lastFailure.
thread_local qeltdb::ThreadMessage t_failure;

}  // namespace

// Being noexcept, it may return null: a new expression then gives null without running the
// constructor.
void* CDataBase::operator new(std::size_t size) noexcept { return ::operator new(size, std::nothrow); }

void CDataBase::operator delete(void* object) noexcept { ::operator delete(object); }

// Nothing is thrown or reported from here: a wrong mode or a missing backend comes out as a
// failure of Connect.
CDataBase::CDataBase(const char* name, const char* /*reserved*/, const char* mode)
    : m_modeOk(mode != nullptr && std::strcmp(mode, "STANDARD") == 0) {
    try {
        m_backend = qeltdb::makeBackend(name);
    } catch (...) {
        m_backend.reset();
    }
}

CDataBase::~CDataBase() = default;

bool CDataBase::Connect(const char* user, const char* password, const char* /*reserved*/) {
    // Cleared before the early returns, so a refusal by the layer itself does not leave an older
    // engine message behind.
    t_connectFailure.clear();
    if (!m_modeOk) {
        return qeltdb::failed("the access mode is not STANDARD, the only one");
    }
    if (!m_backend) {
        return qeltdb::failed(qeltdb::kOutOfMemory);
    }
    try {
        const bool connected = m_backend->connect(user != nullptr ? user : "", password != nullptr ? password : "");
        if (!connected) {
            t_connectFailure.set(m_backend->connectFailure());
            return qeltdb::failed(m_backend->failure());
        }
        return qeltdb::succeeded();
    } catch (...) {
        return qeltdb::failed(qeltdb::kOutOfMemory);
    }
}

bool CDataBase::Disconnect() {
    if (!m_backend) {
        return qeltdb::succeeded();
    }
    try {
        return m_backend->disconnect() ? qeltdb::succeeded() : qeltdb::failed(m_backend->failure());
    } catch (...) {
        return qeltdb::failed(qeltdb::kOutOfMemory);
    }
}

std::string qeltdb::lastConnectFailure() { return t_connectFailure.c_str(); }

std::string qeltdb::lastFailure() { return t_failure.c_str(); }

bool qeltdb::failed(const std::string& message) noexcept {
    t_failure.set(message);
    return false;
}

bool qeltdb::succeeded() noexcept {
    t_failure.clear();
    return true;
}
