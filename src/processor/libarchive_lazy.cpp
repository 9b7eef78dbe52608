// libarchive is opened the first time --tar or --zip calls into it. Linked in, it and what
// it needs in turn (ICU, libxml2, the compression libraries, the shared C++ runtime) cost
// the dynamic loader about 3.5 million instructions on every run of pkxarc, five times what
// testing a small archive takes otherwise. The functions below are the only ones the tar
// and ZIP output calls; each finds the library's own on its first use.
#include "processor/libarchive_lazy.h"

#include <archive.h>
#include <archive_entry.h>
#include <dlfcn.h>

#include <string>

namespace zk::processor {

namespace {

constexpr const char* kSoname = "libarchive.so.13";

struct Library {
    void* handle = nullptr;
    std::string why;
};

Library& Loaded() {
    static Library lib = [] {
        Library l;
        l.handle = dlopen(kSoname, RTLD_NOW | RTLD_LOCAL);
        if (!l.handle) {
            const char* e = dlerror();
            l.why = std::string("cannot load ") + kSoname + (e ? std::string(": ") + e : "");
        }
        return l;
    }();
    return lib;
}

// The library's function of that name; null when it cannot be loaded or lacks it.
template <typename Fn>
Fn Find(const char* name) {
    Library& l = Loaded();
    return l.handle ? reinterpret_cast<Fn>(dlsym(l.handle, name)) : nullptr;
}

}  // namespace

const char* LibarchiveMissing() {
    Library& l = Loaded();
    return l.handle ? nullptr : l.why.c_str();
}

}  // namespace zk::processor

using zk::processor::Find;

// Each stands for the library's function of the same name (and fails as it would when the
// library is missing).
#define ZK_LA_FORWARD(ret, name, params, args, failed)     \
    ret name params {                                      \
        static const auto fn = Find<ret(*) params>(#name); \
        if (!fn) return failed;                            \
        return fn args;                                    \
    }
#define ZK_LA_FORWARD_VOID(name, params, args)              \
    void name params {                                      \
        static const auto fn = Find<void(*) params>(#name); \
        if (fn) fn args;                                    \
    }

extern "C" {
ZK_LA_FORWARD(struct archive*, archive_write_new, (void), (), nullptr)
ZK_LA_FORWARD(int, archive_write_set_format_pax_restricted, (struct archive * a), (a),
              ARCHIVE_FATAL)
ZK_LA_FORWARD(int, archive_write_set_format_zip, (struct archive * a), (a), ARCHIVE_FATAL)
ZK_LA_FORWARD(int, archive_write_set_option,
              (struct archive * a, const char* m, const char* o, const char* v), (a, m, o, v),
              ARCHIVE_FATAL)
ZK_LA_FORWARD(int, archive_write_open_fd, (struct archive * a, int fd), (a, fd), ARCHIVE_FATAL)
ZK_LA_FORWARD(int, archive_write_header, (struct archive * a, struct archive_entry* e), (a, e),
              ARCHIVE_FATAL)
ZK_LA_FORWARD(la_ssize_t, archive_write_data, (struct archive * a, const void* p, size_t n),
              (a, p, n), -1)
ZK_LA_FORWARD(int, archive_write_close, (struct archive * a), (a), ARCHIVE_FATAL)
ZK_LA_FORWARD(int, archive_write_free, (struct archive * a), (a), ARCHIVE_FATAL)
ZK_LA_FORWARD(const char*, archive_error_string, (struct archive * a), (a),
              zk::processor::LibarchiveMissing())
ZK_LA_FORWARD(struct archive_entry*, archive_entry_new, (void), (), nullptr)
ZK_LA_FORWARD(struct archive_entry*, archive_entry_clear, (struct archive_entry * e), (e), e)
ZK_LA_FORWARD_VOID(archive_entry_free, (struct archive_entry * e), (e))
ZK_LA_FORWARD_VOID(archive_entry_copy_pathname, (struct archive_entry * e, const char* p), (e, p))
ZK_LA_FORWARD_VOID(archive_entry_set_filetype, (struct archive_entry * e, unsigned int t), (e, t))
ZK_LA_FORWARD_VOID(archive_entry_set_perm, (struct archive_entry * e, __LA_MODE_T m), (e, m))
ZK_LA_FORWARD_VOID(archive_entry_set_size, (struct archive_entry * e, la_int64_t s), (e, s))
ZK_LA_FORWARD_VOID(archive_entry_set_mtime, (struct archive_entry * e, time_t t, long ns),
                   (e, t, ns))
}
