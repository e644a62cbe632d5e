#pragma once

#include "Identifier/Identifier.hpp"
#include "Models/Attachments/AttachmentFile.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/Coding/ModelErrors.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Date.hpp"
#include "Platform/Foundation/URL.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The queue records of the work that moves attachment content between this device and the server, and of
// the work done on attachments afterwards.
namespace quoril::Models {

struct Attachment;

// A file whose content should be fetched; higher priority first, lowered on every failed attempt.
struct AttachmentFileNeedingDownload {
    Identifier id;  // the attachment file's
    std::int64_t priority = 0;
    Date createdAt;

    // Lowers the priority by one (never below the smallest integer).
    void prepareForRetry() noexcept;
    // Given up below -3.
    bool shouldCancel() const noexcept { return priority < -3; }

    friend bool operator==(const AttachmentFileNeedingDownload&, const AttachmentFileNeedingDownload&) = default;
    std::size_t hash() const noexcept { return hashFields(id, priority, createdAt); }
};

// A requested download of an attachment's content; `relativePath` names the content once it is written.
struct Download {
    Identifier id;
    Identifier attachmentID;
    Identifier itemID;
    std::optional<std::string> relativePath;
    Date createdAt;

    // A new download (fresh identifier, now) of an attachment that has a file; none for one without.
    static std::optional<Download> make(const Attachment& attachment);
    std::optional<URL> fileURL(const RelativePathResolver& resolver) const;

    friend bool operator==(const Download&, const Download&) = default;
    std::size_t hash() const noexcept { return hashFields(id, attachmentID, itemID, relativePath, createdAt); }
};

struct InProgressDownload {
    Identifier id;
    Identifier attachmentID;
    Identifier itemID;
    Identifier downloadID;
    std::int64_t downloadedBytes = 0;
    std::int64_t totalByteSize = 0;  // 0 while unknown
    Date createdAt;

    // At 0 of an unknown total.
    static InProgressDownload make(const Download& download, Date date);
    // 0 while the total is 0 or less; otherwise the share received, within 0 to 1.
    double progress() const noexcept;

    friend bool operator==(const InProgressDownload&, const InProgressDownload&) = default;
    std::size_t hash() const noexcept {
        return hashFields(id, attachmentID, itemID, downloadID, downloadedBytes, totalByteSize, createdAt);
    }
};

struct InProgressEncryption {
    Identifier id;
    Identifier attachmentID;
    Identifier itemID;
    Identifier spaceID;
    std::int64_t encryptedBytes = 0;
    std::int64_t totalByteSize = 0;
    Date createdAt;

    // The share done within 0 to 1; for a total of 0, 0 when nothing is done and 1 otherwise.
    double progress() const noexcept;

    friend bool operator==(const InProgressEncryption&, const InProgressEncryption&) = default;
    std::size_t hash() const noexcept {
        return hashFields(id, attachmentID, itemID, spaceID, encryptedBytes, totalByteSize, createdAt);
    }
};

// An encrypted file waiting to be sent.
struct Upload {
    Identifier id;
    Identifier attachmentID;
    Identifier itemID;
    std::int64_t encryptedFileSize = 0;
    Data encryptedKey;
    std::string relativePath;
    std::optional<StreamEncryptionMetadata> encryptionMetadata;
    Date createdAt;
    Date nextAttemptAt;

    URL fileURL(const RelativePathResolver& resolver) const { return resolver(relativePath); }
    // The fields, with the sealed key and the stream header given only by their sizes.
    std::string description() const;

    friend bool operator==(const Upload&, const Upload&) = default;
    std::size_t hash() const noexcept {
        return hashFields(id, attachmentID, itemID, encryptedFileSize, encryptedKey, relativePath, encryptionMetadata,
                          createdAt, nextAttemptAt);
    }
};

struct InProgressUpload {
    Identifier id;
    Identifier attachmentID;
    Identifier itemID;
    Identifier uploadID;
    std::string relativePath;
    std::int64_t uploadedBytes = 0;
    std::int64_t totalByteSize = 0;
    Date createdAt;

    // At 0 of the upload's encrypted size.
    static InProgressUpload make(const Upload& upload, Date date);
    // As InProgressEncryption's.
    double progress() const noexcept;
    URL fileURL(const RelativePathResolver& resolver) const { return resolver(relativePath); }

    friend bool operator==(const InProgressUpload&, const InProgressUpload&) = default;
    std::size_t hash() const noexcept {
        return hashFields(id, attachmentID, itemID, uploadID, relativePath, uploadedBytes, totalByteSize, createdAt);
    }
};

// A piece of work still to be done on an attachment.
struct AttachmentNeedingProcessing {
    enum class Kind { advancedTextExtraction, backgroundSmartRename, basicTextExtraction, searchIndexing, thumbnail };
    struct KindDecodingErrorTraits {
        static constexpr const char* errorDomain = "AttachmentNeedingProcessing.Kind.DecodingError";
        static constexpr const char* caseName = "invalidProcessingKind";
    };
    using KindDecodingError = RefusedTextError<KindDecodingErrorTraits>;

    Identifier id;  // the attachment's
    Kind kind = Kind::thumbnail;
    Date createdAt;

    // The stored texts ("text_extraction" for the basic extraction), matched exactly.
    static std::string_view rawValue(Kind kind) noexcept;
    static std::optional<Kind> kindFromRawValue(std::string_view text) noexcept;
    // Throws KindDecodingError with the text that names no kind.
    static Kind decodeKind(std::string_view text);

    friend bool operator==(const AttachmentNeedingProcessing&, const AttachmentNeedingProcessing&) = default;
    std::size_t hash() const noexcept { return hashFields(id, static_cast<int>(kind), createdAt); }
};

// The quality of a generated thumbnail.
enum class ThumbnailQuality { low, standard };
inline constexpr std::array<ThumbnailQuality, 2> allThumbnailQualities{ThumbnailQuality::low,
                                                                       ThumbnailQuality::standard};
// "low" and "default".
std::string_view rawValue(ThumbnailQuality quality) noexcept;
std::optional<ThumbnailQuality> thumbnailQualityFromRawValue(std::string_view text) noexcept;

}  // namespace quoril::Models
