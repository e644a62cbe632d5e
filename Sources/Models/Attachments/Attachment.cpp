#include "Models/Attachments/Attachment.hpp"

#include "Models/Coding/EnumTable.hpp"
#include "Models/Accounts/IntegrationURL.hpp"

namespace quoril::Models {
namespace {

using State = Attachment::UploadEncodingState;
using Kind = AttachmentMetadata::AttachmentType::Case;
using EncryptedCase = AttachmentEncryptedMetadataType::Case;

constexpr EnumTable<State, 3> stateTable{{{
    {State::started, "started"},
    {State::failed, "failed"},
    {State::finished, "finished"},
}}};

bool hasImageKind(const AttachmentFile& file) {
    using UTTypeExtensions::UTType;
    return file.kind.conforms(UTType::image()) || file.kind == UTType::livePhoto();
}

// A child with a file of an image kind whose plain type is `kind`.
bool isDerivedImage(const Attachment& attachment, Kind kind) {
    return !attachment.isOriginal() && attachment.file && attachment.metadata.type().kind() == kind &&
           hasImageKind(*attachment.file);
}

}  // namespace

std::string_view Attachment::rawValue(UploadEncodingState state) noexcept {
    return stateTable.rawValue(state);
}

std::optional<Attachment::UploadEncodingState> Attachment::uploadEncodingStateFromRawValue(
    std::string_view text) noexcept {
    return stateTable.value(text);
}

bool Attachment::hasLocalChanges() const {
    if (!compareBase) return true;
    return compareBase->metadata != metadata || compareBase->encryptedMetadata != encryptedMetadata ||
           compareBase->links != links;
}

RemoteAttachment Attachment::remoteAttachment(Data encryptedKey, Data encryptedMetadata) const {
    std::optional<RemoteAttachmentFile> remoteFile;
    if (file) remoteFile = file->remoteAttachmentFile();
    return RemoteAttachment{id,
                            itemID,
                            createdByDeviceID,
                            createdByAccountID,
                            parentID,
                            generation,
                            std::move(encryptedKey),
                            metadata.json(),
                            std::move(encryptedMetadata),
                            std::move(remoteFile),
                            createdAt,
                            updatedAt,
                            std::nullopt,
                            links};
}

bool Attachment::isDefaultThumbnail() const {
    return isDerivedImage(*this, Kind::thumbnail);
}

bool Attachment::isLowQualityThumbnail() const {
    return isDerivedImage(*this, Kind::lowQualityThumbnail);
}

bool Attachment::isIcon() const {
    return isDerivedImage(*this, Kind::icon);
}

bool Attachment::canIndexForSearch() const {
    using UTTypeExtensions::UTType;
    switch (metadata.type().kind()) {
        case Kind::icon:
        case Kind::lowQualityThumbnail:
        case Kind::thumbnail:
        case Kind::videoPreview: return false;
        default: break;
    }
    switch (encryptedKind()) {
        case EncryptedCase::file:
            return file && file->isLocal() &&
                   (file->kind.conforms(UTType::text()) || hasImageKind(*file) || file->kind.isVideo());
        case EncryptedCase::job:
        case EncryptedCase::unknown: return false;
        case EncryptedCase::conversation:
        case EncryptedCase::extractedText:
        case EncryptedCase::link:
        case EncryptedCase::note:
        case EncryptedCase::smartDocument: return true;
    }
    return false;
}

bool Attachment::canExtractText() const {
    using UTTypeExtensions::UTType;
    if (!isOriginal()) return false;
    if (file && file->isLocal())
        return hasImageKind(*file) || file->kind == UTType::pdf() || file->kind == UTType::wordDocumentXML() ||
               file->kind.conforms(UTType::webArchive());
    return isLink() && !integrationURL();
}

bool Attachment::canBenefitFromAdvancedTextExtraction() const {
    using UTTypeExtensions::UTType;
    if (!isOriginal() || !file || !file->isLocal()) return false;
    return hasImageKind(*file) || file->kind == UTType::pdf();
}

std::optional<URL> Attachment::integrationURL() const {
    AttachmentEncryptedMetadataType type = encryptedMetadata.type();
    const auto* link = type.as<AttachmentEncryptedMetadataType::Link>();
    if (!link || !IntegrationURL::isSupported(link->url.absoluteString())) return std::nullopt;
    return link->url;
}

bool Attachment::isAdvancedExtractedText() const {
    AttachmentEncryptedMetadataType type = encryptedMetadata.type();
    const auto* text = type.as<AttachmentEncryptedMetadataType::ExtractedText>();
    return text && text->source.starts_with("advanced-");
}

std::optional<Attachment> Attachment::asNote() const {
    if (!isNote()) return std::nullopt;
    return *this;
}

std::optional<SmartDocument> Attachment::smartDocument() const {
    AttachmentEncryptedMetadataType type = encryptedMetadata.type();
    const SmartDocument* document = type.smartDocument();
    if (!document) return std::nullopt;
    return *document;
}

bool Attachment::isWaitingForLLMResponse() const {
    auto document = smartDocument();
    if (!document || document->messages.empty()) return false;
    const SmartDocument::Turn* turn = document->messages.back().turn();
    if (!turn) return false;
    using State = SmartDocument::TurnState::Case;
    switch (turn->state.stateCase()) {
        case State::retrying:
        case State::processing:
        case State::awaitingApproval: return true;
        case State::pending: return turn->outputs.empty();
        case State::failed:
        case State::completed:
        case State::canceled: return false;
    }
    return false;
}

bool Attachment::isBrainstormAwaitingApproval() const {
    AttachmentEncryptedMetadataType type = encryptedMetadata.type();
    const auto* brainstorm = type.as<AttachmentEncryptedMetadataType::Brainstorm>();
    if (!brainstorm) return false;
    const SmartDocument::Turn* turn = lastTurn(brainstorm->document.messages);
    return turn && turn->state.stateCase() == SmartDocument::TurnState::Case::awaitingApproval;
}

std::optional<AttachmentTarget> Attachment::conversationTarget() const {
    AttachmentEncryptedMetadataType type = encryptedMetadata.type();
    const auto* conversation = type.as<AttachmentEncryptedMetadataType::Conversation>();
    if (!conversation) return std::nullopt;
    return conversation->target;
}

std::optional<AttachmentTarget::Point> Attachment::conversationTargetPoint() const {
    auto target = conversationTarget();
    if (!target || !target->pointValue()) return std::nullopt;
    return *target->pointValue();
}

std::optional<double> Attachment::conversationTargetTimestamp() const {
    auto target = conversationTarget();
    if (!target) return std::nullopt;
    return target->timestampValue();
}

std::size_t Attachment::hash() const noexcept {
    return hashFields(id, itemID, createdByDeviceID, createdByAccountID, lastUpdatedByDeviceID, lastUpdatedByAccountID,
                      parentID, generation, key, metadata, encryptedMetadata, rawValue(uploadEncodingState), createdAt,
                      updatedAt, localViewedAt, needsPeriodicUpdate, file, compareBase, uiVersion, links);
}

bool operator<(const Attachment& left, const Attachment& right) noexcept {
    if (left.updatedAt != right.updatedAt) return left.updatedAt > right.updatedAt;
    if (left.createdAt != right.createdAt) return left.createdAt > right.createdAt;
    return right.id < left.id;
}

}  // namespace quoril::Models
