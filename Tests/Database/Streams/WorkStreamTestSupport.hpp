#pragma once

#include "Database/AttachmentTestSupport.hpp"
#include "Database/DatabaseTestSupport.hpp"
#include "Models/Attachments/Attachment.hpp"
#include "Models/Spaces/Item.hpp"
#include "Models/OutgoingActivities/OutgoingActivity.hpp"
#include "Models/Spaces/Timeline.hpp"
#include "Models/Spaces/TimelineLink.hpp"
#include "Platform/Async/Task.hpp"
#include "Platform/Async/TaskHandle.hpp"
#include "SQLite/SQLiteTestSupport.hpp"

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Records and consumers shared by the tests of the record futures and the work streams.
namespace quoril::Database::testing {

using SQLite::testing::Inbox;

inline Models::Item item(std::string_view itemID, std::int64_t generation) {
    auto record = itemRecord(itemID);
    record.generation = generation;
    return record;
}

inline Models::Attachment attachment(std::string_view attachmentID, std::int64_t generation) {
    auto record = attachmentRecord(attachmentID, "aXRlbQ");
    record.generation = generation;
    return record;
}

inline Models::Timeline timeline(std::string_view timelineID, std::string_view spaceID, bool isJoined = true,
                                 bool isLocalOnly = false) {
    return Models::Timeline{id(timelineID), id(spaceID), std::nullopt, 0, isLocalOnly, isJoined, false};
}

inline Models::TimelineLink timelineLink(std::string_view linkID, std::string_view timelineID, bool isJoined,
                                         bool isLocalOnly = false) {
    auto metadata = Models::TimelineLinkMetadata::fromJSON(JSON::dictionary({{"version", 1}}));
    return Models::TimelineLink{
        id(linkID),
        id(timelineID),
        1,
        Data(32, 1),
        Models::KeyPair(Data(32, 0x50), Data(32, 2)),
        metadata,
        Models::TimelineLinkEncryptedMetadata::empty(),
        isLocalOnly,
        isJoined,
        date(1'000'000),
        Models::TimelineLink::CompareBase{metadata, Models::TimelineLinkEncryptedMetadata::empty(), std::nullopt},
        1};
}

// Takes every element of an asynchronous sequence on the task pool, each as its description, then "end",
// or "error: " and the error's text when the sequence throws.
template <typename Iterator, typename Describe>
Task<void> collectInto(Iterator iterator, Describe describe, std::shared_ptr<Inbox<std::string>> inbox) {
    try {
        for (;;) {
            auto element = co_await iterator.next();
            if (!element) break;
            inbox->put(describe(*element));
        }
        inbox->put("end");
    } catch (const std::exception& error) {
        inbox->put(std::string("error: ") + error.what());
    }
}

// A consumer that stops (its task cancelled) when the test lets go of it.
class Collector {
public:
    template <typename Iterator, typename Describe>
    Collector(Iterator iterator, Describe describe)
        : handle_(startDetachedTask(collectInto<Iterator, Describe>, std::move(iterator), std::move(describe), inbox)) {
    }
    ~Collector() { handle_.cancel(); }
    Collector(const Collector&) = delete;
    Collector& operator=(const Collector&) = delete;

    std::vector<std::string> values() const { return inbox->values(); }
    // Waits (generously) until some element described so has arrived.
    bool waitFor(const std::string& description) const {
        return inbox->waitUntil([&](const std::vector<std::string>& values) {
            return std::find(values.begin(), values.end(), description) != values.end();
        });
    }
    bool waitForCount(std::size_t count) const { return inbox->waitForCount(count); }

    std::shared_ptr<Inbox<std::string>> inbox = std::make_shared<Inbox<std::string>>();

private:
    TaskHandle<void> handle_;
};

// The identifiers' texts joined with ",".
inline std::string joined(const std::vector<Identifier>& ids) {
    std::string text;
    for (const auto& identifier : ids) text += (text.empty() ? "" : ",") + identifier.base64URLEncodedString();
    return text;
}

}  // namespace quoril::Database::testing
