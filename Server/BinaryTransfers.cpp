#include "Server/BinaryTransfers.hpp"

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Platform/Foundation/FileDescriptor.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <utility>

namespace quoril::Server {

namespace {

constexpr std::int64_t maximumChunkSize = 64 << 20;

void writeWhole(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    // A name of its own per write: two uploads of one attachment at once never write into one file.
    auto temporary = path;
    temporary += ".partial-" + Identifier::random(16).pathComponent();
    UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!fd || writeAll(fd.get(), bytes) != 0 || ::fsync(fd.get()) != 0 || fd.close() != 0) {
        throw std::runtime_error("cannot write " + temporary.string());
    }
    std::filesystem::rename(temporary, path);
}

std::optional<std::string> topicID(std::string_view topic, std::string_view prefix) {
    if (!topic.starts_with(prefix)) return std::nullopt;
    return std::string(topic.substr(prefix.size()));
}

const std::string& requiredText(const JSON& json, std::string_view key) {
    const JSON* value = json.find(key);
    const std::string* text = value ? value->stringValue() : nullptr;
    if (!text) throw TransferRefused(400, "missing " + std::string(key));
    return *text;
}

std::int64_t requiredInteger(const JSON& json, std::string_view key) {
    const JSON* value = json.find(key);
    auto number = value ? value->integerValue() : std::nullopt;
    if (!number) throw TransferRefused(400, "missing " + std::string(key));
    return *number;
}

JSON payloadObject(const UploadFrame& frame) {
    try {
        JSON json =
            JSON::decode(std::string_view(reinterpret_cast<const char*>(frame.payload.data()), frame.payload.size()));
        if (!json.dictionaryValue()) throw TransferRefused(400, "payload is not an object");
        return json;
    } catch (const JSON::Error&) {
        throw TransferRefused(400, "payload is not JSON");
    }
}

bool isRecordEvent(std::string_view event) {
    return event == "create_timeline" || event == "create_timeline_link" || event == "create_item" ||
           event == "add_item_to_space" || event == "create_attachment";
}

const char* statusName(unsigned status) {
    switch (status) {
        case 400: return "bad_request";
        case 403: return "forbidden";
        case 404: return "not_found";
        case 409: return "conflict";
        case 410: return "gone";
        case 413: return "payload_too_large";
        default: return "internal_server_error";
    }
}

}  // namespace

HTTPAnswer uploadRefusal(unsigned status, std::string_view message) {
    return {status, JSON::dictionary({{"code", JSON(status)},
                                      {"name", JSON(std::string(statusName(status)))},
                                      {"message", JSON(std::string(message))}})};
}

BinaryStore::BinaryStore(std::filesystem::path root) : root_(std::move(root)) {
    std::filesystem::create_directories(root_);
}

