#pragma once

#include "JSON/JSON.hpp"

#include <functional>
#include <string>
#include <vector>

namespace quoril::Server {

class ActivityLogs;
class ItemEvents;

// A JSON frame of an upload body that changes records (a timeline, a link, an item, its place in a space, an
// attachment): the same topic, event and payload a channel push of that device carries.
struct UploadRecord {
    std::string topic;
    std::string event;
    JSON payload;

    bool operator==(const UploadRecord&) const = default;
};

// A log entry a record appended, to send to the sockets joined to its topic once the records are committed.
struct UploadBroadcast {
    std::string topic;
    JSON entry;

    bool operator==(const UploadBroadcast&) const = default;
};

// Applies one upload's records, in body order, for the device that sent it. Runs on the storage thread inside
// one transaction: throwing TransferRefused (or anything else) undoes every record of the body, and the upload is
// refused with that status before any of its content is stored. Gives the entries to broadcast after the commit,
// in the order they were appended.
using UploadRecordsApplier = std::function<std::vector<UploadBroadcast>(const std::string& deviceID,
                                                                        const std::vector<UploadRecord>& records)>;

// The channel's answer to an event, {"status": "ok"|"error", "response": {...}}, with the entries it appended.
struct ChannelEventAnswer {
    ChannelEventAnswer(JSON reply) : reply(std::move(reply)) {}  // NOLINT: an answer that appended nothing
    ChannelEventAnswer(JSON reply, std::vector<UploadBroadcast> broadcasts)
        : reply(std::move(reply)), broadcasts(std::move(broadcasts)) {}

    JSON reply;
    std::vector<UploadBroadcast> broadcasts;
};
using ChannelEventHandler = std::function<ChannelEventAnswer(const std::string& deviceID, const std::string& topic,
                                                             const std::string& event, const JSON& payload)>;

// Applies the records through the channel's own handlers. Every upload replays its records (and a retried one
// replays them all), so a duplicate (1000) is success; a refusal's code becomes the upload's status (403, 404,
// 409, 410; an incorrect generation, 422, is conflicting content, 409), and a refusal without one is a 400.
UploadRecordsApplier channelEventsApplier(ChannelEventHandler handler);

// Records that an attachment's whole content is stored, for the device that uploaded it. Runs on the storage thread
// in a transaction of its own; gives the entries to broadcast after that commit. Called again for a replayed body,
// so it must change nothing the second time.
using UploadCompletion =
    std::function<std::vector<UploadBroadcast>(const std::string& deviceID, const std::string& attachmentID)>;

// Whether a device may fetch the content of an attachment that another device uploaded: it reaches the attachment's
// item (through its account, or a timeline whose space holds the item). Runs on the storage thread.
using DownloadAccess = std::function<bool(const std::string& deviceID, const std::string& attachmentID)>;

// The channel's events of the activity logs as an upload's records (channelEventsApplier over ActivityLogs::handle):
// the entries they append are broadcast once the body's records are committed.
UploadRecordsApplier activityLogsApplier(ActivityLogs& logs);
// ItemEvents::completeFile as the completion of uploads.
UploadCompletion itemEventsCompletion(ItemEvents& items);
// ItemEvents::canRead as the access to downloads.
DownloadAccess itemEventsAccess(ItemEvents& items);

}  // namespace quoril::Server
