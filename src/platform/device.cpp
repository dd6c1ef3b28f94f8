#include "platform/device.hpp"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#ifdef __EMSCRIPTEN__
#include <emscripten/em_asm.h>
#endif

namespace ob {

bool Reachability::reachable() {
  if (override_) return *override_;
  const auto now = std::chrono::steady_clock::now();
  if (!cached_ || now - asked_at_ >= std::chrono::milliseconds(500)) {
    cached_ = system_reachable();
    asked_at_ = now;
  }
  return *cached_;
}

#ifdef __EMSCRIPTEN__
// The page has no network interfaces to look at; the browser says whether it is online (a page
// run by node, which has no such notion, counts as online).
bool Reachability::system_reachable() {
  return EM_ASM_INT({ return typeof navigator === 'undefined' || navigator.onLine !== false ? 1 : 0; }) != 0;
}
#else
bool Reachability::system_reachable() {
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) return false;
  const bool usable = any_usable_interface(interfaces);
  freeifaddrs(interfaces);
  return usable;
}
#endif

bool Reachability::any_usable_interface(const ifaddrs* interfaces) {
  constexpr unsigned required = IFF_UP | IFF_RUNNING;
  for (const ifaddrs* entry = interfaces; entry; entry = entry->ifa_next) {
    // getifaddrs can list an interface without an address, which has no family to read.
    if (!entry->ifa_addr) continue;
    const int family = entry->ifa_addr->sa_family;
    if (family != AF_INET && family != AF_INET6) continue;
    if ((entry->ifa_flags & required) != required) continue;
    if (entry->ifa_flags & IFF_LOOPBACK) continue;
    return true;
  }
  return false;
}

}  // namespace ob
