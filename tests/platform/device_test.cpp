/*
 * Checks how reachability follows from a list of network interfaces, how an override replaces that
 * answer, and that the screen sleep mode is remembered. The interface cases run on hand-built
 * ifaddrs lists passed straight to the check, so their results do not depend on the machine. The
 * override test consults the real system after clearing the override, and so compares two answers
 * instead of expecting a fixed one.
 */
#include "platform/device.hpp"

#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <deque>
#include <vector>

namespace ob {
namespace {

// Builds an ifaddrs list the way getifaddrs would return it.
class InterfaceList {
 public:
  struct Entry {
    const char* name;
    unsigned flags;
    int family;  // AF_INET, AF_INET6, AF_PACKET or -1 for no address
  };

  // emplace_back() zero-fills each node and address, so an entry with family -1 keeps a null
  // ifa_addr. Names are borrowed, so the entries' strings must outlive the list.
  explicit InterfaceList(const std::vector<Entry>& entries) {
    for (const auto& e : entries) {
      ifaddrs& node = nodes_.emplace_back();
      node.ifa_name = const_cast<char*>(e.name);
      node.ifa_flags = e.flags;
      if (e.family >= 0) {
        sockaddr_storage& address = addresses_.emplace_back();
        address.ss_family = static_cast<sa_family_t>(e.family);
        node.ifa_addr = reinterpret_cast<sockaddr*>(&address);
      }
    }
    // Nodes are linked once they all exist. Testing i + 1 < size() avoids the unsigned wrap of
    // size() - 1 on an empty list, and the last node keeps its null ifa_next.
    for (std::size_t i = 0; i + 1 < nodes_.size(); ++i) nodes_[i].ifa_next = &nodes_[i + 1];
  }
  const ifaddrs* head() const { return nodes_.empty() ? nullptr : &nodes_.front(); }

 private:
  std::deque<ifaddrs> nodes_;  // stable addresses
  std::deque<sockaddr_storage> addresses_;
};

TEST(Reachability, CountsOnlyUsableNonLoopbackInterfaces) {
  // Both flags are needed for a usable link: the cases that set just one of them expect false.
  const unsigned up = IFF_UP | IFF_RUNNING;
  struct Case {
    const char* name;
    std::vector<InterfaceList::Entry> entries;
    bool reachable;
  };
  const std::vector<Case> cases = {
      {"none", {}, false},
      {"loopback only", {{"lo", up | IFF_LOOPBACK, AF_INET}, {"lo", up | IFF_LOOPBACK, AF_INET6}}, false},
      {"ethernet with IPv4", {{"lo", up | IFF_LOOPBACK, AF_INET}, {"eth0", up, AF_INET}}, true},
      {"wifi with IPv6 only", {{"wlan0", up, AF_INET6}}, true},
      {"up but not running", {{"eth0", IFF_UP, AF_INET}}, false},
      {"running but down", {{"eth0", IFF_RUNNING, AF_INET}}, false},
      {"link without an IP address", {{"eth0", up, AF_PACKET}, {"eth1", up, -1}}, false},
      {"one usable among unusable", {{"eth0", IFF_UP, AF_INET}, {"eth1", up, AF_PACKET}, {"wwan0", up, AF_INET}},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InterfaceList list(c.entries);
    EXPECT_EQ(Reachability::any_usable_interface(list.head()), c.reachable);
  }
}

TEST(Reachability, OverrideWinsUntilCleared) {
  Reachability reachability;
  EXPECT_FALSE(reachability.override_value());
  reachability.set_override(false);
  EXPECT_FALSE(reachability.reachable());
  reachability.set_override(true);
  EXPECT_TRUE(reachability.reachable());
  EXPECT_EQ(reachability.override_value(), std::optional<bool>(true));
  reachability.set_override(std::nullopt);
  EXPECT_EQ(reachability.reachable(), Reachability::system_reachable());
}

TEST(ScreenSleep, KeepsTheChosenMode) {
  ScreenSleep sleep;
  EXPECT_EQ(sleep.mode(), ScreenSleepMode::system_default);
  sleep.set(ScreenSleepMode::never);
  EXPECT_EQ(sleep.mode(), ScreenSleepMode::never);
}

}  // namespace
}  // namespace ob
