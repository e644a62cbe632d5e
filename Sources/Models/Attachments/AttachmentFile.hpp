#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/Attachments/AttachmentErrors.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/Coding/ModelErrors.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Date.hpp"
#include "Platform/Foundation/URL.hpp"
#include "UTTypeExtensions/UTType.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quoril::Models {

// Turns a path relative to the application's base directory into a file URL (FileSystem's fileURL(for:)).
using RelativePathResolver = std::function<URL(const std::string& relativePath)>;

// The file of an attachment in its server form: the object under "file" of an attachment's server form.
struct RemoteAttachmentFile {
    Identifier attachmentID;
    std::string mime;
    std::int64_t size = 0;
    std::string state;  // as received; not checked
    std::int64_t chunkCount = 0;
    std::int64_t maxChunkSize = 0;
    Data streamHeader;
    Date updatedAt;

    // Check order: "attachment_id", "mime", "size", "state", "chunk_count", "max_chunk_byte_size",
    // "stream_header" (base64url), "updated_at" (precise time): OutgoingActivityError "RemoteAttachmentFile";
    // then the "attachment_id" text as an identifier (Identifier::Error).
    static RemoteAttachmentFile fromWire(const JSON& json);
    // Exactly the eight members.
    JSON json() const;

    friend bool operator==(const RemoteAttachmentFile&, const RemoteAttachmentFile&) = default;
    std::size_t hash() const noexcept;
};

// The chunked encrypted stream behind an attachment, as this device knows it: what to fetch, decrypt and
// place, how far the upload has come, and where the local copy lies.
struct AttachmentFile {
    enum class State { cancelled, complete, incomplete };
    struct StateDecodingErrorTraits {
        static constexpr const char* errorDomain = "AttachmentFile.State.DecodingError";
        static constexpr const char* caseName = "invalidState";
    };
    using StateDecodingError = RefusedTextError<StateDecodingErrorTraits>;

    Identifier id;  // the attachment's
    UTTypeExtensions::UTType kind;
    std::int64_t size = 0;
    State state = State::incomplete;
    Data header;
    std::int64_t maxChunkSize = 0;
    std::int64_t chunkCount = 0;
    std::optional<std::string> relativePath;  // this device's copy, when it has one
    Date updatedAt;

    // The wire texts "cancelled", "complete", "incomplete", matched exactly.
    static std::string_view rawValue(State state) noexcept;
    static std::optional<State> stateFromRawValue(std::string_view text) noexcept;
    // Throws StateDecodingError with the text that names no state.
    static State decodeState(std::string_view text);

    bool isLocal() const noexcept { return relativePath.has_value(); }
    bool isAvailableRemotely() const noexcept { return state == State::complete; }
    bool isPendingUpload() const noexcept { return relativePath && state == State::incomplete; }
    // The resolver is called only when there is a local copy.
    std::optional<URL> fileURL(const RelativePathResolver& resolver) const;
    // The server form; the MIME type is the kind's preferred one, else "application/octet-stream".
    RemoteAttachmentFile remoteAttachmentFile() const;

    friend bool operator==(const AttachmentFile&, const AttachmentFile&) = default;
    std::size_t hash() const noexcept;
};

// Least recently changed first; equal times by identifier text.
bool operator<(const AttachmentFile& left, const AttachmentFile& right) noexcept;
inline bool operator>(const AttachmentFile& left, const AttachmentFile& right) noexcept {
    return right < left;
}
inline bool operator<=(const AttachmentFile& left, const AttachmentFile& right) noexcept {
    return !(right < left);
}
inline bool operator>=(const AttachmentFile& left, const AttachmentFile& right) noexcept {
    return !(left < right);
}

// The header and chunking of one encrypted stream.
struct StreamEncryptionMetadata {
    struct InitErrorTraits {
        enum class Case { invalidArguments };
        static constexpr const char* errorDomain = "InitError";
        static constexpr std::array<std::string_view, 1> caseNames{"invalidArguments"};
    };
    using InitError = EnumeratedError<InitErrorTraits>;

    Data header;
    std::int64_t maxChunkSize = 0;
    std::int64_t chunkCount = 0;

    // From three stored values that may each be missing: all present gives the value, all missing gives
    // nothing, any other mix throws InitError(invalidArguments).
    static std::optional<StreamEncryptionMetadata> make(std::optional<Data> header,
                                                        std::optional<std::int64_t> maxChunkSize,
                                                        std::optional<std::int64_t> chunkCount);

    friend bool operator==(const StreamEncryptionMetadata&, const StreamEncryptionMetadata&) = default;
    std::size_t hash() const noexcept { return hashFields(header, maxChunkSize, chunkCount); }
};

using InitError = StreamEncryptionMetadata::InitError;

}  // namespace quoril::Models
