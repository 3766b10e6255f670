// Injection oracle: arbitrary code bytes through InfosDefauts against a
// database of codes that break naive quoting. Input: one byte that picks the
// ECU, then one record per NUL-separated chunk: a flag byte (bit 0: the code
// is a method code, bit 1: a raw ECU code, neither: a method code; bit 2:
// the label is already set; bit 3: the status is; bit 4: the type is), then
// the code.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FaultModel.h"
#include "InfosDefauts.h"
#include "UnDefaut.h"

namespace {

constexpr std::size_t kMaxRecords = 32;

qeltfuzz::Record recordOf(const std::string& chunk) {
    qeltfuzz::Record r;
    if (chunk.empty()) {
        return r;
    }
    const auto flags = static_cast<unsigned char>(chunk[0]);
    const std::string code = chunk.substr(1);
    if ((flags & 1) != 0 || (flags & 2) == 0) {
        r.method = code;
    }
    if ((flags & 2) != 0) {
        r.raw = code;
    }
    if ((flags & 4) != 0) {
        r.libelle = "preset";
    }
    r.statut = (flags & 8) != 0 ? 7 : 0;
    r.type = (flags & 16) != 0 ? -1 : 0;
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const long ecuId = qeltfuzz::kEcus[data[0] % 5];
    std::vector<qeltfuzz::Record> records;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::size_t start = 0;
    while (start <= rest.size() && records.size() < kMaxRecords) {
        std::size_t end = rest.find('\0', start);
        if (end == std::string::npos) {
            end = rest.size();
        }
        records.push_back(recordOf(rest.substr(start, end - start)));
        start = end + 1;
    }

    std::vector<UnDefaut> defauts;
    for (const qeltfuzz::Record& r : records) {
        UnDefaut d;
        d.SetCodeMethode(r.method);
        d.SetPCodeBrut(r.raw);
        d.SetPCode("p");
        d.SetLibelle(r.libelle);
        d.SetStatut(static_cast<UnDefaut::E_StatutDefaut>(r.statut));
        d.SetType(static_cast<UnDefaut::E_TypeDefaut>(r.type));
        defauts.push_back(d);
    }
    InfosDefauts infos;
    const bool result = infos.GetInfosDefauts(ecuId, defauts);
    if (result != qeltfuzz::expectedLookup(ecuId, records)) {
        qeltfuzz::fail("wrong result", 0);
    }
    if (defauts.size() != records.size()) {
        qeltfuzz::fail("records added or removed", defauts.size());
    }
    for (std::size_t i = 0; i < records.size(); ++i) {
        const UnDefaut& got = defauts[i];
        const qeltfuzz::Record& want = records[i];
        if (got.GetCodeMethode() != want.method || got.GetPCodeBrut() != want.raw || got.GetPCode() != "p") {
            qeltfuzz::fail("codes written", i);
        }
        if (got.GetLibelle() != want.libelle || got.GetHelpText() != want.help ||
            got.GetCodeAdresse() != want.adresse) {
            qeltfuzz::fail("filled by a row of another code", i);
        }
        if (got.GetStatut() != want.statut || got.GetType() != want.type) {
            qeltfuzz::fail("statut or type", i);
        }
    }
    return 0;
}
