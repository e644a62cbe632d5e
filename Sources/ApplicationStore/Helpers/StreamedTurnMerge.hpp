#pragma once

#include "Identifier/Identifier.hpp"
#include "Models/Attachments/Attachment.hpp"
#include "Models/SmartDocuments/SmartDocumentJobs.hpp"

#include <optional>
#include <string_view>
#include <vector>

// The attachment of a conversation as it should be shown while answers stream in. Pure: the attachment
// passed in is not changed and nothing is stored.
namespace quoril::ApplicationStore {

// The streamed text as an assistant output of the turn (appended, with the given output identifier or a new
// one); unchanged when the output already exists, the turn is not found, or there is no document.
Models::Attachment applying(const Models::Attachment& attachment, std::string_view streamingContent,
                            const Identifier& turnID, const std::optional<Identifier>& outputID);

// Broadcast turns folded in, in list order: a final local state wins, then a local decision set the
// broadcast lacks, then a broadcast turn in any state but processing; a broadcast processing turn replaces
// only a pending or processing local turn that is not further along in approvals or tool use.
Models::Attachment applying(const Models::Attachment& attachment,
                            const std::vector<Models::StreamingRemoteTurn>& remoteTurns);

// Stored on the server and holding a turn answered by another device.
bool shouldReceiveStreamingRemoteTurns(const Models::Attachment& attachment);

}  // namespace quoril::ApplicationStore
