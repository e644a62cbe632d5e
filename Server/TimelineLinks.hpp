#pragma once

#include "JSON/JSON.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Date.hpp"
#include "Server/ActivityLogs.hpp"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quoril::Server {

class ServerStorage;
class SpaceEvents;
class SpaceStorage;

// Joining a space through one of its timeline's links: the "timeline_links:<L>" topic. A join answers the
// link in full with a new challenge sealed to the link's key; "add_this_account" / "add_this_device" answer
// that challenge, signed by the joining device, and make the sender's account (or device) a member. Runs on
// the storage thread, inside the transaction of ActivityLogs.
class TimelineLinks {
public:
    TimelineLinks(ServerStorage& devices, SyncStorage& logs, SpaceStorage& spaces, SpaceEvents& events,
                  std::function<Date()> now);

    static bool serves(std::string_view topic);
    // 404 for an unknown link, 410 for one deleted or whose timeline is deleted; none when it may be joined.
    std::optional<int> access(const std::string& linkID);
    // The link's full form with a challenge issued to the device. The share code of the join payload is not
    // checked: any verified device may join through a link it holds.
    ActivityLogs::JoinAnswer join(const std::string& deviceID, const std::string& linkID);
    // The add events of a joined link topic; none for anything else.
    std::optional<ActivityLogs::Outcome> handle(const std::string& deviceID, const std::string& topic,
                                                const std::string& event, const JSON& payload);

    // How long an issued challenge may be answered, and how many a device keeps per link: a socket that
    // reconnects between the join and the add is issued a new one, and the earlier answer still counts.
    static constexpr std::chrono::minutes challengeLifetime{10};
    static constexpr std::size_t challengesKept = 8;

private:
    struct Challenge {
        Data plaintext;
        Date expiresAt;
    };
    using Key = std::pair<std::string, std::string>;  // link, device

    // Challenges live in memory: a restart only makes a joining client join again.
    std::deque<Challenge>& liveChallenges(const Key& key);

    ServerStorage& devices_;
    SyncStorage& logs_;
    SpaceStorage& spaces_;
    SpaceEvents& events_;
    std::function<Date()> now_;
    std::map<Key, std::deque<Challenge>> challenges_;
};

}  // namespace quoril::Server
