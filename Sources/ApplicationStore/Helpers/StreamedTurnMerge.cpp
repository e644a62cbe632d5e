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
            result.encryptedMetadata = AttachmentEncryptedMetadata::conversation(
                document, type.as<AttachmentEncryptedMetadataType::Conversation>()->target);
            break;
        case AttachmentEncryptedMetadataType::Case::job:
            result.encryptedMetadata = AttachmentEncryptedMetadata::job(document);
            break;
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
    return std::any_of(turn.outputs.begin(), turn.outputs.end(),
                       [](const SmartDocument::AssistantOutputOrTool& output) {
                           const auto* assistant = output.assistant();
                           return !assistant || (assistant->toolCalls && !assistant->toolCalls->empty());
                       });
}

bool remoteReplacesLocal(const SmartDocument::Turn& local, const SmartDocument::Turn& remote) {
    auto localState = local.state.stateCase();
    if (localState == StateCase::failed || localState == StateCase::completed || localState == StateCase::canceled)
        return false;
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
    // This runs for every streamed chunk, so it edits the stored document's JSON where the turn sits instead
    // of reading and writing the whole document; the JSON's arrays and objects are shared, so only the path
    // to the turn is copied.
    const auto& json = attachment.encryptedMetadata.json();
    const auto* type = json.stringValue("type");
    if (!type || (*type != "conversation" && *type != "job" && *type != "smart_document")) return attachment;
    const auto* messages = json.arrayValue("messages");
    if (!messages) return attachment;
    const auto& id = turnID.base64URLEncodedString();
    auto message = std::find_if(messages->begin(), messages->end(), [&](const JSON& message) {
        const auto* kind = message.stringValue("type");
        bool isContext = kind && (*kind == "text_context" || *kind == "image_context");
        const auto* messageID = message.stringValue(isContext ? "attachment_id" : "id");
        return messageID && *messageID == id;
    });
    if (message == messages->end()) return attachment;
    const auto* kind = message->stringValue("type");
    const auto* outputs = message->arrayValue("outputs");
    if (!kind || *kind != "turn" || !outputs) return attachment;

    auto output = outputID ? *outputID : Identifier::random(16);
    bool present = std::any_of(outputs->begin(), outputs->end(), [&](const JSON& entry) {
        const auto* entryType = entry.stringValue("type");
        const auto* entryID = entry.stringValue("id");
        return entryType && *entryType == "assistant_output" && entryID && *entryID == output.base64URLEncodedString();
    });
    if (present) return attachment;

    auto changedOutputs = *outputs;
    changedOutputs.push_back(
        SmartDocument::AssistantOutput{output, std::string(streamingContent), std::nullopt, std::nullopt}.toJSON());
    auto changedMessage = *message;
    changedMessage.set("outputs", JSON::array(std::move(changedOutputs)));
    auto changedMessages = *messages;
    changedMessages[static_cast<std::size_t>(message - messages->begin())] = std::move(changedMessage);
    auto changed = json;
    changed.set("messages", JSON::array(std::move(changedMessages)));
    auto result = attachment;
    result.encryptedMetadata = AttachmentEncryptedMetadata::fromNormalizedJSON(std::move(changed));
    return result;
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
    return document &&
           std::any_of(document->messages.begin(), document->messages.end(), [](const SmartDocument::Message& message) {
               return message.turn() && message.turn()->provider.isRemote();
           });
}

}  // namespace quoril::ApplicationStore
