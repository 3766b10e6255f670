#ifndef QELTIMPORT_FAULTSOURCE_H
#define QELTIMPORT_FAULTSOURCE_H

#include <cstddef>
#include <string>

#include "FaultRow.h"

namespace qeltcli {

// The fields of a fault row, in the order a CSV file's columns are listed.
enum class FaultField : std::size_t { Ecu, MethodCode, RawCode, Label, Type, Status, Position, Help, Count };

// Where the rows of an import come from: a CSV file, an ODX document, a PDX
// archive. A source only reads, and names the place of what it gives; the
// rules that every row meets belong to the pipeline (ImportPipeline.h).
class FaultSource {
public:
    FaultSource() = default;
    virtual ~FaultSource() = default;
    FaultSource(const FaultSource&) = delete;
    FaultSource& operator=(const FaultSource&) = delete;

    // The next row; false at the end. A Failure names what cannot be read, and where.
    virtual bool next(FaultRow& row) = 0;

    // The input as messages name it: the path given.
    virtual const std::string& name() const = 0;
    // A number that names the row last given, even once later rows are read.
    virtual long mark() const = 0;
    // That row's place within the input: "line 4"; "line 9, layer Engine, DTC Misfire".
    virtual std::string placeOf(long mark) const = 0;
    // The place of one field of the row last given, and the input's name for
    // the field: "line 4, column 2" and "method_code".
    virtual std::string fieldPlace(FaultField field) const = 0;
    virtual std::string fieldName(FaultField field) const = 0;
    // The share of the input read so far, from 0 to 1; negative when unknown (a pipe).
    virtual double shareRead() const = 0;

    // "faults.csv: line 4", for messages about the row last given.
    std::string place() const { return name() + ": " + placeOf(mark()); }
};

}  // namespace qeltcli

#endif
