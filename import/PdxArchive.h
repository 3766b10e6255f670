#ifndef QELTCLI_PDXARCHIVE_H
#define QELTCLI_PDXARCHIVE_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "OdxModel.h"

namespace qeltcli {

// The ODX entries of one archive hold at most this many bytes together,
// declared or real. A real PDX holds up to some hundreds of MB of ODX, which
// pass; past this many, a small archive could keep the reader busy without
// end. Bytes cost time only (6 to 10 s for this many, in 16 MB): memory is
// bounded by the DTCs and texts kept.
constexpr std::uint64_t kMaxPdxBytes = 512ULL << 20;

// Reads every ODX file (.odx, .odx-*) of a PDX archive into the model, so
// that references between them, and to the other files of the set, resolve.
// An entry whose name climbs out of the archive (..) or is absolute, or that
// takes the ODX entries' size over the cap, is refused before it is read.
void readPdx(const std::string& path, OdxModel& model);
// The same from an archive in memory; name is how errors name it.
void readPdx(const std::string& name, const void* data, std::size_t size, OdxModel& model);

}  // namespace qeltcli

#endif
