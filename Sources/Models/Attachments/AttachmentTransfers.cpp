#include "Models/Attachments/AttachmentTransfers.hpp"

#include "Models/Attachments/Attachment.hpp"
#include "Models/Coding/EnumTable.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace quoril::Models {
namespace {

using Kind = AttachmentNeedingProcessing::Kind;

constexpr EnumTable<Kind, 5> kindTable{{{
    {Kind::advancedTextExtraction, "advanced_text_extraction"},
    {Kind::backgroundSmartRename, "background_smart_rename"},
    {Kind::basicTextExtraction, "text_extraction"},
    {Kind::searchIndexing, "search_indexing"},
    {Kind::thumbnail, "thumbnail"},
}}};

constexpr EnumTable<ThumbnailQuality, 2> qualityTable{{{
    {ThumbnailQuality::low, "low"},
    {ThumbnailQuality::standard, "default"},
}}};

Identifier newIdentifier() {
    return Identifier::random(16);
}

// The quotient in floating point, within 0 to 1: not a number counts as 0 (so 0 of 0 is 0), and a positive
// count over a total of 0 is 1.
double clampedShare(std::int64_t done, std::int64_t total) noexcept {
    double share = static_cast<double>(done) / static_cast<double>(total);
    if (std::isnan(share)) return 0;
    return std::clamp(share, 0.0, 1.0);
}

}  // namespace

void AttachmentFileNeedingDownload::prepareForRetry() noexcept {
    if (priority > std::numeric_limits<std::int64_t>::min()) --priority;
}

std::optional<Download> Download::make(const Attachment& attachment) {
    if (!attachment.file) return std::nullopt;
    Date now = std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now());
    return Download{newIdentifier(), attachment.id, attachment.itemID, std::nullopt, now};
}

std::optional<URL> Download::fileURL(const RelativePathResolver& resolver) const {
    if (!relativePath) return std::nullopt;
    return resolver(*relativePath);
}

InProgressDownload InProgressDownload::make(const Download& download, Date date) {
    return InProgressDownload{newIdentifier(), download.attachmentID, download.itemID, download.id, 0, 0, date};
}

double InProgressDownload::progress() const noexcept {
    if (totalByteSize <= 0) return 0;
    return clampedShare(downloadedBytes, totalByteSize);
}

double InProgressEncryption::progress() const noexcept {
    return clampedShare(encryptedBytes, totalByteSize);
}

std::string Upload::description() const {
    std::string text =
        "Upload(id: " + id.base64URLEncodedString() + ", attachmentID: " + attachmentID.base64URLEncodedString() +
        ", itemID: " + itemID.base64URLEncodedString() + ", encryptedFileSize: " + std::to_string(encryptedFileSize) +
        ", encryptedKey: <" + std::to_string(encryptedKey.size()) + " bytes>, relativePath: " + relativePath +
        ", encryptionMetadata: ";
    if (encryptionMetadata)
        text += "(header: <" + std::to_string(encryptionMetadata->header.size()) +
                " bytes>, maxChunkSize: " + std::to_string(encryptionMetadata->maxChunkSize) +
                ", chunkCount: " + std::to_string(encryptionMetadata->chunkCount) + ")";
    else
        text += "nil";
    return text + ")";
}

InProgressUpload InProgressUpload::make(const Upload& upload, Date date) {
    return InProgressUpload{newIdentifier(),
                            upload.attachmentID,
                            upload.itemID,
                            upload.id,
                            upload.relativePath,
                            0,
                            upload.encryptedFileSize,
                            date};
}

double InProgressUpload::progress() const noexcept {
    return clampedShare(uploadedBytes, totalByteSize);
}

std::string_view AttachmentNeedingProcessing::rawValue(Kind kind) noexcept {
    return kindTable.rawValue(kind);
}

std::optional<Kind> AttachmentNeedingProcessing::kindFromRawValue(std::string_view text) noexcept {
    return kindTable.value(text);
}

Kind AttachmentNeedingProcessing::decodeKind(std::string_view text) {
    auto kind = kindTable.value(text);
    if (!kind) throw KindDecodingError(std::string(text));
    return *kind;
}

std::string_view rawValue(ThumbnailQuality quality) noexcept {
    return qualityTable.rawValue(quality);
}

std::optional<ThumbnailQuality> thumbnailQualityFromRawValue(std::string_view text) noexcept {
    return qualityTable.value(text);
}

}  // namespace quoril::Models
