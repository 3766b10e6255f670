#ifndef QELT_CTABLE_H
#define QELT_CTABLE_H

#include <memory>

#include "qeltdb_export.h"

class CDataBase;

namespace qeltdb {
class ResultSet;
}

// A cursor that runs one query on a CDataBase and walks its rows.
//
// ExecQuery reads the whole result before it returns, so a query that fails
// half-way is reported as a failure, never as a partial result. Columns are
// found by name, ignoring letter case. Reads without a current row, or of an
// unknown column, write nothing.
class QELTDB_API CTable {
public:
    // The text is reserved and ignored.
    CTable(CDataBase& database, const char* reserved);
    ~CTable();

    CTable(const CTable&) = delete;
    CTable& operator=(const CTable&) = delete;

    // Runs one SQL statement. False on an unconnected database, a text that
    // is not exactly one statement, or any error while reading the rows.
    bool ExecQuery(const char* sql);

    bool MoveFirst();
    bool MoveNext();
    // True when no row is current: no query, an empty result, or past the end.
    bool IsEof();

    // Writes the column's text on the current row into buffer, never more
    // than length bytes. A shorter text is followed by a NUL; a text of
    // length bytes or more gives its first length bytes and no NUL. NULL, an
    // unknown column or a length of 0 or less write nothing. Returns buffer.
    char* GetStringValueAt(char* buffer, int length, const char* column);

    // Stores the column's integer value when it fits a short. NULL, an
    // unknown column, a text that is not an integer or a value out of range
    // leave value as it was. Returns value.
    short GetShortValueAt(short& value, const char* column);

private:
    CDataBase& m_database;
    std::unique_ptr<qeltdb::ResultSet> m_result;
    long m_row;
};

#endif
