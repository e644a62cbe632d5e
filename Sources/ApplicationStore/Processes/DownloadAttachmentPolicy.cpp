#include "ApplicationStore/Processes/DownloadAttachmentPolicy.hpp"

#include "Database/Tables/AttachmentFileNeedingDownloadTable.hpp"

namespace quoril::ApplicationStore {

namespace {

// Whether `date` is not earlier than `now` minus `window`, without overflowing for dates at the ends of the range.
bool isWithinWindow(Date date, Date now, std::chrono::seconds window) {
    std::int64_t age = 0;
    if (__builtin_sub_overflow(now.time_since_epoch().count(), date.time_since_epoch().count(), &age))
        return now < date;  // the dates lie at opposite ends of the range: only one far ahead is within
    std::int64_t windowNanoseconds = 0;
    if (__builtin_mul_overflow(window.count(), std::int64_t{1'000'000'000}, &windowNanoseconds))
        return window.count() > 0;
    return age <= windowNanoseconds;
}

}  // namespace

std::optional<Models::AttachmentFileNeedingDownload> DownloadAttachmentPolicy::download(
    const Models::Attachment& attachment, std::int64_t maxSize) const {
    auto entry = Database::AttachmentFileNeedingDownloadTable::make(attachment, maxSize);
    if (!entry) return std::nullopt;
    if (isInitialSyncComplete()) return entry;
    bool isThumbnail = attachment.isDefaultThumbnail() || attachment.isLowQualityThumbnail();
    if (isThumbnail && isWithinWindow(attachment.createdAt, now(), alwaysDownloadThumbnailInterval)) return entry;
    return std::nullopt;
}

}  // namespace quoril::ApplicationStore
