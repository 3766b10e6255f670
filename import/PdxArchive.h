#ifndef QELTCLI_PDXARCHIVE_H
#define QELTCLI_PDXARCHIVE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "OdxModel.h"

namespace qeltcli {

// No entry of an archive is read past this many bytes, declared or real.
constexpr std::uint64_t kMaxPdxEntryBytes = 1ULL << 30;

// Reads every ODX file (.odx, .odx-*) of a PDX archive into the model, so
// that references between them, and to the other files of the set, resolve. An entry whose name climbs out of
// the archive (..) or is absolute, or whose size is over the cap, is refused.
void readPdx(const std::string& path, OdxModel& model);
// The same from an archive in memory; name is how errors name it.
void readPdx(const std::string& name, const void* data, std::size_t size, OdxModel& model);

}  // namespace qeltcli

#endif
