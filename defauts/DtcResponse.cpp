/*
 * Decodes the raw bytes of a UDS ReadDTCInformation response or an OBD mode 03, 07 or 0A response
 * into DTCs, each with its raw hex code and display text. The UDS path looks up the sub-function's
 * layout, which gives the header length and record size, and cuts the rest into equal records. The
 * OBD path must first decide whether a count byte stands before the DTC pairs. Both finish their
 * checks before storing a DTC, so a response that does not fit gives a fault text, not a partial
 * list.
 */
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "DtcCode.h"

namespace qeltdtc {

namespace {

constexpr unsigned kUdsDtcBits = kUdsDtcBytes * CHAR_BIT;
constexpr unsigned kObdDtcBits = kObdDtcBytes * CHAR_BIT;
constexpr std::uint8_t kUdsPositiveResponse = 0x59;
// The positive responses to modes 03, 07 and 0A: stored, pending and permanent DTCs.
constexpr std::uint8_t kObdResponses[] = {0x43, 0x47, 0x4A};

std::string hexByte(unsigned value) { return rawCode(value, CHAR_BIT); }

// Bytes and positions as messages give them: the first byte is byte 1.
std::string byteNumber(std::size_t index) { return std::to_string(index + 1); }

// What a ReadDTCInformation sub-function puts before its records, and how
// each record holds its DTC and status byte.
struct UdsLayout {
    // Bytes before the first record, the service id and sub-function included.
    std::size_t header;
    // Words for endsEarly only. They name the header bytes after the service id and sub-function,
    // so header is their number plus two.
    const char* headerParts;
    std::uint8_t subFunction;
    // A severity byte before the DTC in each record.
    bool severityFirst;
};

constexpr UdsLayout kUdsLayouts[] = {
    {3, "an availability mask", 0x02, false},
    {3, "an availability mask", 0x0A, false},
    {3, "an availability mask", 0x0F, false},
    {3, "an availability mask", 0x13, false},
    {3, "an availability mask", 0x15, false},
    {4, "a memory selection and an availability mask", 0x17, false},
    {6, "a functional group, a status and a severity availability mask and a DTC format", 0x42, true},
};
// Message text, kept by hand: a row added to kUdsLayouts needs its number here too.
constexpr char kUdsSubFunctions[] = "02, 0A, 0F, 13, 15, 17 or 42";

const UdsLayout* udsLayout(std::uint8_t subFunction) {
    for (const UdsLayout& layout : kUdsLayouts) {
        if (layout.subFunction == subFunction) {
            return &layout;
        }
    }
    return nullptr;
}

bool isObdResponse(std::uint8_t mode) {
    for (const std::uint8_t response : kObdResponses) {
        if (mode == response) {
            return true;
        }
    }
    return false;
}

std::string endsEarly(std::size_t length, const UdsLayout& layout) {
    // The length is also the number of the last byte present, as messages count from 1.
    return "ends after byte " + std::to_string(length) + ": a response has a sub-function and " + layout.headerParts +
           " first";
}

DecodedResponse fault(std::string text) {
    DecodedResponse decoded;
    decoded.fault = std::move(text);
    return decoded;
}

// Reads two bytes, high one first: 01 43 becomes "0143" and "P0143". OBD pairs carry no status
// byte, hence false and 0.
ResponseDtc obdDtc(const std::uint8_t* at) {
    const auto dtc = static_cast<std::uint16_t>(at[0] << CHAR_BIT | at[1]);
    return {rawCode(dtc, kObdDtcBits), obdDisplay(dtc), false, 0};
}

bool allZero(const std::uint8_t* from, const std::uint8_t* to) {
    for (; from != to; ++from) {
        if (*from != 0) {
            return false;
        }
    }
    return true;
}

// Whether the bytes after the mode, rest of them, read as a count byte, the
// DTCs it counts, none 0000, and zero padding.
bool readsAsCount(const std::uint8_t* rest, std::size_t size) {
    // The caller makes sure that size is not 0. After the mode, 02 01 43 01 96 00 reads as a count
    // of 2: four DTC bytes fit in the remaining five, neither pair is 0000, and the last byte is
    // zero. Read as pairs, the same bytes would give 0201, 4301 and 9600.
    const std::size_t dtcBytes = std::size_t{rest[0]} * kObdDtcBytes;
    if (dtcBytes > size - 1) {
        return false;
    }
    // A 0000 among the counted pairs means that the first byte is not taken as a count.
    for (std::size_t at = 1; at < 1 + dtcBytes; at += kObdDtcBytes) {
        if (rest[at] == 0 && rest[at + 1] == 0) {
            return false;
        }
    }
    return allZero(rest + 1 + dtcBytes, rest + size);
}

}  // namespace

DecodedResponse decodeUdsResponse(const std::uint8_t* bytes, std::size_t length) {
    if (length == 0) {
        return fault("no bytes");
    }
    if (bytes[0] != kUdsPositiveResponse) {
        return fault("byte 1 is " + hexByte(bytes[0]) + ", not " + hexByte(kUdsPositiveResponse) +
                     " (a positive ReadDTCInformation response)");
    }
    // Byte 2 must exist before it is read. The layout is not known yet, so the message borrows the
    // first row's words.
    if (length == 1) {
        return fault(endsEarly(length, kUdsLayouts[0]));
    }
    const UdsLayout* layout = udsLayout(bytes[1]);
    if (layout == nullptr) {
        return fault("byte 2, sub-function " + hexByte(bytes[1]) + ", is not " + kUdsSubFunctions);
    }
    // This also keeps the subtraction of header below from wrapping around.
    if (length < layout->header) {
        return fault(endsEarly(length, *layout));
    }
    // A severity byte moves the DTC by one and makes the record five bytes instead of four.
    const std::size_t dtcAt = layout->severityFirst ? 1 : 0;
    const std::size_t recordSize = dtcAt + kUdsDtcBytes + 1;
    // With 9 bytes, a header of 3 and records of 4, two bytes are left over: the message says that
    // the record at byte 8 is cut, with 2 of its 4 bytes.
    const std::size_t cut = (length - layout->header) % recordSize;
    if (cut != 0) {
        return fault("the record at byte " + byteNumber(length - cut) + " is cut: " + std::to_string(cut) + " of its " +
                     std::to_string(recordSize) + " bytes (" + (layout->severityFirst ? "severity, " : "") +
                     "3 DTC bytes, status)");
    }
    DecodedResponse decoded;
    decoded.dtcs.reserve((length - layout->header) / recordSize);
    // A response that ends with its header has no records and gives an empty list without a fault.
    for (std::size_t at = layout->header; at < length; at += recordSize) {
        // Points past any severity byte, which is not kept. From 0A 7D 11 2F come the DTC 0x0A7D11
        // and the status 0x2F.
        const std::uint8_t* record = bytes + at + dtcAt;
        const std::uint32_t dtc =
            std::uint32_t{record[0]} << (2 * CHAR_BIT) | std::uint32_t{record[1]} << CHAR_BIT | record[2];
        decoded.dtcs.push_back({rawCode(dtc, kUdsDtcBits), udsDisplay(dtc), true, record[kUdsDtcBytes]});
    }
    return decoded;
}

DecodedResponse decodeObdResponse(const std::uint8_t* bytes, std::size_t length) {
    if (length == 0) {
        return fault("no bytes");
    }
    if (!isObdResponse(bytes[0])) {
        return fault("byte 1 is " + hexByte(bytes[0]) + ", not 43, 47 or 4A (a mode 03, 07 or 0A response)");
    }
    const std::uint8_t* rest = bytes + 1;
    const std::size_t size = length - 1;
    DecodedResponse decoded;
    // DTCs are pairs: an odd number of bytes after the mode holds a count byte.
    if (size % kObdDtcBytes == 0 && (size == 0 || !readsAsCount(rest, size))) {
        // Without a count byte, 0000 pairs are skipped wherever they stand, and a lone mode byte
        // gives an empty list.
        for (std::size_t at = 0; at < size; at += kObdDtcBytes) {
            if (rest[at] != 0 || rest[at + 1] != 0) {
                decoded.dtcs.push_back(obdDtc(rest + at));
            }
        }
        return decoded;
    }
    // An even size gets here only through readsAsCount, which has already checked the room and the
    // padding, so the two faults below can arise only for an odd size.
    const std::size_t count = rest[0];
    const std::size_t room = (size - 1) / kObdDtcBytes;
    if (count > room) {
        return fault("byte 2 counts " + std::to_string(count) + " DTCs, but " + std::to_string(room) + " are there");
    }
    const std::size_t end = 1 + count * kObdDtcBytes;
    for (std::size_t at = end; at < size; ++at) {
        if (rest[at] != 0) {
            // rest starts one byte into the response, so at + 1 is the index in bytes. In 43 01 01
            // 43 05 00, at is 3 for the 05, which is reported as byte 5.
            return fault("byte 2 counts " + std::to_string(count) + " DTCs, but byte " + byteNumber(at + 1) +
                         " after them is " + hexByte(rest[at]) + ", not 00 padding");
        }
    }
    // Takes exactly the counted pairs; the zero padding from end on is left out.
    for (std::size_t at = 1; at < end; at += kObdDtcBytes) {
        decoded.dtcs.push_back(obdDtc(rest + at));
    }
    return decoded;
}

}  // namespace qeltdtc
