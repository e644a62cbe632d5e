#include "ApplicationStore/Helpers/StreamedTurnMerge.hpp"

#include "Models/SmartDocuments/SmartDocumentApprovals.hpp"
#include "Models/SmartDocuments/SmartDocumentMessage.hpp"
#include "Models/SmartDocuments/SmartDocumentOutputEntry.hpp"
#include "Models/SmartDocuments/SmartDocumentOutputs.hpp"
#include "Models/SmartDocuments/SmartDocumentTurn.hpp"

#include <algorithm>

namespace quoril::ApplicationStore {

namespace {

using Models::AttachmentEncryptedMetadata;
using Models::AttachmentEncryptedMetadataType;
using Models::SmartDocument;
using StateCase = SmartDocument::TurnState::Case;

Models::Attachment rebuilt(const Models::Attachment& attachment, const SmartDocument& document) {
    auto type = attachment.encryptedMetadata.type();
    auto result = attachment;
    switch (type.kind()) {
    case AttachmentEncryptedMetadataType::Case::conversation:
        result.encryptedMetadata =
            AttachmentEncryptedMetadata::conversation(document, type.as<AttachmentEncryptedMetadataType::Conversation>()->target);
        break;
    case AttachmentEncryptedMetadataType::Case::job: result.encryptedMetadata = AttachmentEncryptedMetadata::job(document); break;
    case AttachmentEncryptedMetadataType::Case::smartDocument:
        result.encryptedMetadata = AttachmentEncryptedMetadata::smartDocument(document);
        break;
    default: break;
    }
    return result;
}

std::vector<SmartDocument::ApprovalDecisionSet> decisionSets(const SmartDocument::Turn& turn) {
    std::vector<SmartDocument::ApprovalDecisionSet> sets;
    for (const auto& output : turn.outputs) {
        if (const auto* decisions = output.approvalDecisions()) sets.push_back(*decisions);
    }
    return sets;
}

bool involvesTools(const SmartDocument::Turn& turn) {
    return std::any_of(turn.outputs.begin(), turn.outputs.end(), [](const SmartDocument::AssistantOutputOrTool& output) {
        const auto* assistant = output.assistant();
        return !assistant || (assistant->toolCalls && !assistant->toolCalls->empty());
    });
}

bool remoteReplacesLocal(const SmartDocument::Turn& local, const SmartDocument::Turn& remote) {
    auto localState = local.state.stateCase();
    if (localState == StateCase::failed || localState == StateCase::completed || localState == StateCase::canceled) return false;
    auto remoteSets = decisionSets(remote);
    for (const auto& set : decisionSets(local)) {
        if (std::find(remoteSets.begin(), remoteSets.end(), set) == remoteSets.end()) return false;
    }
    if (remote.state.stateCase() != StateCase::processing) return true;
    if (local.pendingApprovalRound() && !remote.pendingApprovalRound()) return false;
    if (involvesTools(local) && !involvesTools(remote)) return false;
    return localState == StateCase::pending || localState == StateCase::processing;
}

}  // namespace

Models::Attachment applying(const Models::Attachment& attachment, std::string_view streamingContent,
                            const Identifier& turnID, const std::optional<Identifier>& outputID) {
    auto document = attachment.smartDocument();
    if (!document) return attachment;
    auto message = std::find_if(document->messages.begin(), document->messages.end(),
                                [&](const SmartDocument::Message& message) { return message.id() == turnID; });
    if (message == document->messages.end() || !message->turn()) return attachment;
    auto id = outputID ? *outputID : Identifier::random(16);
    auto turn = *message->turn();
    bool present = std::any_of(turn.outputs.begin(), turn.outputs.end(), [&](const SmartDocument::AssistantOutputOrTool& output) {
        return output.assistant() && output.assistant()->id == id;
    });
    if (!present) {
        turn.outputs.emplace_back(SmartDocument::AssistantOutput{id, std::string(streamingContent), std::nullopt, std::nullopt});
    }
    *message = SmartDocument::Message(std::move(turn));
    return rebuilt(attachment, *document);
}

Models::Attachment applying(const Models::Attachment& attachment,
                            const std::vector<Models::StreamingRemoteTurn>& remoteTurns) {
    if (remoteTurns.empty()) return attachment;
    auto document = attachment.smartDocument();
    if (!document) return attachment;
    bool replaced = false;
    for (const auto& remoteTurn : remoteTurns) {
        auto remote = remoteTurn.turn();
        if (!remote) continue;
        auto message = std::find_if(document->messages.begin(), document->messages.end(),
                                    [&](const SmartDocument::Message& message) { return message.id() == remote->id; });
        if (message == document->messages.end() || !message->turn()) continue;
        if (!remoteReplacesLocal(*message->turn(), *remote)) continue;
        *message = SmartDocument::Message(std::move(*remote));
        replaced = true;
    }
    return replaced ? rebuilt(attachment, *document) : attachment;
}

bool shouldReceiveStreamingRemoteTurns(const Models::Attachment& attachment) {
    if (attachment.generation <= 0) return false;
    auto document = attachment.smartDocument();
    return document && std::any_of(document->messages.begin(), document->messages.end(), [](const SmartDocument::Message& message) {
               return message.turn() && message.turn()->provider.isRemote();
           });
}

}  // namespace quoril::ApplicationStore
