#pragma once

// What the reachability client reads of the kernel's tables; internal to the module and its tests.

#include <vector>

namespace quoril::reachability {

struct Link {
    int index = 0;
    bool isUp = false;  // administratively up and running (carrier present)
    bool isLoopback = false;
};

struct Route {
    bool isDefault = false;  // a unicast route of the main table with an empty destination prefix
    std::vector<int> outputLinks;
};

struct NetworkPath {
    std::vector<Link> links;
    std::vector<Route> routes;
};

// Satisfied: some default route leaves through an up, non-loopback link.
bool isSatisfied(const NetworkPath& path);

// Reads the links and routes of the calling thread's network namespace; throws quoril::Error on failure.
NetworkPath readNetworkPath();

}  // namespace quoril::reachability
