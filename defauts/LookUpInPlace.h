#ifndef QELT_LOOKUPINPLACE_H
#define QELT_LOOKUPINPLACE_H

#include <vector>

#include "UnDefaut.h"

namespace qeltdefauts {

// The lookup of InfosDefauts::GetInfosDefauts on defauts itself, for a
// caller that drops the list when it fails (the C functions): no copy to
// fall back on. Marks in found, when given and as long as defauts, the
// records a row was read into. Exceptions pass to the caller.
bool lookUpInPlace(long ecuId, std::vector<UnDefaut>& defauts, std::vector<bool>* found);

}  // namespace qeltdefauts

#endif
