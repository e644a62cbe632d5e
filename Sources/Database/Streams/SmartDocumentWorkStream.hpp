#pragma once

#include "Database/Database.hpp"
#include "Models/Attachments/Attachment.hpp"
#include "Models/SmartDocuments/SmartDocumentJobs.hpp"
#include "Platform/Async/AnyAsyncSequence.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace quoril::Database {

// A queued turn for this device's model, with the attachment that holds the conversation.
struct AttachmentNeedingLocalLLMResponse {
    Models::Attachment attachment;
    Models::SmartDocumentNeedingLocalLLM smartDocumentNeedingLocalLLM;

    const Models::LocalModel& model() const { return smartDocumentNeedingLocalLLM.metadata.model; }
    friend bool operator==(const AttachmentNeedingLocalLLMResponse&,
                           const AttachmentNeedingLocalLLMResponse&) = default;
};

// A queued turn that another device asked this one to answer, with the conversation's attachment.
struct AttachmentNeedingRemoteProcessing {
    Models::Attachment attachment;
    Models::SmartDocumentNeedingRemoteProcessing smartDocumentNeedingRemoteProcessing;

    const Models::SmartDocument::Provider& provider() const {
        return smartDocumentNeedingRemoteProcessing.metadata.provider;
    }
    friend bool operator==(const AttachmentNeedingRemoteProcessing&,
                           const AttachmentNeedingRemoteProcessing&) = default;
};

// The smart-document queues as batches for the AI processes: first attempts before retries, older before
// newer. Each stream hands over a queued turn once while its identity, attempt count and creation time
// stay the same (streamed text and metadata do not count). Only the newest batch waits for a busy
// consumer, and the rows already handed over are left out when it takes one, so a turn never waits for a
// restart. A row that does not decode, or whose attachment cannot be read, is logged and skipped (the
// latter considered again at the next run); a failing query ends the sequence with its error.
namespace AttachmentsStream {

// With an availability sequence, nothing is handed over before its first value nor while it is false; the
// latest batch follows as soon as it turns true.
AnyAsyncSequence<std::vector<AttachmentNeedingLocalLLMResponse>> needingLocalLLMResponse(
    std::optional<AnyAsyncSequence<bool>> isLocalLLMAvailable, std::shared_ptr<Database> database);
// Only the turns addressed to the device.
AnyAsyncSequence<std::vector<AttachmentNeedingRemoteProcessing>> needingRemoteProcessing(
    Identifier targetDeviceID, std::shared_ptr<Database> database);

}  // namespace AttachmentsStream

}  // namespace quoril::Database
