#pragma once

#include "JSON/JSON.hpp"
#include "Platform/Foundation/Date.hpp"
#include "Server/SyncStorage.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quoril::Server {

class ItemEvents;
class ServerStorage;
class SpaceEvents;
class TimelineLinks;

// The activity logs of accounts, devices and timelines, and the channel events that change them. Runs on
// the storage thread, inside its transaction: an accepted change and its log entries commit together, and
// what it returns is sent only after that commit.
class ActivityLogs {
public:
    // An entry to send to every socket joined to its topic, in the order given.
    struct Broadcast {
        std::string topic;
        JSON entry;
    };
    // A topic whose channel the server closes: on the sockets of the given devices, or on every socket.
    struct Closure {
        std::string topic;
        std::optional<std::vector<std::string>> deviceIDs;
    };
    struct Outcome {
        JSON reply;  // {"status": "ok"|"error", "response": {...}}
        std::vector<Broadcast> broadcasts;
        std::vector<Closure> closures;
        // Devices whose sockets all close once the reply is sent.
        std::vector<std::string> disconnectedDevices = {};
    };
    // A join's refusal code, or the response of its reply.
    struct JoinAnswer {
        std::optional<int> refusal;
        JSON response = JSON::dictionary();
    };

    // With item events, the events of items, attachments and their places in spaces are served too.
    ActivityLogs(ServerStorage& devices, SyncStorage& storage, std::function<Date()> now, ItemEvents* items = nullptr);

    // The membership, key, link and space e-mail events; without them those events are unknown (404).
    void setSpaceEvents(SpaceEvents* events) { spaceEvents_ = events; }
    // The link topics; without them those topics are unknown (404).
    void setTimelineLinks(TimelineLinks* links) { timelineLinks_ = links; }

    // Topics whose joins and events need the storage (the device's own topic too, for its log).
    static bool serves(std::string_view topic);
    // The refusal code of a join (403 not attached or not a member, 404 unknown, 410 deleted), or none.
    std::optional<int> join(const std::string& deviceID, const std::string& topic);
    // A join with its payload: the refusal, or what the reply carries (a link topic answers its link).
    JoinAnswer join(const std::string& deviceID, const std::string& topic, const JSON& payload);
    // Whether the device's socket is refused: its account was deleted.
    bool refusesSocket(const std::string& deviceID);
    // Further events, asked in the order added before the logs' own; a handler answers none for an event
    // it does not serve. Each runs after the topic's access check, inside the same transaction.
    using Events = std::function<std::optional<Outcome>(const std::string& deviceID, const std::string& topic,
                                                        const std::string& event, const JSON& payload)>;
    void addEvents(Events events) { events_.push_back(std::move(events)); }
    // The stores that keep an account's own records, told in the deletion's transaction to forget them.
    using AccountForgetter = std::function<void(const std::string& accountID)>;
    void addAccountForgetter(AccountForgetter forget) { forgetters_.push_back(std::move(forget)); }
    // An event on a joined topic.
    Outcome handle(const std::string& deviceID, const std::string& topic, const std::string& event,
                   const JSON& payload);

private:
    Principal principalOf(const std::string& deviceID);
    std::optional<int> timelineAccess(const std::string& deviceID, const std::string& timelineID);
    std::string now() const;
    void appendTo(Outcome& outcome, const std::string& logKind, const std::string& logID, const std::string& type,
                  JSON body);

    Outcome getActivities(const std::string& logKind, const std::string& logID, const JSON& payload);
    Outcome createTimeline(const std::string& deviceID, const JSON& payload);
    Outcome updateSpace(const std::string& deviceID, const TimelineRecord& timeline, const JSON& payload);

    ServerStorage& devices_;
    SyncStorage& storage_;
    std::function<Date()> now_;
    ItemEvents* items_;
    std::vector<Events> events_;
    std::vector<AccountForgetter> forgetters_;
    SpaceEvents* spaceEvents_ = nullptr;
    TimelineLinks* timelineLinks_ = nullptr;
};

}  // namespace quoril::Server
