#include "qelt.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "CDataBase.h"
#include "Connexion.h"
#include "DtcCode.h"
#include "InfosDefauts.h"
#include "LastError.h"
#include "UnDefaut.h"

static_assert(offsetof(S_InfoDefaut, codeMethode) == 0, "slot layout");
static_assert(offsetof(S_InfoDefaut, pCode) == 256, "slot layout");
static_assert(offsetof(S_InfoDefaut, libelle) == 512, "slot layout");
static_assert(offsetof(S_InfoDefaut, statut) == 1536, "slot layout");
static_assert(offsetof(S_InfoDefaut, type) == 1538, "slot layout");
#ifdef _WIN32
// The ECU identifier crosses the C boundary as int32_t and reaches the
// lookup as long: on Windows the two hold the same values.
static_assert(std::numeric_limits<long>::min() == INT32_MIN && std::numeric_limits<long>::max() == INT32_MAX,
              "long and int32_t agree");
#endif

namespace {

template <std::size_t N>
std::string textOf(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// Leaves field holding the text (at most its size less one), then zeros.
// Only bytes that differ are stored: most slots of a large array come back
// as they went in, and reading them costs half the memory traffic of writing.
template <std::size_t N>
void writeLabel(char (&field)[N], const std::string& text) {
    const std::size_t length = std::min(text.size(), N - 1);
    if (std::memcmp(field, text.data(), length) != 0) {
        std::memcpy(field, text.data(), length);
    }
    char* rest = field + length;
    const std::size_t restSize = N - length;
    if (rest[0] != '\0' || std::memcmp(rest, rest + 1, restSize - 1) != 0) {
        std::memset(rest, 0, restSize);
    }
}

// What a slot's pCode is to the lookup: the P-code alone, or also the raw
// ECU code that the raw-code pass looks up.
enum class SlotPCode { PCodeOnly, RawCode };

// The message for a refused argument that is a null pointer.
std::string nullArgument(const char* function, const char* argument) {
    return std::string(function) + ": " + argument + " is a null pointer";
}

// QELT_GetInfosDefauts (QELT_GetInfosDefautsEcu with RawCode), and with found
// not null, which slots got a row; function names the entry point in the
// messages for refused arguments.
bool fillSlots(const char* function, int32_t ecuId, short count, S_InfoDefaut* slots, bool* found, SlotPCode pCode) {
    if (ecuId < 0) {
        return qeltdefauts::failWith(std::string(function) + ": " + std::to_string(ecuId) +
                                     " is not an ECU id (an integer from 0 to " + std::to_string(INT32_MAX) + ")");
    }
    if (count <= 0) {
        return qeltdefauts::failWith(std::string(function) + ": a count of " + std::to_string(count) +
                                     " slots is not one from 1 to " + std::to_string(SHRT_MAX));
    }
    if (slots == nullptr) {
        return qeltdefauts::failWith(nullArgument(function, "slots"));
    }
    try {
        std::vector<UnDefaut> defauts;
        defauts.reserve(static_cast<std::size_t>(count));
        for (short i = 0; i < count; ++i) {
            const S_InfoDefaut& slot = slots[i];
            // Built in place: a record copied in costs six string copies.
            UnDefaut& defaut = defauts.emplace_back();
            defaut.SetCodeMethode(textOf(slot.codeMethode));
            defaut.SetLibelle(textOf(slot.libelle));
            defaut.SetPCode(textOf(slot.pCode));
            if (pCode == SlotPCode::RawCode) {
                defaut.SetPCodeBrut(defaut.GetPCode());
            }
            defaut.SetStatut(static_cast<UnDefaut::E_StatutDefaut>(slot.statut));
            defaut.SetType(static_cast<UnDefaut::E_TypeDefaut>(slot.type));
        }
        const long id = ecuId;
        std::vector<bool> rows;
        if (found != nullptr ? !qeltlookup::getInfosDefauts(id, defauts, rows)
                             : !InfosDefauts().GetInfosDefauts(id, defauts)) {
            return false;
        }
        // Everything that can fail happens before the first slot is written,
        // so the slots are either all written back or all untouched.
        std::vector<std::string> libelles;
        libelles.reserve(defauts.size());
        for (const UnDefaut& defaut : defauts) {
            libelles.push_back(defaut.GetLibelle());
        }
        for (short i = 0; i < count; ++i) {
            const UnDefaut& defaut = defauts[static_cast<std::size_t>(i)];
            S_InfoDefaut& slot = slots[i];
            slot.statut = static_cast<int16_t>(defaut.GetStatut());
            slot.type = static_cast<int16_t>(defaut.GetType());
            const std::string& libelle = libelles[static_cast<std::size_t>(i)];
            writeLabel(slot.libelle, libelle);
        }
        for (std::size_t i = 0; found != nullptr && i < rows.size(); ++i) {
            found[i] = rows[i];
        }
        return qeltdefauts::succeed();
    } catch (...) {
        return qeltdefauts::failWithCurrentException();
    }
}

// Copies text into a zeroed field; the decoders' codes always fit.
template <std::size_t N>
void writeCode(char (&field)[N], const std::string& text) {
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

// Why a decoder refuses its arguments, or empty. No bytes is the decoder's
// own fault, as for any other caller.
std::string argumentRefusal(const unsigned char* bytes, int length, const S_InfoDefaut* slots, short capacity) {
    if (length < 0 || capacity < 0) {
        return "a negative length or capacity";
    }
    if (bytes == nullptr && length > 0) {
        return "a null byte array";
    }
    if (slots == nullptr && capacity > 0) {
        return "a null slot array";
    }
    return {};
}

// Why a decoded response cannot go into the slots, or empty.
std::string responseRefusal(const qeltdtc::DecodedResponse& decoded, short capacity) {
    if (!decoded.fault.empty()) {
        return decoded.fault;
    }
    if (decoded.dtcs.size() > static_cast<std::size_t>(capacity)) {
        return "the response holds " + std::to_string(decoded.dtcs.size()) + " DTCs, the slots room for " +
               std::to_string(capacity);
    }
    return {};
}

// A decoder's C entry: every check before the first slot is written.
short decodeIntoSlots(const char* function, qeltdtc::DecodedResponse (*decode)(const std::uint8_t*, std::size_t),
                      const unsigned char* bytes, int length, S_InfoDefaut* slots, short capacity,
                      unsigned char* statuses) {
    constexpr short kMalformed = -1;
    try {
        std::string refusal = argumentRefusal(bytes, length, slots, capacity);
        qeltdtc::DecodedResponse decoded;
        if (refusal.empty()) {
            decoded = decode(bytes, static_cast<std::size_t>(length));
            refusal = responseRefusal(decoded, capacity);
        }
        if (!refusal.empty()) {
            qeltdefauts::failWith(std::string(function) + ": " + refusal);
            return kMalformed;
        }
        for (std::size_t i = 0; i < decoded.dtcs.size(); ++i) {
            const qeltdtc::ResponseDtc& dtc = decoded.dtcs[i];
            S_InfoDefaut& slot = slots[i];
            std::memset(&slot, 0, sizeof slot);
            writeCode(slot.pCode, dtc.rawCode);
            writeCode(slot.codeMethode, dtc.display);
            if (statuses != nullptr) {
                statuses[i] = dtc.status;
            }
        }
        qeltdefauts::succeed();
        return static_cast<short>(decoded.dtcs.size());
    } catch (...) {
        qeltdefauts::failWithCurrentException();
        return kMalformed;
    }
}

}  // namespace

// Every entry point catches all exceptions: none may unwind into a C caller.
// The connection's two entry points hold the connexion lock; a lookup holds
// it inside InfosDefauts::GetInfosDefauts, around its passes.

extern "C" QELT_API bool QELT_Connect(const char* dbFolder, const char* dbFile, const char* user,
                                      const char* password) {
    try {
        const std::lock_guard<std::mutex> lock(qeltdefauts::connexionLock());
        if (g_base != nullptr) {
            return qeltdefauts::succeed();
        }
        const char* const arguments[] = {dbFolder, dbFile, user, password};
        const char* const names[] = {"dbFolder", "dbFile", "user", "password"};
        for (std::size_t i = 0; i < std::size(arguments); ++i) {
            if (arguments[i] == nullptr) {
                return qeltdefauts::failWith(nullArgument("QELT_Connect", names[i]));
            }
        }
        const std::string name = std::string(dbFolder) + dbFile;
        // A constructor that throws gives the memory back through the class's own
        // delete; an allocation that fails gives no object.
        CDataBase* base = new CDataBase(name.c_str(), "", "STANDARD");
        if (base == nullptr) {
            return qeltdefauts::failWith(qeltdefauts::kOutOfMemory);
        }
        g_base = base;
        qeltdefauts::recordMaker();
        // An exception from here on leaves the object in place, as a false result does.
        return g_base->Connect(user, password, nullptr) ? qeltdefauts::succeed()
                                                        : qeltdefauts::failWith(qeltdb::lastFailure());
    } catch (...) {
        return qeltdefauts::failWithCurrentException();
    }
}

extern "C" QELT_API bool QELT_Disconnect(void) {
    try {
        const std::lock_guard<std::mutex> lock(qeltdefauts::connexionLock());
        if (g_base == nullptr) {
            return qeltdefauts::succeed();
        }
        if (qeltdefauts::inheritedConnexion()) {
            // A forked child's copy of the parent's connection: closing it would
            // end the parent's server session or drop its file locks. It is let
            // go untouched, never closed nor freed: a deliberate leak, once per fork.
            g_base = nullptr;
            return qeltdefauts::succeed();
        }
        bool result = false;
        try {
            result = g_base->Disconnect() ? qeltdefauts::succeed() : qeltdefauts::failWith(qeltdb::lastFailure());
        } catch (...) {
            result = qeltdefauts::failWithCurrentException();
        }
        delete g_base;
        g_base = nullptr;
        return result;
    } catch (...) {
        return qeltdefauts::failWithCurrentException();
    }
}

extern "C" QELT_API bool QELT_GetInfosDefauts(int32_t ecuId, short count, S_InfoDefaut* slots) {
    return fillSlots("QELT_GetInfosDefauts", ecuId, count, slots, nullptr, SlotPCode::PCodeOnly);
}

extern "C" QELT_API bool QELT_GetInfosDefautsEcu(int32_t ecuId, short count, S_InfoDefaut* slots) {
    return fillSlots("QELT_GetInfosDefautsEcu", ecuId, count, slots, nullptr, SlotPCode::RawCode);
}

extern "C" QELT_API short QELT_DecodeUdsResponse(const unsigned char* bytes, int length, S_InfoDefaut* slots,
                                                 short capacity, unsigned char* statuses) {
    return decodeIntoSlots("QELT_DecodeUdsResponse", qeltdtc::decodeUdsResponse, bytes, length, slots, capacity,
                           statuses);
}

extern "C" QELT_API short QELT_DecodeObdResponse(const unsigned char* bytes, int length, S_InfoDefaut* slots,
                                                 short capacity) {
    return decodeIntoSlots("QELT_DecodeObdResponse", qeltdtc::decodeObdResponse, bytes, length, slots, capacity,
                           nullptr);
}

extern "C" QELT_API const char* QELT_LastError(void) { return qeltdefauts::lastError(); }

bool qeltlookup::getInfosDefauts(int32_t ecuId, short count, S_InfoDefaut* slots, bool* found) {
    constexpr const char* kFunction = "qeltlookup::getInfosDefauts";
    if (found == nullptr) {
        return qeltdefauts::failWith(nullArgument(kFunction, "found"));
    }
    return fillSlots(kFunction, ecuId, count, slots, found, SlotPCode::PCodeOnly);
}
