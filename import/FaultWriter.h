#ifndef QELTCLI_FAULTWRITER_H
#define QELTCLI_FAULTWRITER_H

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "FaultRow.h"

namespace qeltcli {

// What init and import need of a database engine, one implementation per
// engine. Faults added between begin and commit form one transaction; a
// writer destroyed before commit rolls it back, leaving nothing written.
class FaultWriter {
public:
    FaultWriter() = default;
    virtual ~FaultWriter() = default;
    FaultWriter(const FaultWriter&) = delete;
    FaultWriter& operator=(const FaultWriter&) = delete;

    // A Failure names a database that cannot be written, or that another import holds.
    virtual void begin() = 0;
    // Stores the fault as a new FAULT row and links it to its ECU.
    virtual void add(const FaultRow& row) = 0;
    // Links the ECU to the fault added as number fault, counted from 0.
    virtual void link(long ecu, std::size_t fault) = 0;
    // The content of the fault added as number fault, as stored (an absent
    // text empty, the ECU 0); nothing while the writer cannot read it, for
    // a failure that it tells at the commit.
    virtual std::optional<FaultRow> stored(std::size_t fault) = 0;
    // The ECU and codes (the other fields left empty) of each link added
    // whose ECU had a fault with the same method code and raw code (an empty
    // code and NULL alike) before begin. One query for all of them.
    virtual std::vector<FaultRow> alreadyStored() = 0;
    // Folds each fault added that equals one stored before begin into that
    // one, then makes the transaction durable.
    virtual void commit() = 0;
    // What the commit could not do as it should, one sentence each, for the user.
    virtual std::vector<std::string> warnings() const { return {}; }
};

}  // namespace qeltcli

#endif
