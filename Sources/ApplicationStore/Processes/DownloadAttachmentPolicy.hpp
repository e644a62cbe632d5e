#pragma once

#include "Models/Attachments/Attachment.hpp"
#include "Models/Attachments/AttachmentTransfers.hpp"
#include "Platform/Foundation/Date.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace quoril::ApplicationStore {

// Which attachment files the timeline application queues for download: every downloadable file once the initial
// sync is complete; before that only thumbnails made within the recent window, so that the first sync does not
// fetch the whole history.
struct DownloadAttachmentPolicy {
    std::function<bool()> isInitialSyncComplete;
    std::chrono::seconds alwaysDownloadThumbnailInterval{0};
    std::function<Date()> now;

    // The download row for a complete, remote file of at most maxSize bytes, when the policy allows it. Writes
    // nothing.
    std::optional<Models::AttachmentFileNeedingDownload> download(const Models::Attachment& attachment,
                                                                  std::int64_t maxSize) const;
};

}  // namespace quoril::ApplicationStore
