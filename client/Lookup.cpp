#include "Lookup.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "Failure.h"
#include "InfosDefauts.h"
#include "Integer.h"
#include "Report.h"
#include "UnDefaut.h"
#include "qelt.h"

namespace qeltcli {

namespace {

// Codes per library call: keeps each SQL text short and the C count within a short.
constexpr std::size_t kBatch = 1000;

// A lookup that returned false, in the library's words when it gave any.
[[noreturn]] void lookupFailed() {
    const std::string reason = QELT_LastError();
    throw Failure(kExitFailed, reason.empty() ? "the lookup query failed" : reason);
}

template <std::size_t N>
std::string textOf(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

void lookUpSlots(long ecuId, const std::vector<std::string>& codes, std::vector<LookupResult>& results) {
    std::vector<S_InfoDefaut> slots(codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        // A code of exactly 256 bytes fills the field without a NUL, which the library accepts.
        std::memcpy(slots[i].codeMethode, codes[i].data(), std::min(codes[i].size(), sizeof slots[i].codeMethode));
    }
    // std::vector<bool> holds no bool array.
    const std::unique_ptr<bool[]> found(new bool[codes.size()]());
    if (!qeltlookup::getInfosDefauts(static_cast<int32_t>(ecuId), static_cast<short>(slots.size()), slots.data(),
                                     found.get())) {
        lookupFailed();
    }
    for (std::size_t i = 0; i < codes.size(); ++i) {
        LookupResult result;
        result.code = codes[i];
        result.found = found[i];
        result.label = textOf(slots[i].libelle);
        result.status = slots[i].statut;
        result.type = slots[i].type;
        results.push_back(result);
    }
}

void lookUpRecords(Interface via, long ecuId, const std::vector<std::string>& codes,
                   std::vector<LookupResult>& results) {
    std::vector<UnDefaut> defauts(codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        if (via == Interface::Raw) {
            defauts[i].SetPCodeBrut(codes[i]);
        } else {
            defauts[i].SetCodeMethode(codes[i]);
        }
    }
    std::vector<bool> found;
    if (!qeltlookup::getInfosDefauts(ecuId, defauts, found)) {
        lookupFailed();
    }
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const UnDefaut& defaut = defauts[i];
        LookupResult result;
        result.code = codes[i];
        result.found = found[i];
        result.label = defaut.GetLibelle();
        result.status = defaut.GetStatut();
        result.type = defaut.GetType();
        result.help = defaut.GetHelpText();
        // Only the method-code pass reads the address code.
        if (via == Interface::Classes) {
            result.address = defaut.GetCodeAdresse();
        }
        results.push_back(result);
    }
}

}  // namespace

std::size_t longestCode(Interface via) {
    return via == Interface::Raw ? qeltlookup::kLongestRawCode : qeltlookup::kLongestMethodCode;
}

std::string tooLongToMatch(Interface via) {
    const char* kind = via == Interface::Raw ? "raw code (--raw)" : "method code";
    return "longer than " + std::to_string(longestCode(via)) + " bytes, the longest " + kind + " a lookup can match";
}

void checkCodes(Interface via, const std::vector<std::string>& codes) {
    for (const std::string& code : codes) {
        if (code.empty()) {
            throw Failure(kExitUsage, "a fault code is empty");
        }
        // Escaped here, as a message is read up to its first NUL.
        const std::string named = "fault code \"" + printable(shortened(code)) + "\" ";
        if (code.size() > longestCode(via)) {
            throw Failure(kExitUsage, named + "is " + tooLongToMatch(via));
        }
        // The library reads a code up to its first NUL: the rest would go unseen.
        if (code.find('\0') != std::string::npos) {
            throw Failure(kExitUsage, named + "holds a NUL byte, which no code holds");
        }
    }
}

long ecuIdFrom(const std::string& where, const std::string& text) {
    const std::optional<long> ecu = parseInteger(text, 0, kMaxEcuId);
    if (!ecu) {
        throw Failure(kExitUsage, where + " " + text + " is not an ECU id (an integer from 0 to " +
                                      std::to_string(kMaxEcuId) + ")");
    }
    return *ecu;
}

std::vector<LookupResult> lookUp(Interface via, long ecuId, const std::vector<std::string>& codes) {
    // Each distinct code is asked once: the library fills one record per
    // database row, so a second copy of a code would stay empty.
    std::vector<std::string> distinct;
    std::unordered_map<std::string, std::size_t> index;
    for (const std::string& code : codes) {
        if (index.emplace(code, distinct.size()).second) {
            distinct.push_back(code);
        }
    }
    std::vector<LookupResult> answers;
    answers.reserve(distinct.size());
    for (std::size_t start = 0; start < distinct.size(); start += kBatch) {
        const std::size_t end = std::min(distinct.size(), start + kBatch);
        const std::vector<std::string> batch(distinct.begin() + static_cast<std::ptrdiff_t>(start),
                                             distinct.begin() + static_cast<std::ptrdiff_t>(end));
        if (via == Interface::CApi) {
            lookUpSlots(ecuId, batch, answers);
        } else {
            lookUpRecords(via, ecuId, batch, answers);
        }
    }
    std::vector<LookupResult> results;
    results.reserve(codes.size());
    for (const std::string& code : codes) {
        results.push_back(answers[index.at(code)]);
    }
    return results;
}

}  // namespace qeltcli
