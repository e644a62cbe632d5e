#pragma once

#include "JSON/JSON.hpp"

#include <functional>
#include <string>
#include <vector>

namespace quoril::Server {

// A JSON frame of an upload body that changes records (a timeline, a link, an item, its place in a space, an
// attachment): the same topic, event and payload a channel push of that device carries.
struct UploadRecord {
    std::string topic;
    std::string event;
    JSON payload;

    bool operator==(const UploadRecord&) const = default;
};

// Applies one upload's records, in body order, for the device that sent it. Runs on the storage thread inside
// one transaction: throwing TransferRefused (or anything else) undoes every record of the body, and the upload is
// refused with that status before any of its content is stored.
using UploadRecordsApplier =
    std::function<void(const std::string& deviceID, const std::vector<UploadRecord>& records)>;

// The channel's answer to an event: {"status": "ok"|"error", "response": {...}}.
using ChannelEventHandler = std::function<JSON(const std::string& deviceID, const std::string& topic,
                                               const std::string& event, const JSON& payload)>;

// Applies the records through the channel's own handlers. Every upload replays its records (and a retried one
// replays them all), so a duplicate (1000) is success; a refusal's code becomes the upload's status (403, 404,
// 409, 410; an incorrect generation, 422, is conflicting content, 409), and a refusal without one is a 400.
UploadRecordsApplier channelEventsApplier(ChannelEventHandler handler);

}  // namespace quoril::Server
