#ifndef QELTDB_THREADMESSAGE_H
#define QELTDB_THREADMESSAGE_H

#include <cstddef>
#include <cstring>
#include <string>

namespace qeltdb {

// A message kept per thread, for the "why did the last call fail" functions.
// It has no destructor and allocates nothing: a host may call the library
// from its own static destructors or atexit handlers, after the thread's
// C++ objects are gone, and a failure must be recordable without memory.
class ThreadMessage {
public:
    // Room for a path, a server's message and the words around them.
    static constexpr std::size_t kCapacity = 4096;

    // Keeps text, cut before the character that would not fit.
    void set(const std::string& text) noexcept {
        std::size_t size = text.size() < kCapacity ? text.size() : kCapacity - 1;
        if (size < text.size()) {
            // Back to the first byte of a UTF-8 character.
            while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0U) == 0x80U) {
                --size;
            }
        }
        std::memcpy(m_text, text.data(), size);
        m_text[size] = '\0';
    }
    void clear() noexcept { m_text[0] = '\0'; }
    const char* c_str() const noexcept { return m_text; }

private:
    char m_text[kCapacity] = {};
};

}  // namespace qeltdb

#endif