bool BinaryStore::isSafeIdentifier(std::string_view text) {
    if (text.empty() || text.size() > 64) return false;
    for (char c : text) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

std::optional<StoredFile> BinaryStore::file(const std::string& attachmentID) const {
    if (!isSafeIdentifier(attachmentID)) return std::nullopt;
    std::lock_guard lock(mutex_);
    std::ifstream input(root_ / attachmentID / "record.json", std::ios::binary);
    if (!input) return std::nullopt;
    std::string text(std::istreambuf_iterator<char>(input), {});
    JSON json = JSON::decode(text);
    // Records written before the tag was kept held only content that ended with a final chunk.
    const JSON* finalTag = json.find("ends_with_final_tag");
    return StoredFile{attachmentID,
                      *json.find("creator_device_id")->stringValue(),
                      *json.find("chunk_count")->integerValue(),
                      *json.find("max_chunk_byte_size")->integerValue(),
                      *json.find("complete")->boolValue(),
                      finalTag ? finalTag->boolValue().value_or(true) : true};
}

void BinaryStore::save(const StoredFile& file) {
    if (!isSafeIdentifier(file.attachmentID)) throw std::invalid_argument("unsafe attachment identifier");
    JSON json = JSON::dictionary({{"creator_device_id", JSON(file.creatorDeviceID)},
                                  {"chunk_count", JSON(file.chunkCount)},
                                  {"max_chunk_byte_size", JSON(file.maxChunkSize)},
                                  {"complete", JSON(file.complete)},
                                  {"ends_with_final_tag", JSON(file.endsWithFinalTag)}});
    const auto text = json.encode();
    std::lock_guard lock(mutex_);
    std::filesystem::create_directories(root_ / file.attachmentID);
    writeWhole(root_ / file.attachmentID / "record.json",
               {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

std::filesystem::path BinaryStore::chunkPath(const std::string& attachmentID, std::int64_t index) const {
    if (!isSafeIdentifier(attachmentID)) throw std::invalid_argument("unsafe attachment identifier");
    return root_ / attachmentID / std::to_string(index);
}

void BinaryStore::writeChunk(const std::string& attachmentID, std::int64_t index,
                             std::span<const std::uint8_t> cipher) {
    writeWhole(chunkPath(attachmentID, index), cipher);
}

UploadSession::UploadSession(BinaryStore& store, std::string deviceID)
    : store_(store), deviceID_(std::move(deviceID)) {}

bool UploadSession::needsRecordsBefore(const UploadFrame& frame) const {
    return hasPendingRecords() && (!frame.isJSON || frame.topic.starts_with("uploads:"));
}

std::vector<UploadRecord> UploadSession::takeRecords() {
    return std::exchange(records_, {});
}

void UploadSession::recordsApplied() {
    records_.clear();
    if (pendingFile_) store_.save(*pendingFile_);
    pendingFile_.reset();
}

void UploadSession::apply(const UploadFrame& frame) {
    if (frame.isJSON) {
        applyJSON(frame);
    } else {
        applyChunk(frame);
    }
}

void UploadSession::applyJSON(const UploadFrame& frame) {
    if (upload_ && nextChunk_ > 0) throw TransferRefused(400, "change after content");
    JSON payload = payloadObject(frame);
    applyRecordChecks(frame, payload);
    if (isRecordEvent(frame.event) && !frame.topic.starts_with("uploads:")) {
        records_.push_back({frame.topic, frame.event, std::move(payload)});
    }
}

void UploadSession::applyRecordChecks(const UploadFrame& frame, const JSON& payload) {
    if (auto device = topicID(frame.topic, "devices:")) {
        if (*device != deviceID_) throw TransferRefused(403, "another device's topic");
        if (frame.event == "create_timeline") {
            const JSON* timeline = payload.find("timeline");
            if (!timeline) throw TransferRefused(400, "missing timeline");
            createdTimelines_.insert(requiredText(*timeline, "id"));
        } else if (frame.event == "create_attachment") {
            const auto& id = requiredText(payload, "id");
            if (!BinaryStore::isSafeIdentifier(id)) throw TransferRefused(400, "malformed attachment id");
            if (requiredText(payload, "created_by_device_id") != deviceID_) {
                throw TransferRefused(403, "attachment of another device");
            }
            const JSON* file = payload.find("file");
            if (!file || file->isNull()) return;
            StoredFile record{id, deviceID_, requiredInteger(*file, "chunk_count"),
                              requiredInteger(*file, "max_chunk_byte_size"), false};
            if (record.chunkCount < 0 || record.chunkCount > (1LL << 32) || record.maxChunkSize <= 17 ||
                record.maxChunkSize > maximumChunkSize) {
                throw TransferRefused(400, "unreasonable file record");
            }
            if (auto stored = store_.file(id)) {
                // A retried upload replays the same record: the same is no change, anything else a conflict.
                if (stored->creatorDeviceID != deviceID_) throw TransferRefused(403, "attachment of another device");
                if (stored->chunkCount != record.chunkCount || stored->maxChunkSize != record.maxChunkSize) {
                    throw TransferRefused(409, "different file record");
                }
                return;
            }
            if (pendingFile_ && pendingFile_->attachmentID != id) throw TransferRefused(400, "second file record");
            pendingFile_ = record;
        }
        return;
    }
    if (auto timeline = topicID(frame.topic, "timelines:")) {
        if (frame.event == "phx_join") {
            if (!createdTimelines_.contains(*timeline)) throw TransferRefused(403, "timeline not joined");
            joinedTimelines_.insert(*timeline);
        } else if (!joinedTimelines_.contains(*timeline)) {
            throw TransferRefused(403, "timeline not joined");
        }
        return;
    }
    if (auto attachment = topicID(frame.topic, "uploads:")) {
        if (frame.event != "phx_join" || requiredText(payload, "id") != *attachment) {
            throw TransferRefused(400, "malformed upload join");
        }
        if (upload_) throw TransferRefused(400, "second upload join");
        auto stored = pendingFile_ && pendingFile_->attachmentID == *attachment ? pendingFile_ : store_.file(*attachment);
        if (!stored) throw TransferRefused(404, "unknown attachment");
        if (stored->creatorDeviceID != deviceID_) throw TransferRefused(403, "attachment of another device");
        upload_ = stored;
        return;
    }
    throw TransferRefused(403, "topic not allowed");
}

void UploadSession::applyChunk(const UploadFrame& frame) {
    if (!upload_ || frame.topic != "uploads:" + upload_->attachmentID || frame.event != "upload_chunk") {
        throw TransferRefused(403, "chunk outside a joined upload");
    }
    auto chunk = UploadChunk::parse(frame.payload);
    if (!chunk) throw TransferRefused(400, "malformed chunk");
    if (chunk->index != nextChunk_ || nextChunk_ >= upload_->chunkCount)
        throw TransferRefused(400, "chunk out of order");
    const bool isLast = nextChunk_ + 1 == upload_->chunkCount;
    // Content of a whole number of full slices ends without a final chunk; before the last, none may be final.
    if (chunk->isFinal && !isLast) throw TransferRefused(400, "final flag before the last chunk");
    if (static_cast<std::int64_t>(chunk->cipher.size()) > upload_->maxChunkSize + 17) {
        throw TransferRefused(413, "chunk too large");
    }
    // Complete content is never rewritten: a replayed body is checked frame by frame and changes nothing.
    if (!upload_->complete) store_.writeChunk(upload_->attachmentID, nextChunk_, chunk->cipher);
    nextChunk_ += 1;
    if (isLast && !upload_->complete) {
        store_.save({upload_->attachmentID, upload_->creatorDeviceID, upload_->chunkCount, upload_->maxChunkSize, true,
                     chunk->isFinal});
    }
}

void UploadSession::finish(bool atFrameBoundary) {
    if (!atFrameBoundary) throw TransferRefused(400, "body ends inside a frame");
    if (hasPendingRecords()) throw std::logic_error("upload records not applied");
    if (upload_ && nextChunk_ != upload_->chunkCount) throw TransferRefused(400, "missing chunks");
}

std::optional<std::string> UploadSession::completedFile() const {
    if (!upload_ || nextChunk_ != upload_->chunkCount) return std::nullopt;
    return upload_->attachmentID;
}

DownloadPlan DownloadPlan::make(const BinaryStore& store, const std::string& deviceID,
                                const std::string& attachmentID, bool mayRead) {
    auto file = store.file(attachmentID);
    if (!file) throw TransferRefused(404, "unknown attachment");
    if (file->creatorDeviceID != deviceID && !mayRead) throw TransferRefused(403, "no access");
    if (!file->complete) throw TransferRefused(409, "file not complete");
    DownloadPlan plan;
    for (std::int64_t index = 0; index < file->chunkCount; ++index) {
        auto path = store.chunkPath(attachmentID, index);
        const auto size = std::filesystem::file_size(path);
        plan.records.push_back(
            {path, static_cast<std::uint32_t>(size), index + 1 == file->chunkCount && file->endsWithFinalTag});
        plan.contentLength += 16 + size;
    }
    return plan;
}

Data DownloadPlan::recordHeader(std::uint32_t index, bool isFinal, std::uint32_t length) {
    Data header{0x2A};
    for (int i = 0; i < 4; ++i) header.push_back(static_cast<std::uint8_t>(index >> (8 * i)));
    const std::string_view tag = isFinal ? "final  " : "message";
    header.insert(header.end(), tag.begin(), tag.end());
    for (int i = 0; i < 4; ++i) header.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    return header;
}

}  // namespace quoril::Server
