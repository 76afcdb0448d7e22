#include "host/isolation/signal_confinement.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace morvane::host {
namespace {

#if defined(__x86_64__)
constexpr std::uint32_t kArchitecture = AUDIT_ARCH_X86_64;
// x32 calls share the architecture's number and set this bit in theirs.
constexpr std::uint32_t kForeignCallBit = 0x40000000U;
#elif defined(__aarch64__)
constexpr std::uint32_t kArchitecture = AUDIT_ARCH_AARCH64;
constexpr std::uint32_t kForeignCallBit = 0;
#elif defined(__i386__)
constexpr std::uint32_t kArchitecture = AUDIT_ARCH_I386;
constexpr std::uint32_t kForeignCallBit = 0;
#else
#define MORVANE_NO_SIGNAL_FILTER 1
#endif

#ifndef MORVANE_NO_SIGNAL_FILTER

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the filter reads the low word of each argument first in memory");

constexpr std::uint32_t kAllow = SECCOMP_RET_ALLOW;
constexpr std::uint32_t kRefuse = SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA);
constexpr std::uint32_t kUnknownCall = SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA);

// The low 32 bits of argument `index`: a process id, a command.
constexpr std::uint32_t ArgumentOffset(unsigned index) {
    return static_cast<std::uint32_t>(offsetof(seccomp_data, args) + 8 * index);
}

class Filter {
  public:
    Filter() {
        Load(offsetof(seccomp_data, arch));
        Jump(kArchitecture, 1, 0);
        Return(kUnknownCall);
        Load(offsetof(seccomp_data, nr));
        if (kForeignCallBit != 0) {
            program_.push_back(BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, kForeignCallBit, 0, 1));
            Return(kUnknownCall);
        }
    }

    // The call `number` returns `verdict` whatever its arguments.
    void Always(long number, std::uint32_t verdict) {
        Rule(number, {BPF_STMT(BPF_RET | BPF_K, verdict)});
    }

    // The call `number` returns `ifIn` when argument `index` is one of
    // `values`, else `ifNot`.
    void WhenArgument(long number, unsigned index, std::initializer_list<std::uint32_t> values,
                      std::uint32_t ifIn, std::uint32_t ifNot) {
        std::vector<sock_filter> block{BPF_STMT(BPF_LD | BPF_W | BPF_ABS, ArgumentOffset(index))};
        const auto count = static_cast<unsigned>(values.size());
        unsigned at = 0;
        for (const std::uint32_t value : values) {
            // Past the remaining comparisons and the "not" verdict.
            block.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value,
                                     static_cast<std::uint8_t>(count - at), 0));
            ++at;
        }
        block.push_back(BPF_STMT(BPF_RET | BPF_K, ifNot));
        block.push_back(BPF_STMT(BPF_RET | BPF_K, ifIn));
        Rule(number, block);
    }

    bool Install() {
        Return(kAllow);
        const sock_fprog program{static_cast<unsigned short>(program_.size()), program_.data()};
        return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
               ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
    }

  private:
    void Load(std::size_t offset) {
        program_.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<std::uint32_t>(offset)));
    }
    void Jump(std::uint32_t value, std::uint8_t ifEqual, std::uint8_t ifNot) {
        program_.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, ifEqual, ifNot));
    }
    void Return(std::uint32_t verdict) { program_.push_back(BPF_STMT(BPF_RET | BPF_K, verdict)); }
    // With the call's number in the accumulator: `block`, which ends in a
    // return, for that call; the next rule for any other. A block loads
    // arguments, so it must end every path with a return.
    void Rule(long number, const std::vector<sock_filter>& block) {
        Jump(static_cast<std::uint32_t>(number), 0, static_cast<std::uint8_t>(block.size()));
        program_.insert(program_.end(), block.begin(), block.end());
    }

    std::vector<sock_filter> program_;
};

#endif  // MORVANE_NO_SIGNAL_FILTER

}  // namespace

bool ConfineSignals() {
#ifdef MORVANE_NO_SIGNAL_FILTER
    return false;
#else
    const auto self = static_cast<std::uint32_t>(::getpid());
    Filter filter;
    filter.WhenArgument(SYS_kill, 0, {self}, kAllow, kRefuse);
    filter.WhenArgument(SYS_tkill, 0, {self}, kAllow, kRefuse);
    filter.WhenArgument(SYS_tgkill, 0, {self}, kAllow, kRefuse);
    filter.WhenArgument(SYS_rt_sigqueueinfo, 0, {self}, kAllow, kRefuse);
    filter.WhenArgument(SYS_rt_tgsigqueueinfo, 0, {self}, kAllow, kRefuse);
    // The process itself only: LeakSanitizer's check at exit stops the
    // process that way in sanitizer builds.
    filter.WhenArgument(SYS_ptrace, 1, {self}, kAllow, kRefuse);
    filter.Always(SYS_setsid, kRefuse);
    filter.Always(SYS_setpgid, kRefuse);
    filter.Always(SYS_process_vm_readv, kRefuse);
    filter.Always(SYS_process_vm_writev, kRefuse);
#ifdef SYS_pidfd_open
    filter.Always(SYS_pidfd_open, kRefuse);
#endif
#ifdef SYS_pidfd_getfd
    filter.Always(SYS_pidfd_getfd, kRefuse);
#endif
#ifdef SYS_pidfd_send_signal
    filter.Always(SYS_pidfd_send_signal, kRefuse);
#endif
    filter.WhenArgument(SYS_fcntl, 1, {F_SETOWN, F_SETOWN_EX}, kRefuse, kAllow);
#ifdef SYS_fcntl64
    filter.WhenArgument(SYS_fcntl64, 1, {F_SETOWN, F_SETOWN_EX}, kRefuse, kAllow);
#endif
    filter.WhenArgument(SYS_ioctl, 1, {FIOSETOWN, SIOCSPGRP, TIOCSTI}, kRefuse, kAllow);
    return filter.Install();
#endif
}

}  // namespace morvane::host
