#include "CDataBase.h"

#include <cstring>
#include <new>

#include "Backend.h"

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
    if (!m_modeOk || !m_backend) {
        return false;
    }
    try {
        return m_backend->connect(user != nullptr ? user : "", password != nullptr ? password : "");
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
