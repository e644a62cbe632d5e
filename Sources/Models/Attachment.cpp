#include "Models/Attachment.hpp"

#include "Models/EnumTable.hpp"

namespace quoril::Models {
namespace {

using State = Attachment::UploadEncodingState;
using Kind = AttachmentMetadata::AttachmentType::Case;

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
