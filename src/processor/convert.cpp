// The tar and ZIP output of --tar and --zip over libarchive.
#include "processor/convert.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

#include "processor/libarchive_lazy.h"

namespace zk::processor {

namespace {

// libarchive converts names from the thread's locale. The tar's names are UTF-8 text, so
// they are written under a UTF-8 locale (its pax headers then carry them as they are); the
// ZIP's are code page 437 bytes, written under the C locale so that no conversion touches
// them and the UTF-8 flag stays off. The locale is switched for this thread only, while a
// call into the library runs.
struct ThreadLocale {
    locale_t loc = nullptr;
    locale_t saved = nullptr;
    explicit ThreadLocale(ConvertFormat f) {
        loc = newlocale(LC_CTYPE_MASK, f == ConvertFormat::Tar ? "C.UTF-8" : "C", nullptr);
        if (loc) saved = uselocale(loc);
    }
    ~ThreadLocale() {
        if (!loc) return;
        uselocale(saved);
        freelocale(loc);
    }
    ThreadLocale(const ThreadLocale&) = delete;
    ThreadLocale& operator=(const ThreadLocale&) = delete;
};

bool Failed(ConvertWriter& w) {
    const char* why = archive_error_string(w.a);
    w.error = why ? why : "write failed";
    return false;
}

bool Header(ConvertWriter& w, const ConvertName& name, bool dir, uint64_t size,
            const struct timespec* time) {
    ThreadLocale here(w.format);
    archive_entry_clear(w.entry);
    const std::string& path = w.format == ConvertFormat::Tar ? name.utf8 : name.cp437;
    archive_entry_copy_pathname(w.entry, dir ? (path + "/").c_str() : path.c_str());
    archive_entry_set_filetype(w.entry, dir ? AE_IFDIR : AE_IFREG);
    archive_entry_set_perm(w.entry, dir ? w.dirMode : w.fileMode);
    archive_entry_set_size(w.entry, dir ? 0 : static_cast<la_int64_t>(size));
    struct timespec now;
    if (!time) {
        clock_gettime(CLOCK_REALTIME, &now);
        time = &now;
    }
    archive_entry_set_mtime(w.entry, time->tv_sec, time->tv_nsec);
    // ARCHIVE_WARN is a name the locale could not convert: written as it is, which is fine.
    return archive_write_header(w.a, w.entry) >= ARCHIVE_WARN || Failed(w);
}

}  // namespace

bool ConvertOpen(ConvertWriter& w, ConvertFormat format, int fd, mode_t umaskBits) {
    if (const char* why = LibarchiveMissing()) {
        w.error = why;
        return false;
    }
    ThreadLocale here(format);
    w.format = format;
    w.fileMode = 0666 & ~umaskBits;
    w.dirMode = 0777 & ~umaskBits;
    w.a = archive_write_new();
    w.entry = archive_entry_new();
    if (!w.a || !w.entry) {
        w.error = "out of memory";
        return false;
    }
    const int set = format == ConvertFormat::Tar ? archive_write_set_format_pax_restricted(w.a)
                                                 : archive_write_set_format_zip(w.a);
    if (set != ARCHIVE_OK) return Failed(w);
    if (format == ConvertFormat::Zip &&
        archive_write_set_option(w.a, "zip", "compression", "deflate") != ARCHIVE_OK)
        return Failed(w);
    if (archive_write_open_fd(w.a, fd) != ARCHIVE_OK) return Failed(w);
    return true;
}

bool ConvertDirectory(ConvertWriter& w, const ConvertName& name, const struct timespec* time) {
    return Header(w, name, true, 0, time);
}

bool ConvertFileBegin(ConvertWriter& w, const ConvertName& name, uint64_t size,
                      const struct timespec* time) {
    return Header(w, name, false, size, time);
}

bool ConvertData(ConvertWriter& w, const uint8_t* p, size_t n) {
    while (n) {
        const la_ssize_t k = archive_write_data(w.a, p, n);
        if (k <= 0) return Failed(w);
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

bool ConvertClose(ConvertWriter& w) {
    bool ok = true;
    if (w.a) {
        ThreadLocale here(w.format);
        ok = archive_write_close(w.a) == ARCHIVE_OK || Failed(w);
        archive_write_free(w.a);
        w.a = nullptr;
    }
    if (w.entry) archive_entry_free(w.entry);
    w.entry = nullptr;
    return ok;
}

}  // namespace zk::processor
