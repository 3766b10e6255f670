#include "CDataBase.h"

#include <cstring>
#include <new>

#include "Backend.h"

namespace {

// Set by each Connect, read by lastConnectFailure.
thread_local std::string t_connectFailure;

}  // namespace

void* CDataBase::operator new(std::size_t size) noexcept { return ::operator new(size, std::nothrow); }

void CDataBase::operator delete(void* object) noexcept { ::operator delete(object); }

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
    t_connectFailure.clear();
    if (!m_modeOk || !m_backend) {
        return false;
    }
    try {
        const bool connected = m_backend->connect(user != nullptr ? user : "", password != nullptr ? password : "");
        if (!connected) {
            t_connectFailure = m_backend->connectFailure();
        }
        return connected;
    } catch (...) {
        return false;
    }
}

bool CDataBase::Disconnect() {
    if (!m_backend) {
        return true;
    }
    try {
        return m_backend->disconnect();
    } catch (...) {
        return false;
    }
}

std::string qeltdb::lastConnectFailure() { return t_connectFailure; }
