#include "Server/UploadRecords.hpp"

#include "Server/ActivityLogs.hpp"
#include "Server/BinaryTransfers.hpp"
#include "Server/ItemEvents.hpp"

namespace quoril::Server {

namespace {

constexpr std::int64_t duplicateCode = 1000;

std::vector<UploadBroadcast> uploadBroadcasts(ActivityLogs::Outcome& outcome) {
    std::vector<UploadBroadcast> broadcasts;
    for (auto& broadcast : outcome.broadcasts) {
        broadcasts.push_back({std::move(broadcast.topic), std::move(broadcast.entry)});
    }
    return broadcasts;
}

}  // namespace

UploadRecordsApplier channelEventsApplier(ChannelEventHandler handler) {
    return [handler = std::move(handler)](const std::string& deviceID, const std::vector<UploadRecord>& records) {
        std::vector<UploadBroadcast> broadcasts;
        for (const auto& record : records) {
            ChannelEventAnswer answer = handler(deviceID, record.topic, record.event, record.payload);
            const JSON& reply = answer.reply;
            const std::string* status = reply.stringValue("status");
            if (status && *status == "ok") {
                for (auto& broadcast : answer.broadcasts) broadcasts.push_back(std::move(broadcast));
                continue;
            }
            const JSON* response = reply.find("response");
            const JSON* codeValue = response ? response->find("code") : nullptr;
            // No code (or one that is not a whole number) is 0: a plain refusal.
            const std::int64_t code = codeValue ? codeValue->integerValue().value_or(0) : 0;
            const JSON* reasonValue = response ? response->find("reason") : nullptr;
            const std::string* reason = reasonValue ? reasonValue->stringValue() : nullptr;
            const std::string message = record.event + " refused" + (reason ? ": " + *reason : std::string());
            switch (code) {
                case duplicateCode: continue;
                case 403:
                case 404:
                case 409:
                case 410: throw TransferRefused(static_cast<unsigned>(code), message);
                case 422: throw TransferRefused(409, message);
                default: throw TransferRefused(400, message);
            }
        }
        return broadcasts;
    };
}

UploadRecordsApplier activityLogsApplier(ActivityLogs& logs) {
    return channelEventsApplier(
        [&logs](const std::string& deviceID, const std::string& topic, const std::string& event, const JSON& payload) {
            ActivityLogs::Outcome outcome = logs.handle(deviceID, topic, event, payload);
            auto broadcasts = uploadBroadcasts(outcome);
            return ChannelEventAnswer(std::move(outcome.reply), std::move(broadcasts));
        });
}

UploadCompletion itemEventsCompletion(ItemEvents& items) {
    return [&items](const std::string& deviceID, const std::string& attachmentID) {
        ActivityLogs::Outcome outcome = items.completeFile(deviceID, attachmentID);
        return uploadBroadcasts(outcome);
    };
}

DownloadAccess itemEventsAccess(ItemEvents& items) {
    return [&items](const std::string& deviceID, const std::string& attachmentID) {
        return items.canRead(deviceID, attachmentID);
    };
}

}  // namespace quoril::Server
