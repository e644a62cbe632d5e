#pragma once

#include "Identifier/Identifier.hpp"
#include "Models/Attachments/AttachmentEncryptedMetadata.hpp"
#include "Models/Attachments/AttachmentFile.hpp"
#include "Models/Attachments/AttachmentLink.hpp"
#include "Models/Attachments/AttachmentMetadata.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/Attachments/RemoteAttachment.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Date.hpp"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quoril::Models {

// The content unit of an item, in its local, decrypted form: a file, image, link, note, smart document,
// conversation or job the user added, or a thumbnail, icon, preview or extracted text derived from one. It
// holds the attachment's key in plain and its opened metadata, beside the fields only this device keeps.
struct Attachment {
    // How far the encryption of the attachment's file for upload has come.
    enum class UploadEncodingState { started, failed, finished };
    static std::string_view rawValue(UploadEncodingState state) noexcept;
    static std::optional<UploadEncodingState> uploadEncodingStateFromRawValue(std::string_view text) noexcept;

    // The synced parts as last received from the server: the common base of the sync engine's merges.
    struct CompareBase {
        AttachmentMetadata metadata;
        AttachmentEncryptedMetadata encryptedMetadata;
        std::vector<AttachmentLink> links;

        friend bool operator==(const CompareBase&, const CompareBase&) = default;
        std::size_t hash() const noexcept { return hashFields(metadata, encryptedMetadata, links); }
    };

    Identifier id;
    Identifier itemID;
    Identifier createdByDeviceID;
    std::optional<Identifier> createdByAccountID;
    std::optional<Identifier> lastUpdatedByDeviceID;   // this device only
    std::optional<Identifier> lastUpdatedByAccountID;  // this device only
    std::optional<Identifier> parentID;                // none for an original
    std::int64_t generation = 0;
    Data key;  // in plain; never printed
    AttachmentMetadata metadata;
    AttachmentEncryptedMetadata encryptedMetadata;
    UploadEncodingState uploadEncodingState = UploadEncodingState::started;  // this device only
    Date createdAt;
    Date updatedAt;
    std::optional<Date> localViewedAt;  // this device only
    bool needsPeriodicUpdate = false;   // this device only
    std::optional<AttachmentFile> file;
    std::optional<CompareBase> compareBase;  // this device only
    std::int64_t uiVersion = 1;              // this device only
    std::vector<AttachmentLink> links;

    // True without a compare base, or when the plain metadata, the sealed metadata or the links (in order)
    // differ from it; no other field counts.
    bool hasLocalChanges() const;

    // The server form, with the key and the descriptive metadata as the caller sealed them. The fields only
    // this device keeps, and the file's local path, stay behind; the creation time is the insertion time.
    RemoteAttachment remoteAttachment(Data encryptedKey, Data encryptedMetadata) const;

    bool isOriginal() const noexcept { return !parentID.has_value(); }
    bool isDefaultThumbnail() const;
    bool isLowQualityThumbnail() const;
    bool isThumbnail() const { return isDefaultThumbnail() || isLowQualityThumbnail(); }
    bool isIcon() const;
    bool isLocalDefaultThumbnail() const { return isDefaultThumbnail() && file->isLocal(); }
    bool isLocalLowQualityThumbnail() const { return isLowQualityThumbnail() && file->isLocal(); }
    bool isLocalThumbnail() const { return isThumbnail() && file->isLocal(); }
    bool isLocalIcon() const { return isIcon() && file->isLocal(); }

    // Roles by what the sealed metadata describes, read afresh on every call (unreadable counts as unknown).
    bool canIndexForSearch() const;
    bool canExtractText() const;
    bool canBenefitFromAdvancedTextExtraction() const;
    bool isLink() const { return encryptedKind() == AttachmentEncryptedMetadataType::Case::link; }
    // A link's URL when it is a Figma, GitHub or Slack integration URL.
    std::optional<URL> integrationURL() const;
    bool isLinkForIntegration() const { return integrationURL().has_value(); }
    bool isExtractedText() const { return encryptedKind() == AttachmentEncryptedMetadataType::Case::extractedText; }
    // Extracted text whose source begins with "advanced-".
    bool isAdvancedExtractedText() const;
    bool isFile() const { return encryptedKind() == AttachmentEncryptedMetadataType::Case::file; }
    bool isNote() const { return encryptedKind() == AttachmentEncryptedMetadataType::Case::note; }
    std::optional<Attachment> asNote() const;
    bool isBrainstorm() const { return encryptedKind() == AttachmentEncryptedMetadataType::Case::smartDocument; }
    bool isConversation() const { return encryptedKind() == AttachmentEncryptedMetadataType::Case::conversation; }
    bool isJob() const { return encryptedKind() == AttachmentEncryptedMetadataType::Case::job; }
    // The document of a conversation (without its target), job or brainstorm.
    std::optional<SmartDocument> smartDocument() const;
    // The last message is a turn that retries, is pending without outputs, processes or awaits approval.
    bool isWaitingForLLMResponse() const;
    // A brainstorm (not a conversation or job) whose last turn awaits approval.
    bool isBrainstormAwaitingApproval() const;
    // A conversation's target (which may itself be absent), and its point or moment.
    std::optional<AttachmentTarget> conversationTarget() const;
    std::optional<AttachmentTarget::Point> conversationTargetPoint() const;
    std::optional<double> conversationTargetTimestamp() const;

    friend bool operator==(const Attachment&, const Attachment&) = default;
    std::size_t hash() const noexcept;

private:
    AttachmentEncryptedMetadataType::Case encryptedKind() const { return encryptedMetadata.type().kind(); }
};

// Most recently updated first, then most recently created, then identifiers in descending text order.
bool operator<(const Attachment& left, const Attachment& right) noexcept;
inline bool operator>(const Attachment& left, const Attachment& right) noexcept {
    return right < left;
}
inline bool operator<=(const Attachment& left, const Attachment& right) noexcept {
    return !(right < left);
}
inline bool operator>=(const Attachment& left, const Attachment& right) noexcept {
    return !(left < right);
}

}  // namespace quoril::Models
