#ifndef QELT_ROWREADER_H
#define QELT_ROWREADER_H

#include <string>
#include <vector>

#include "LookupPass.h"
#include "PassIndex.h"
#include "UnDefaut.h"

class CTable;

// Reading one result row into the working list. InfosDefauts forwards its
// row-reading members to these; a pass calls readRow with its own index.
namespace qeltdefauts {

// Reads the code of the cursor's current row and, when an open record
// carries it, copies the row into that record: type and status where still
// 0, label, help text and, when the pass reads it, the address. Searches
// through index, or by scanning the list when index is null. The position
// of the record the row was copied into, or -1 when none carries its code.
int readRow(CTable& table, const Pass& pass, std::vector<UnDefaut>& defauts, PassIndex* index);

// The position of the first record whose code for the pass is code and
// whose label is empty, or -1.
int firstOpenRecord(const std::vector<UnDefaut>& defauts, const std::string& code, const Pass& pass);

// 1 and 2 are kept; every other database value means not set.
UnDefaut::E_TypeDefaut typeFrom(short value);
UnDefaut::E_StatutDefaut statutFrom(short value);

// False for an empty label and for one that begins with "@T".
bool labelOk(const std::string& libelle);

}  // namespace qeltdefauts

#endif
