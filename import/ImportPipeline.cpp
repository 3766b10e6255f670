/*
 * Runs an import as one loop: each row goes from the source through RowRules and then
 * SharedFaults, which is built on the writer, inside the transaction begin() opens. RowRules keeps
 * state for the whole run, the mark of each key's row and a count of odd levels, which the
 * duplicate check against the database and the final warning use after the loop. An exception
 * before commit() skips all later steps, so nothing is reported as imported.
 */
#include "ImportPipeline.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "Failure.h"
#include "Interruption.h"
#include "Lookup.h"
#include "Report.h"
#include "SharedFaults.h"
#include "UnDefaut.h"
#include "Utf8.h"

namespace qeltcli {

namespace {

// What makes two rows the same fault. No field holds a NUL byte.
std::string faultKey(const FaultRow& row) {
    // The separators keep neighbouring fields apart: without them ECU 1 with method code "23" and
    // ECU 12 with method code "3" would both give "123".
    std::string key = std::to_string(row.ecu);
    key += '\0';
    key += row.methodCode;
    key += '\0';
    key += row.rawCode;
    return key;
}

constexpr const char* kAllowHint = " (--allow-duplicates imports it all the same)";

// A type or status that lookups read as stored; any other reads as none (0).
bool isKnownType(long value) {
    return value == UnDefaut::TYPE_AUCUN || value == UnDefaut::TYPE_1 || value == UnDefaut::TYPE_2;
}
bool isKnownStatus(long value) {
    return value == UnDefaut::STATUT_AUCUN || value == UnDefaut::STATUT_1 || value == UnDefaut::STATUT_2;
}

class RowRules {
public:
    RowRules(const FaultSource& source, const ImportRules& rules) : m_source(source), m_rules(rules) {}

    // Call it while the row is the last one the source gave, since place(), fieldPlace() and
    // mark() speak of that one. The texts are checked first, so that the codes hold no NUL byte by
    // the time faultKey() joins them.
    void check(const FaultRow& row) {
        text(FaultField::MethodCode, row.methodCode);
        text(FaultField::RawCode, row.rawCode);
        text(FaultField::Label, row.label);
        text(FaultField::Position, row.position);
        text(FaultField::Help, row.help);
        if (row.methodCode.empty() && row.rawCode.empty()) {
            throw Failure(kExitFailed, m_source.place() + ": no " + m_source.fieldName(FaultField::MethodCode) +
                                           " and no " + m_source.fieldName(FaultField::RawCode) +
                                           ", so no lookup could find the fault");
        }
        code(FaultField::MethodCode, row.methodCode, longestCode(Interface::CApi));
        code(FaultField::RawCode, row.rawCode, longestCode(Interface::Raw));
        if (!isKnownType(row.type) || !isKnownStatus(row.status)) {
            // Only the first odd row is described, and at once, because the source can no longer
            // give its field's place after the next row is read. With type and status both odd,
            // the type is named.
            if (m_oddLevels++ == 0) {
                const FaultField field = isKnownType(row.type) ? FaultField::Status : FaultField::Type;
                m_firstOddLevel = at(field) + " " + std::to_string(field == FaultField::Type ? row.type : row.status);
            }
        }
        if (!m_rules.allowDuplicates) {
            // emplace leaves an existing entry alone, so on a duplicate first->second is still the
            // mark of the earlier row.
            const auto [first, isNew] = m_firstMarks.emplace(faultKey(row), m_source.mark());
            if (!isNew) {
                throw Failure(kExitFailed, m_source.place() + ": the same ECU, method code and raw code as " +
                                               m_source.placeOf(first->second) + kAllowHint);
            }
        }
    }

