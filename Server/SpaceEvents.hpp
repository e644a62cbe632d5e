#pragma once

#include "Server/ActivityLogs.hpp"
#include "Server/SpaceStorage.hpp"

#include <functional>
#include <optional>
#include <string>

namespace quoril::Server {

class ServerStorage;

// Who reads a space and with which keys: members added (an add for a current member delivers keys), devices
// removed with a key rotation, members leaving, timelines deleted, timeline links and the space's e-mail
// address. Runs on the storage thread,
// inside the transaction of ActivityLogs::handle, after its access check.
class SpaceEvents {
public:
    // Space e-mail addresses are made as <random>@<mailDomain>.
    SpaceEvents(ServerStorage& devices, SyncStorage& logs, SpaceStorage& spaces, std::function<Date()> now,
                std::string mailDomain = "spaces.localhost");

    // The outcome of one of these events on a topic the sender may use, or none for any other event.
    std::optional<ActivityLogs::Outcome> handle(const std::string& deviceID, const std::string& topicKind,
                                                const std::string& topicID, const std::string& event,
                                                const JSON& payload);

    // A member who joined through one of the timeline's links, its answer to the link's challenge checked,
    // with its keys in "encrypted_private_keys": 400 for keys that are not the space's, 1000 for a member.
    ActivityLogs::Outcome addLinkedMember(const TimelineRecord& timeline, const Principal& member, const JSON& payload);
    // The timeline's wire form with its space, as members receive it.
    JSON timelineJSON(const TimelineRecord& timeline, const JSON& space);

private:
    using Outcome = ActivityLogs::Outcome;

    Principal principalOf(const std::string& deviceID);
    void appendTo(Outcome& outcome, const std::string& logKind, const std::string& logID, const std::string& type,
                  JSON body);
    // Stores the member's keys and appends what a member's arrival appends: the add to the timeline's log
    // (a new member only) and the timeline with its keys to the member's own log.
    Outcome admit(const TimelineRecord& timeline, const JSON& space, const Principal& member, JSON memberJSON,
                  const JSON::Array& keys);
    std::optional<int> keysOutsideSpace(const JSON& space, const JSON::Array& keys,
                                        const std::string* extraPublicKeyID = nullptr);

    Outcome removeAccountDevice(const std::string& accountID, const JSON& payload);
    Outcome addMember(const std::string& deviceID, const TimelineRecord& timeline, Principal::Kind kind,
                      const JSON& payload);
    Outcome removeTimelineDevice(const std::string& deviceID, const TimelineRecord& timeline, const JSON& payload);
    Outcome createTimelineLink(const std::string& deviceID, const TimelineRecord& timeline, const JSON& payload);
    Outcome changeSpaceEmail(const TimelineRecord& timeline, const std::string& event);
    Outcome deleteTimeline(const std::string& deviceID, const TimelineRecord& timeline);
    Outcome leaveTimeline(const std::string& deviceID, const TimelineRecord& timeline);

    ServerStorage& devices_;
    SyncStorage& logs_;
    SpaceStorage& spaces_;
    std::function<Date()> now_;
    std::string mailDomain_;
};

}  // namespace quoril::Server
