#pragma once

#include "ApplicationStore/Actions/ProcessActions.hpp"
#include "ApplicationStore/State/iOSAppState.hpp"
#include "Platform/Async/TaskHandle.hpp"

#include <functional>
#include <vector>

namespace quoril::ApplicationStore {

// The import client's re-import of one file attachment into a space.
using ReimportFileAttachment = std::function<Task<void>(Models::Attachment attachment, Identifier spaceID)>;

// Re-imports every attachment of the batch at once, each into its space. Each failure is shown on its own
// (the error as it was thrown); the others go on. Returns the running task; callers may let it go.
TaskHandle<void> reimportFileAttachments(std::vector<ReimportAttachmentsInfo> infos,
                                         ReimportFileAttachment reimportFileAttachment,
                                         std::function<void(UIAction)> perform);

}  // namespace quoril::ApplicationStore