    // The rows the writer found in the database already: the first of them is named.
    void refuseAlreadyStored(const std::vector<FaultRow>& twins, const std::string& database) const {
        if (twins.empty()) {
            return;
        }
        // The twins may come in any order, so the smallest mark is sought. at() needs each twin's
        // key to have passed through check() with duplicates refused; with allowDuplicates the map
        // stays empty.
        long first = m_firstMarks.at(faultKey(twins.front()));
        for (const FaultRow& twin : twins) {
            first = std::min(first, m_firstMarks.at(faultKey(twin)));
        }
        throw Failure(kExitFailed, m_source.name() + ": " + m_source.placeOf(first) +
                                       ": the same ECU, method code and raw code as a fault already in " + database +
                                       kAllowHint);
    }

    void warn(std::ostream& warnings) const {
        if (m_oddLevels == 0) {
            return;
        }
        warnings << kWarningOpening << m_oddLevels << (m_oddLevels == 1 ? " fault has" : " faults have")
                 << " a type or status other than 1 and 2, the first at " << shownMessage(m_firstOddLevel)
                 << "; imported as given, lookups read such a type or status as 0 (none)\n";
    }

private:
    std::string at(FaultField field) const {
        return m_source.name() + ": " + m_source.fieldPlace(field) + ": " + m_source.fieldName(field);
    }

    void text(FaultField field, const std::string& value) const {
        // NUL is a valid character in UTF-8, so it needs a test of its own.
        if (value.find('\0') != std::string::npos) {
            throw Failure(kExitFailed, at(field) + " holds a NUL byte, which no text holds");
        }
        if (!isUtf8(value)) {
            throw Failure(kExitFailed, at(field) +
                                           " is not UTF-8 text; for a file in another encoding, name it with "
                                           "--encoding (for instance --encoding ISO-8859-1)");
        }
    }

    void code(FaultField field, const std::string& value, std::size_t limit) const {
        // The limit counts bytes, not characters: an "é" takes two in UTF-8.
        if (value.size() > limit) {
            throw Failure(kExitFailed, at(field) + " \"" + printable(shortened(value)) + "\" is " +
                                           std::to_string(value.size()) + " bytes long, longer than the " +
                                           std::to_string(limit) + " bytes a lookup matches");
        }
    }

    // Both are held by reference and must outlive this object.
    const FaultSource& m_source;
    const ImportRules& m_rules;
    // The mark of the row of each ECU and codes.
    std::unordered_map<std::string, long> m_firstMarks;
    // Counts rows, not fields: a row whose type and status are both odd adds one.
    long m_oddLevels = 0;
    std::string m_firstOddLevel;
};

}  // namespace

long importFaults(FaultSource& source, FaultWriter& writer, const std::string& database, const ImportRules& rules,
                  Progress& progress, std::ostream& warnings) {
    // A signal that came before the start ends the import without opening a transaction.
    throwIfInterrupted();
    RowRules rowRules(source, rules);
    SharedFaults faults(writer, rules.allowDuplicates);
    writer.begin();
    long count = 0;
    FaultRow row;
    // Any Failure from here on leaves the transaction to the writer's rollback.
    while (source.next(row)) {
        throwIfInterrupted();
        rowRules.check(row);
        // A Failure from storing the row does not know its place, so it is added here and the exit
        // status kept. check() stays outside the try because its messages already name the place.
        try {
            faults.add(row);
        } catch (const Failure& e) {
            throw Failure(e.status(), source.place() + ": " + e.what());
        }
        ++count;
        progress.update(count, source);
    }
    progress.finish(count, source);
    // Asked once after the loop, as one query answers for all rows, and before the commit, so that
    // a refusal still rolls everything back.
    if (!rules.allowDuplicates) {
        rowRules.refuseAlreadyStored(writer.alreadyStored(), database);
    }
    // Catches a signal that came during the last read or the query above. This is the last check:
    // once commit() has begun, a signal no longer stops the import.
    throwIfInterrupted();
    writer.commit();
    progress.end();
    // Printed only after the commit, since the text says the faults were imported.
    rowRules.warn(warnings);
    for (const std::string& warning : writer.warnings()) {
        warnings << kWarningOpening << warning << '\n';
    }
    return count;
}

}  // namespace qeltcli
