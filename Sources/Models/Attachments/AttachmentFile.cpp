#include "Models/Attachments/AttachmentFile.hpp"

#include "Models/Coding/EnumTable.hpp"
#include "Models/Coding/WireReader.hpp"
#include "Models/Coding/WireWriter.hpp"

namespace quoril::Models {
namespace {

constexpr EnumTable<AttachmentFile::State, 3> stateTable{{{
    {AttachmentFile::State::cancelled, "cancelled"},
    {AttachmentFile::State::complete, "complete"},
    {AttachmentFile::State::incomplete, "incomplete"},
}}};

}  // namespace

RemoteAttachmentFile RemoteAttachmentFile::fromWire(const JSON& json) {
    WireReader reader(json, "RemoteAttachmentFile", WireReader::outgoingActivityFailure);
    const std::string& attachmentID = reader.text("attachment_id");
    const std::string& mime = reader.text("mime");
    std::int64_t size = reader.int64("size");
    const std::string& state = reader.text("state");
    std::int64_t chunkCount = reader.int64("chunk_count");
    std::int64_t maxChunkSize = reader.int64("max_chunk_byte_size");
    Data streamHeader = reader.bytes("stream_header");
    Date updatedAt = reader.date("updated_at");
    return RemoteAttachmentFile{Identifier::fromBase64URLEncoded(attachmentID),
                                mime,
                                size,
                                state,
                                chunkCount,
                                maxChunkSize,
                                std::move(streamHeader),
                                updatedAt};
}

JSON RemoteAttachmentFile::json() const {
    WireWriter writer;
    writer.put("attachment_id", attachmentID).put("mime", mime).put("size", size).put("state", state);
    writer.put("chunk_count", chunkCount).put("max_chunk_byte_size", maxChunkSize);
    writer.put("stream_header", streamHeader).put("updated_at", updatedAt);
    return std::move(writer).json();
}

std::size_t RemoteAttachmentFile::hash() const noexcept {
    return hashFields(attachmentID, mime, size, state, chunkCount, maxChunkSize, streamHeader, updatedAt);
}

std::string_view AttachmentFile::rawValue(State state) noexcept {
    return stateTable.rawValue(state);
}

std::optional<AttachmentFile::State> AttachmentFile::stateFromRawValue(std::string_view text) noexcept {
    return stateTable.value(text);
}

AttachmentFile::State AttachmentFile::decodeState(std::string_view text) {
    auto state = stateTable.value(text);
    if (!state) throw StateDecodingError(std::string(text));
    return *state;
}

std::optional<URL> AttachmentFile::fileURL(const RelativePathResolver& resolver) const {
    if (!relativePath) return std::nullopt;
    return resolver(*relativePath);
}

RemoteAttachmentFile AttachmentFile::remoteAttachmentFile() const {
    return RemoteAttachmentFile{id,         kind.preferredMIMEType().value_or("application/octet-stream"),
                                size,       std::string(rawValue(state)),
                                chunkCount, maxChunkSize,
                                header,     updatedAt};
}

std::size_t AttachmentFile::hash() const noexcept {
    return hashFields(id, kind, size, static_cast<int>(state), header, maxChunkSize, chunkCount, relativePath,
                      updatedAt);
}

bool operator<(const AttachmentFile& left, const AttachmentFile& right) noexcept {
    if (left.updatedAt != right.updatedAt) return left.updatedAt < right.updatedAt;
    return left.id < right.id;
}

std::optional<StreamEncryptionMetadata> StreamEncryptionMetadata::make(std::optional<Data> header,
                                                                       std::optional<std::int64_t> maxChunkSize,
                                                                       std::optional<std::int64_t> chunkCount) {
    if (header && maxChunkSize && chunkCount)
        return StreamEncryptionMetadata{std::move(*header), *maxChunkSize, *chunkCount};
    if (!header && !maxChunkSize && !chunkCount) return std::nullopt;
    throw InitError(InitErrorTraits::Case::invalidArguments);
}

}  // namespace quoril::Models
