#include "CDataBase.h"

#include <cstring>
#include <new>

#include "Backend.h"

void* CDataBase::operator new(std::size_t size) { return ::operator new(size); }

void CDataBase::operator delete(void* object) noexcept { ::operator delete(object); }

CDataBase::CDataBase(const char* name, const char* /*reserved*/, const char* mode)
    : m_backend(qeltdb::makeBackend(name)), m_modeOk(mode != nullptr && std::strcmp(mode, "STANDARD") == 0) {}

CDataBase::~CDataBase() = default;

bool CDataBase::Connect(const char* user, const char* password, const char* /*reserved*/) {
    if (!m_modeOk) {
        return false;
    }
    return m_backend->connect(user != nullptr ? user : "", password != nullptr ? password : "");
}

bool CDataBase::Disconnect() { return m_backend->disconnect(); }
