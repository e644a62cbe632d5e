#pragma once

#include "Platform/Foundation/Data.hpp"
#include "Server/DeviceRegistry.hpp"
#include "Server/UploadFrameParser.hpp"
#include "Server/UploadRecords.hpp"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quoril::Server {

// A transfer the server will not serve, with the status to answer.
// The body of a refused upload, in the form the client decodes: {"code", "name", "message"}. The client reads
// code 410 as a space that is gone and drops the upload.
HTTPAnswer uploadRefusal(unsigned status, std::string_view message);

struct TransferRefused : std::runtime_error {
    TransferRefused(unsigned status, const std::string& reason) : std::runtime_error(reason), status(status) {}
    unsigned status;
};

// What the server knows of an attachment's content.
struct StoredFile {
    std::string attachmentID;
    std::string creatorDeviceID;
    std::int64_t chunkCount = 0;
    std::int64_t maxChunkSize = 0;
    bool complete = false;
    // The secret stream's tag of the last chunk as uploaded: content of a whole number of full slices ends with a
    // chunk tagged "message", and a reader must be told so.
    bool endsWithFinalTag = true;

    bool operator==(const StoredFile&) const = default;
};

// Attachment content on disk: <root>/<attachment>/record.json and one file per chunk's ciphertext, each written
// whole under a temporary name and renamed into place.
class BinaryStore {
public:
    explicit BinaryStore(std::filesystem::path root);

    std::optional<StoredFile> file(const std::string& attachmentID) const;
    void save(const StoredFile& file);
    void writeChunk(const std::string& attachmentID, std::int64_t index, std::span<const std::uint8_t> cipher);
    std::filesystem::path chunkPath(const std::string& attachmentID, std::int64_t index) const;

    // Identifiers become folder names: only unpadded base64url text of a sane length is one.
    static bool isSafeIdentifier(std::string_view text);

private:
    std::filesystem::path root_;
    mutable std::mutex mutex_;
};

// Applies the frames of one upload body for the device that sent it (the path's device, proven by its nonce).
// Throws TransferRefused at the first frame the device may not send. The body's record frames are checked as they
// come and kept; they must be applied (takeRecords, then recordsApplied) before the frame that needs them, the
// upload channel's join or a chunk, and before the body's end.
class UploadSession {
public:
    UploadSession(BinaryStore& store, std::string deviceID);

    const std::string& deviceID() const noexcept { return deviceID_; }
    // True when records wait to be applied before this frame.
    bool needsRecordsBefore(const UploadFrame& frame) const;
    bool hasPendingRecords() const noexcept { return !records_.empty() || pendingFile_.has_value(); }
    std::vector<UploadRecord> takeRecords();
    // The records are stored: the attachment's file record is kept from now on, so content may follow.
    void recordsApplied();
    void apply(const UploadFrame& frame);
    // The body ended: refused when it stopped inside a frame or before the last chunk of a joined upload.
    void finish(bool atFrameBoundary);
    // The attachment whose whole content this body carried (stored now, or checked against what was stored).
    std::optional<std::string> completedFile() const;

private:
    void applyJSON(const UploadFrame& frame);
    void applyRecordChecks(const UploadFrame& frame, const JSON& payload);
    void applyChunk(const UploadFrame& frame);

    BinaryStore& store_;
    std::string deviceID_;
    std::set<std::string> createdTimelines_;
    std::set<std::string> joinedTimelines_;
    std::vector<UploadRecord> records_;
    std::optional<StoredFile> pendingFile_;  // a new file record, saved once the records are applied
    std::optional<StoredFile> upload_;       // the joined upload channel's file
    std::int64_t nextChunk_ = 0;
};

// The download file of an attachment: one record per chunk, 0x2A u32 index, "message" or "final  ", u32 L, the
// ciphertext. Only the device that created the attachment may read it until the server keeps memberships.
struct DownloadPlan {
    struct Record {
        std::filesystem::path path;
        std::uint32_t length = 0;
        bool isFinal = false;
    };
    std::vector<Record> records;
    std::uint64_t contentLength = 0;

    // Throws TransferRefused: 404 unknown or malformed attachment, 403 another device's unless mayRead (the device
    // reaches the attachment's item otherwise, see DownloadAccess), 409 not complete.
    static DownloadPlan make(const BinaryStore& store, const std::string& deviceID, const std::string& attachmentID,
                             bool mayRead = false);
    static Data recordHeader(std::uint32_t index, bool isFinal, std::uint32_t length);
};

}  // namespace quoril::Server
