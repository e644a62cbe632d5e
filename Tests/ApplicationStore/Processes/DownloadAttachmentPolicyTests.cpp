#include "ApplicationStore/Processes/DownloadAttachmentPolicy.hpp"

#include "Models/Attachments/AttachmentSupport.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quoril::ApplicationStore {
namespace {

using Models::AttachmentMetadata;
using Models::Testing::dateAt;
using Models::Testing::identifier;
using UTTypeExtensions::UTType;

constexpr std::int64_t second = 1'000'000;  // dateAt counts microseconds

Models::Attachment attachment(AttachmentMetadata::AttachmentType::Case type, bool isOriginal, Date createdAt) {
    auto result = Models::Testing::sampleAttachment(type);
    if (!isOriginal) result.parentID = identifier("cGFyZW50");
    result.file = Models::Testing::attachmentFile(UTType::png(), std::nullopt);
    result.createdAt = createdAt;
    return result;
}

TEST(DownloadAttachmentPolicy, Table) {
    using Type = AttachmentMetadata::AttachmentType::Case;
    const Date now = dateAt(1000 * second);
    struct Case {
        const char* label;
        bool initialSyncComplete;
        Models::Attachment attachment;
        std::int64_t maxSize;
        bool queued;
    };
    const Case cases[] = {
        {"after the initial sync: any downloadable file", true, attachment(Type::image, true, dateAt(0)), 100, true},
        {"too large is never queued", true, attachment(Type::image, true, dateAt(0)), 5, false},
        {"during the initial sync: an original waits", false, attachment(Type::image, true, now), 100, false},
        {"a recent thumbnail", false, attachment(Type::thumbnail, false, dateAt(900 * second)), 100, true},
        {"a thumbnail at the window's edge", false, attachment(Type::thumbnail, false, dateAt(400 * second)), 100,
         true},
        {"an older thumbnail", false, attachment(Type::thumbnail, false, dateAt(400 * second - 1)), 100, false},
        {"a recent low-quality thumbnail", false, attachment(Type::lowQualityThumbnail, false, now), 100, true},
        {"a thumbnail from the far future", false,
         attachment(Type::thumbnail, false, Date(Date::duration(std::numeric_limits<std::int64_t>::max()))), 100, true},
        {"a thumbnail from the far past", false,
         attachment(Type::thumbnail, false, Date(Date::duration(std::numeric_limits<std::int64_t>::min()))), 100,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        DownloadAttachmentPolicy policy{[&] { return c.initialSyncComplete; }, std::chrono::seconds(600),
                                        [&] { return now; }};
        auto row = policy.download(c.attachment, c.maxSize);
        EXPECT_EQ(row.has_value(), c.queued);
        if (row) {
            EXPECT_EQ(row->id, c.attachment.file->id);
        }
    }
}

}  // namespace
}  // namespace quoril::ApplicationStore
