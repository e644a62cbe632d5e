#include "ApplicationStore/Helpers/RemoteProcessingQueue.hpp"

#include "ApplicationStore/Helpers/SystemPrompts.hpp"
#include "ApplicationStore/Workflows/WorkflowFrame.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/SmartDocumentQueueTables.hpp"
#include "Database/Tables/SmartDocumentUploadTables.hpp"
#include "Models/SmartDocuments/SmartDocumentJobs.hpp"

namespace quoril::ApplicationStore::RemoteProcessingQueue {

namespace {

using Models::SmartDocument;
using TurnCase = Models::SmartDocument::Turn::State::Case;

bool isEligible(const SmartDocument::Turn& turn, const Identifier& deviceID) {
    const auto* remote = turn.provider.remotePayload();
    if (!remote || remote->deviceID != deviceID || !turn.input) return false;
    switch (turn.state.stateCase()) {
        case TurnCase::pending: return true;
        case TurnCase::processing: return turn.outputs.empty() || turn.unexecutedApprovalRound().has_value();
        default: return false;
    }
}

bool isWrittenByUser(const Models::Attachment& attachment, const Models::CurrentUser& user) {
    if (user.account()) return attachment.lastUpdatedByAccountID == user.account()->id;
    return attachment.lastUpdatedByDeviceID == user.device().id;
}

bool hasQueuedWork(const Identifier& attachmentID, SQLite::DatabaseProtocol& database) {
    return Database::SmartDocumentNeedingRemoteProcessingTable::getForAttachmentID(attachmentID, database) ||
           Database::SmartDocumentNeedingLocalLLMTable::getForAttachmentID(attachmentID, database) ||
           Database::SmartDocumentUploadTable::getForAttachmentID(attachmentID, database) ||
           Database::InProgressSmartDocumentUploadTable::getForAttachmentID(attachmentID, database);
}

}  // namespace

std::int64_t queueRemoteProcessing(const Models::Attachment& attachment, const Models::CurrentUser& user,
                                   const Formatter& formatter, SQLite::DatabaseProtocol& database) {
    const auto document = attachment.smartDocument();
    if (!document || !isWrittenByUser(attachment, user)) return 0;
    const auto& deviceID = user.device().id;
    std::int64_t inserted = 0;
    for (const auto& message : document->messages) {
        const auto* turn = message.turn();
        if (!turn || !isEligible(*turn, deviceID)) continue;
        if (hasQueuedWork(attachment.id, database)) continue;
        const auto& inner = *turn->provider.remotePayload()->provider;
        Models::SmartDocumentNeedingRemoteProcessing::Metadata metadata{
            .version = 1,
            .provider = inner,
            .userInput = *turn->input,
            .messageID = turn->id,
            .assistantOutputID = std::nullopt,
            .systemPrompt = turn->systemPromptType.customText
                                ? *turn->systemPromptType.customText
                                : SystemPrompts::defaultInstructions(turn->provider, formatter),
            .customPrompt = user.account() ? user.account()->encryptedMetadata.customSystemPrompt() : std::nullopt};
        Database::SmartDocumentNeedingRemoteProcessingTable::insert(
            Models::SmartDocumentNeedingRemoteProcessing{.id = Identifier::random(16),
                                                         .attachmentID = attachment.id,
                                                         .itemID = attachment.itemID,
                                                         .targetDeviceID = deviceID,
                                                         .metadata = std::move(metadata),
                                                         .streamingContent = std::nullopt,
                                                         .attemptCount = 0,
                                                         .createdAt = Workflow::now()},
            database);
        ++inserted;
    }
    return inserted;
}

std::int64_t queueMissingRemoteProcessing(const Models::CurrentUser& user, const Formatter& formatter,
                                          SQLite::DatabaseProtocol& database) {
    std::int64_t inserted = 0;
    const auto waiting =
        Database::AttachmentTable::getAllMissingSmartDocumentNeedingRemoteProcessing(user.device().id, database);
    for (const auto& attachment : waiting) inserted += queueRemoteProcessing(attachment, user, formatter, database);
    return inserted;
}

}  // namespace quoril::ApplicationStore::RemoteProcessingQueue
