#pragma once

#include "Identifier/Identifier.hpp"
#include "Models/AttachmentEncryptedMetadata.hpp"
#include "Models/AttachmentFile.hpp"
#include "Models/AttachmentLink.hpp"
#include "Models/AttachmentMetadata.hpp"
#include "Models/Hashing.hpp"
#include "Models/RemoteAttachment.hpp"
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

    friend bool operator==(const Attachment&, const Attachment&) = default;
    std::size_t hash() const noexcept;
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
