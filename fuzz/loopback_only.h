#pragma once
// For the targets whose inputs name addresses (a fuzzed configuration may
// point anywhere): including this header makes the target's process move,
// before its first input and before any thread starts (LLVMFuzzerInitialize),
// into a network namespace of its own whose only interface is loopback, so
// that no input can send a byte off this machine and names resolve to
// nothing; threads made afterwards share the namespace. Needs root, or
// unprivileged user namespaces. Include it in the target's one source file.
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace corvid::fuzz {

inline void LoopbackOnly() {
  if (::unshare(CLONE_NEWNET) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
    std::fprintf(stderr, "this target runs only in a network namespace of its own: %s\n", std::strerror(errno));
    std::abort();
  }
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq ifr{};
  std::strncpy(ifr.ifr_name, "lo", IFNAMSIZ - 1);
  if (s < 0 || ::ioctl(s, SIOCGIFFLAGS, &ifr) != 0) std::abort();
  ifr.ifr_flags |= IFF_UP | IFF_RUNNING;
  if (::ioctl(s, SIOCSIFFLAGS, &ifr) != 0) std::abort();
  ::close(s);
}

}  // namespace corvid::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  corvid::fuzz::LoopbackOnly();
  return 0;
}
