#pragma once

#include "Platform/Foundation/Date.hpp"
#include "Server/ActivityLogs.hpp"
#include "Server/ItemStorage.hpp"
#include "Server/SyncStorage.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quoril::Server {

// The channel events that make and change items and attachments (on the device's own topic) and place items in
// spaces (on the space's timeline topic). Runs on the storage thread inside the transaction of the event, after
// the topic's access was checked; the entries it appends are broadcast after that transaction commits.
//
// Creators are the sending device and its account, whatever the payload names. An item or attachment is
// reachable through its creator or through a current membership of a timeline whose space holds the item;
// anything else is answered as unknown (404), so that ids cannot be probed.
class ItemEvents {
public:
    ItemEvents(SyncStorage& sync, ItemStorage& items, std::function<Date()> now);

    // Whether the event on a topic of this kind ("devices", "timelines") is one of these.
    static bool handles(std::string_view topicKind, std::string_view event);
    ActivityLogs::Outcome handle(const std::string& deviceID, const std::string& topicKind, const std::string& topicID,
                                 const std::string& event, const JSON& payload);
    // The uploader stored the attachment's whole content: its file becomes "complete" at a new generation,
    // announced as update_attachment_activity to the timelines holding its item. Changes nothing when the file is
    // complete already or the attachment has no file record.
    ActivityLogs::Outcome completeFile(const std::string& deviceID, const std::string& attachmentID);
    // Whether the device reaches the attachment (through the item it belongs to); false for an unknown one.
    bool canRead(const std::string& deviceID, const std::string& attachmentID);

private:
    Principal principalOf(const std::string& deviceID);
    bool canReach(const std::string& deviceID, const ItemRecord& item);
    std::string now() const;
    void append(ActivityLogs::Outcome& outcome, const std::string& timelineID, const std::string& type, JSON body);
    JSON updateOf(const std::string& deviceID, const JSON& attachment);
    void appendToTimelinesHolding(ActivityLogs::Outcome& outcome, const std::string& itemID, const std::string& type,
                                  const JSON& body);

    ActivityLogs::Outcome createItem(const std::string& deviceID, const JSON& payload);
    ActivityLogs::Outcome updateItem(const std::string& deviceID, const JSON& payload);
    ActivityLogs::Outcome createAttachment(const std::string& deviceID, const JSON& payload);
    ActivityLogs::Outcome updateAttachment(const std::string& deviceID, const JSON& payload);
    ActivityLogs::Outcome addItemToSpace(const std::string& deviceID, const TimelineRecord& timeline,
                                         const JSON& payload);
    ActivityLogs::Outcome removeItemFromSpace(const TimelineRecord& timeline, const JSON& payload);
    ActivityLogs::Outcome updateItemInSpaceMetadata(const TimelineRecord& timeline, const JSON& payload);

    SyncStorage& sync_;
    ItemStorage& items_;
    std::function<Date()> now_;
};

}  // namespace quoril::Server
