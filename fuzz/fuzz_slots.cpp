// The C boundary with arbitrary slot bytes, ECU ids and counts. Input: one
// flag byte (bit 0: pass a null array), the ECU id (4 bytes), the count
// (2 bytes), then the bytes of the slots, zero-padded.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FaultModel.h"
#include "qelt.h"

namespace {

constexpr int kMaxSlots = 16;
// The sum of 1 flag byte, 4 id bytes and 2 count bytes, so the reads at offsets 1 and 5 below stay
// inside any input that passes the size test.
constexpr std::size_t kHeader = 7;

// A field filled to its last byte has no terminator; strnlen then stops at size, so the text is
// the whole field and nothing after it is read.
std::string textOf(const char* field, std::size_t size) { return std::string(field, strnlen(field, size)); }

// The bytes the slots must hold after a true result.
std::vector<S_InfoDefaut> expectedSlots(const S_InfoDefaut* before, int count,
                                        const std::vector<qeltfuzz::Record>& records) {
    // Starting from a copy of the input makes codeMethode and pCode expected unchanged.
    std::vector<S_InfoDefaut> out(before, before + count);
    for (int i = 0; i < count; ++i) {
        S_InfoDefaut& slot = out[static_cast<std::size_t>(i)];
        const qeltfuzz::Record& r = records[static_cast<std::size_t>(i)];
        slot.statut = static_cast<int16_t>(r.statut);
        slot.type = static_cast<int16_t>(r.type);
        // Clearing the whole field first means that bytes of an older, longer label are expected
        // to be gone. The copy stops one byte short of the field, so the last byte stays a
        // terminator even when the label is cut.
        std::memset(slot.libelle, 0, sizeof slot.libelle);
        std::memcpy(slot.libelle, r.libelle.data(), std::min(r.libelle.size(), sizeof slot.libelle - 1));
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < kHeader) {
        return 0;
    }
    const bool nullArray = (data[0] & 1) != 0;
    int32_t ecuId = 0;
    int16_t rawCount = 0;
    std::memcpy(&ecuId, data + 1, sizeof ecuId);
    std::memcpy(&rawCount, data + 5, sizeof rawCount);
    // The array must hold count slots; a positive count is folded to a few.
    const short count = rawCount > 0 ? static_cast<short>(1 + (rawCount - 1) % kMaxSlots) : rawCount;
    // A count of 16 stays 16 and 17 folds to 1, while zero and negative counts pass through as
    // they are. Those still get one slot, so that there is memory to check for stray writes.
    const int held = count > 0 ? count : 1;

    // Exactly held slots on the heap, so a read or write past them is caught.
    const std::size_t bytes = static_cast<std::size_t>(held) * sizeof(S_InfoDefaut);
    std::unique_ptr<S_InfoDefaut[]> slots(new S_InfoDefaut[static_cast<std::size_t>(held)]);
    std::memset(slots.get(), 0, bytes);
    // Input shorter than the slots leaves their tail zero, and input beyond them is ignored.
    std::memcpy(slots.get(), data + kHeader, std::min(size - kHeader, bytes));
    const std::vector<S_InfoDefaut> before(slots.get(), slots.get() + held);

    const bool result = QELT_GetInfosDefauts(ecuId, count, nullArray ? nullptr : slots.get());
    const bool untouched = std::memcmp(before.data(), slots.get(), bytes) == 0;

    if (ecuId < 0 || count <= 0 || nullArray) {
        if (result || !untouched) {
            qeltfuzz::fail("refused arguments must give false and leave the slots alone", 0);
        }
        return 0;
    }
    // The records come from the copy taken before the call, since a true result may have rewritten
    // the labels in slots.
    std::vector<qeltfuzz::Record> records(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const S_InfoDefaut& slot = before[static_cast<std::size_t>(i)];
        qeltfuzz::Record& r = records[static_cast<std::size_t>(i)];
        r.method = textOf(slot.codeMethode, sizeof slot.codeMethode);
        r.libelle = textOf(slot.libelle, sizeof slot.libelle);
        r.statut = slot.statut;
        r.type = slot.type;
    }
    // This must run before expectedSlots, which builds from the records as this call leaves them.
    if (result != qeltfuzz::expectedLookup(ecuId, records)) {
        qeltfuzz::fail("wrong result", 0);
    }
    if (!result) {
        if (!untouched) {
            qeltfuzz::fail("false must leave the slots alone", 0);
        }
        return 0;
    }
    const std::vector<S_InfoDefaut> expected = expectedSlots(before.data(), count, records);
    for (int i = 0; i < count; ++i) {
        const S_InfoDefaut& got = slots[static_cast<std::size_t>(i)];
        const S_InfoDefaut& want = expected[static_cast<std::size_t>(i)];
        if (std::memcmp(got.codeMethode, want.codeMethode, sizeof got.codeMethode) != 0 ||
            std::memcmp(got.pCode, want.pCode, sizeof got.pCode) != 0) {
            qeltfuzz::fail("codes written", static_cast<std::size_t>(i));
        }
        // The full field is compared, not just its text, so leftovers behind the terminator count
        // as a mismatch.
        if (std::memcmp(got.libelle, want.libelle, sizeof got.libelle) != 0) {
            qeltfuzz::fail("libelle", static_cast<std::size_t>(i));
        }
        if (got.statut != want.statut || got.type != want.type) {
            qeltfuzz::fail("statut or type", static_cast<std::size_t>(i));
        }
    }
    return 0;
}
