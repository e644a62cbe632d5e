#include "ReachabilityClient/NetworkPath.hpp"

#include "Platform/Error/Error.hpp"
#include "Platform/Foundation/FileDescriptor.hpp"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>

namespace quoril::reachability {

namespace {

UniqueFd openRouteSocket() {
    UniqueFd socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
    if (!socket) throw POSIXError::make(errno);
    return socket;
}

// Sends a dump request and hands each answer message to the visitor until the kernel says done.
template <typename Body>
void dump(int fd, std::uint16_t type, const Body& body, const std::function<void(const nlmsghdr*)>& visit) {
    struct {
        nlmsghdr header;
        Body body;
    } request{};
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(Body));
    request.header.nlmsg_type = type;
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = 1;
    request.body = body;
    if (::send(fd, &request, request.header.nlmsg_len, 0) < 0) throw POSIXError::make(errno);

    alignas(nlmsghdr) std::array<char, 32768> buffer;
    while (true) {
        ssize_t size = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (size < 0) {
            if (errno == EINTR) continue;
            throw POSIXError::make(errno);
        }
        auto remaining = static_cast<unsigned int>(size);
        for (auto* message = reinterpret_cast<const nlmsghdr*>(buffer.data()); NLMSG_OK(message, remaining);
             message = NLMSG_NEXT(message, remaining)) {
            if (message->nlmsg_type == NLMSG_DONE) return;
            if (message->nlmsg_type == NLMSG_ERROR) {
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
                throw POSIXError::make(error->error < 0 ? -error->error : EIO);
            }
            visit(message);
        }
    }
}

Route routeFrom(const nlmsghdr* message) {
    const auto* info = static_cast<const rtmsg*>(NLMSG_DATA(message));
    std::uint32_t table = info->rtm_table;
    Route route;
    int length = static_cast<int>(RTM_PAYLOAD(message));
    for (const rtattr* attribute = RTM_RTA(info); RTA_OK(attribute, length); attribute = RTA_NEXT(attribute, length)) {
        if (attribute->rta_type == RTA_TABLE) {
            table = *static_cast<const std::uint32_t*>(RTA_DATA(attribute));
        } else if (attribute->rta_type == RTA_OIF) {
            route.outputLinks.push_back(*static_cast<const int*>(RTA_DATA(attribute)));
        } else if (attribute->rta_type == RTA_MULTIPATH) {
            int hopsLength = static_cast<int>(RTA_PAYLOAD(attribute));
            for (const auto* hop = static_cast<const rtnexthop*>(RTA_DATA(attribute)); RTNH_OK(hop, hopsLength);
                 hopsLength -= RTNH_ALIGN(hop->rtnh_len), hop = RTNH_NEXT(hop)) {
                route.outputLinks.push_back(hop->rtnh_ifindex);
            }
        }
    }
    route.isDefault = info->rtm_dst_len == 0 && info->rtm_type == RTN_UNICAST && table == RT_TABLE_MAIN;
    return route;
}

}  // namespace

bool isSatisfied(const NetworkPath& path) {
    auto usable = [&](int index) {
        return std::any_of(path.links.begin(), path.links.end(),
                           [&](const Link& link) { return link.index == index && link.isUp && !link.isLoopback; });
    };
    return std::any_of(path.routes.begin(), path.routes.end(), [&](const Route& route) {
        return route.isDefault && std::any_of(route.outputLinks.begin(), route.outputLinks.end(), usable);
    });
}

NetworkPath readNetworkPath() {
    NetworkPath path;
    UniqueFd socket = openRouteSocket();
    ifinfomsg linkRequest{};
    linkRequest.ifi_family = AF_UNSPEC;
    dump(socket.get(), RTM_GETLINK, linkRequest, [&](const nlmsghdr* message) {
        if (message->nlmsg_type != RTM_NEWLINK) return;
        const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(message));
        path.links.push_back({info->ifi_index, (info->ifi_flags & IFF_UP) && (info->ifi_flags & IFF_RUNNING),
                              (info->ifi_flags & IFF_LOOPBACK) != 0});
    });
    rtmsg routeRequest{};
    routeRequest.rtm_family = AF_UNSPEC;
    dump(socket.get(), RTM_GETROUTE, routeRequest, [&](const nlmsghdr* message) {
        if (message->nlmsg_type == RTM_NEWROUTE) path.routes.push_back(routeFrom(message));
    });
    return path;
}

}  // namespace quoril::reachability
