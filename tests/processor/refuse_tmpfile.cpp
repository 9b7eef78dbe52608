// Runs a program with unnamed files refused: open and openat with O_TMPFILE fail with
// EOPNOTSUPP, as on a file system without them, so that the program under test takes its
// temporary-name way. The rest of the system is left as it is.
//
//   refuse_tmpfile PROGRAM [ARG ...]
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>

namespace {

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
#error "refuse_tmpfile knows the system call numbers of x86-64 and AArch64 only"
#endif

constexpr unsigned ArgLow(int i) {
    return static_cast<unsigned>(offsetof(seccomp_data, args) + sizeof(__u64) * i);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: refuse_tmpfile PROGRAM [ARG ...]\n");
        return 2;
    }
    // __O_TMPFILE is the bit O_TMPFILE adds to O_DIRECTORY; the flags are openat's third
    // argument and open's second (the low half of the argument on little-endian machines).
    constexpr unsigned kTmpBit = O_TMPFILE & ~O_DIRECTORY;
    constexpr unsigned kRefuse = SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA);
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgLow(2)),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kTmpBit, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, kRefuse),
#ifdef __NR_open
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_open, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgLow(1)),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kTmpBit, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, kRefuse),
#endif
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog prog{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &prog) != 0) {
        std::perror("refuse_tmpfile: seccomp");
        return 126;
    }
    execv(argv[1], argv + 1);
    std::perror("refuse_tmpfile: exec");
    return 127;
}
