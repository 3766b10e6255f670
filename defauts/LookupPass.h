#ifndef QELT_LOOKUPPASS_H
#define QELT_LOOKUPPASS_H

#include <string>

#include "InfosDefauts.h"
#include "UnDefaut.h"

// What belongs to each lookup pass, and the columns and widths every pass
// reads. The query, the row reader and the index all take them from here.
namespace qeltdefauts {

// The fault columns the query selects and the row reader reads back by name.
inline constexpr const char* kLabelColumn = "FAULIB";
inline constexpr const char* kTypeColumn = "FAUTYPE";
inline constexpr const char* kStatusColumn = "FAUSTAT";
inline constexpr const char* kAddressColumn = "FAUPOS";
inline constexpr const char* kHelpColumn = "FAUHELP";

// Bytes a read may write into a label, a help text or an address. Their
// buffers hold one byte more, which stays NUL.
inline constexpr unsigned int kLabelWidth = 256;
inline constexpr unsigned int kHelpWidth = 256;
inline constexpr unsigned int kAddressWidth = 66;

struct Pass {
    InfosDefauts::E_TypeCodeDefaut type;
    // The FAULT column matched against the records' codes.
    const char* codeColumn;
    // Bytes of the buffer the row's code is read into.
    unsigned int codeWidth;
    // The record's code for this pass.
    const std::string (UnDefaut::*code)() const;
    // Whether FAUPOS fills CodeAdresse.
    bool readsAddress;
};

// A code's buffer is one byte wider than the longest code, room for its NUL.
inline constexpr Pass kEcuPass{InfosDefauts::CODE_ECU, "FAUCODEECU", qeltlookup::kLongestRawCode + 1,
                               &UnDefaut::GetPCodeBrut, false};
inline constexpr Pass kMethodePass{InfosDefauts::CODE_METHODE, "FAUCODEMETHOD", qeltlookup::kLongestMethodCode + 1,
                                   &UnDefaut::GetCodeMethode, true};

// The widest code any pass reads: the row reader's buffers are sized by it.
inline constexpr unsigned int kWidestCode =
    kEcuPass.codeWidth > kMethodePass.codeWidth ? kEcuPass.codeWidth : kMethodePass.codeWidth;

// CODE_ECU is the raw-code pass; any other value is taken as the method-code pass.
inline const Pass& passFor(InfosDefauts::E_TypeCodeDefaut type) {
    return type == InfosDefauts::CODE_ECU ? kEcuPass : kMethodePass;
}

}  // namespace qeltdefauts

#endif
