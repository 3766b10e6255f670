/*
 * Feeds the ODX entries of a zip archive to the model, one after another in archive order. The two
 * readPdx functions differ only in how they open the archive, from a path or from memory, and both
 * hand it to readEntries. That checks each entry's name and declared size, then lets the model
 * pull the bytes through readEntry, which holds the entry to its declaration. Handles are owned by
 * unique_ptr, so a Failure thrown at any step still closes the entry first and the archive after
 * it. What earlier entries added to the model is not taken back on failure.
 */
#include "PdxArchive.h"

#include <zip.h>

#include <memory>

#include "Failure.h"

namespace qeltcli {

namespace {

struct ArchiveClose {
    // Discarding closes the archive without writing anything back, which suits one that is only
    // read.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryClose {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};

bool isOdxName(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos) {
        return false;
    }
    // The last dot decides and case counts: "v1.2.odx-d" passes, while "a.odx.bak", "a.odxx" and
    // "A.ODX" do not.
    const std::string extension = name.substr(dot);
    return extension == ".odx" || extension.compare(0, 5, ".odx-") == 0;
}

// Names stay inside the archive: no absolute path, drive or ".." step.
bool isSafeName(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':')) {
        return false;
    }
    // Walks the steps between slashes of either kind. "a/../b" is refused at its second step,
    // while "a..b" passes because only a whole step of two dots counts. The last step ends at the
    // name's size, which puts start past it and ends the loop.
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t stop = name.find_first_of("/\\", start);
        const std::size_t end = stop == std::string::npos ? name.size() : stop;
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) {
            return false;
        }
        start = end + 1;
    }
    return true;
}

// Counts what libzip hands over, so that an entry longer than it says stops.
struct EntryStream {
    zip_file_t* file;
    std::uint64_t declared;
    std::uint64_t read;
    // Tells readEntries that the -1 came from the length check and not from libzip.
    bool tooLong;
};

int readEntry(void* context, char* buf, int size) {
    auto* stream = static_cast<EntryStream*>(context);
    const zip_int64_t got = zip_fread(stream->file, buf, static_cast<zip_uint64_t>(size));
    if (got < 0) {
        return -1;
    }
    stream->read += static_cast<std::uint64_t>(got);
    // Reaching the declared size exactly is fine: of 100 declared bytes, reads of 64 and 36 pass,
    // and one byte more stops the entry.
    if (stream->read > stream->declared) {
        stream->tooLong = true;
        return -1;
    }
    return static_cast<int>(got);
}

// Takes over the error: the text is copied out before zip_error_fini releases it, and the caller
// must not use reason afterwards.
[[noreturn]] void notAnArchive(const std::string& path, zip_error_t& reason) {
    const std::string message = zip_error_strerror(&reason);
    zip_error_fini(&reason);
    throw Failure(kExitFailed, path + ": not a readable PDX archive: " + message);
}

void readEntries(const std::string& path, zip_t* archive, OdxModel& model) {
    model.addInput(path, true);
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    bool any = false;
    // What the ODX entries before this one declare, and how many they are.
    std::uint64_t declared = 0;
    std::size_t odxEntries = 0;
    for (zip_int64_t i = 0; i < entries; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) != 0 || stat.name == nullptr) {
            throw Failure(kExitFailed, path + ": entry " + std::to_string(i + 1) + " cannot be read");
        }
        const std::string name = stat.name;
        std::string shown = path;
        shown.append(": ").append(name);
        // Checked ahead of the extension, so a bad name refuses the archive even on an entry that
        // would be skipped.
        if (!isSafeName(name)) {
            throw Failure(kExitFailed,
                          path + ": entry \"" + std::string(name).append("\" names a place outside the archive"));
        }
        if (!isOdxName(name)) {
            continue;
        }
        // libzip fills size only when this flag is set; without it the number means nothing.
        if ((stat.valid & ZIP_STAT_SIZE) == 0) {
            throw Failure(kExitFailed, shown + ": declares no size, which bounds what is read of it");
        }
        // Subtracting cannot wrap, as declared never passes the cap, whereas adding a huge
        // stat.size could. After 500 MiB, an entry of 12 MiB still fits and one of 13 MiB is
        // refused.
        if (stat.size > kMaxPdxBytes - declared) {
            throw Failure(kExitFailed, shown + ": declares " + std::to_string(stat.size) + " bytes, after " +
                                           std::to_string(declared) + " in the " + std::to_string(odxEntries) +
                                           " ODX entries read before it: more than the " +
                                           std::to_string(kMaxPdxBytes >> 20) + " MiB of ODX a PDX may hold");
        }
        declared += stat.size;
        ++odxEntries;
        // Opening by index reads this very entry, even if another has the same name.
        const std::unique_ptr<zip_file_t, EntryClose> file(zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0));
        if (!file) {
            throw Failure(kExitFailed, shown + ": cannot be read: " + zip_strerror(archive));
        }
        EntryStream stream{file.get(), stat.size, 0, false};
        try {
            model.read(shown, readEntry, &stream);
        } catch (const Failure&) {
            // An entry cut off for its length would otherwise be reported by whatever the reader
            // made of the -1; other failures pass on unchanged.
            if (stream.tooLong) {
                throw Failure(kExitFailed, shown + ": holds more bytes than it declares");
            }
            throw;
        }
        any = true;
    }
    if (!any) {
        throw Failure(kExitFailed, path + ": a PDX archive with no ODX file");
    }
}

}  // namespace

void readPdx(const std::string& path, OdxModel& model) {
    int error = 0;
    // ZIP_CHECKCONS makes libzip refuse an archive whose headers contradict each other. This call
    // reports only an error number, which is wrapped below so both ways of opening share
    // notAnArchive.
    const std::unique_ptr<zip_t, ArchiveClose> archive(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive) {
        zip_error_t reason;
        zip_error_init_with_code(&reason, error);
        notAnArchive(path, reason);
    }
    readEntries(path, archive.get(), model);
}

void readPdx(const std::string& name, const void* data, std::size_t size, OdxModel& model) {
    zip_error_t reason;
    zip_error_init(&reason);
    // The 0 leaves the buffer with the caller: libzip reads from it without freeing it, so it must
    // outlive this call.
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &reason);
    if (source == nullptr) {
        notAnArchive(name, reason);
    }
    const std::unique_ptr<zip_t, ArchiveClose> archive(
        zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &reason));
    if (!archive) {
        // The archive owns the source only once it is open.
        zip_source_free(source);
        notAnArchive(name, reason);
    }
    // Every path releases reason once: notAnArchive on failure, this line on success.
    zip_error_fini(&reason);
    readEntries(name, archive.get(), model);
}

}  // namespace qeltcli
