#pragma once

#include "Encryption/AsyncStreamEncrypter.hpp"
#include "Encryption/Chunk.hpp"
#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/Accounts/KeyPair.hpp"
#include "Models/Accounts/RemotePublicKey.hpp"
#include "Models/Attachments/RemoteAttachment.hpp"
#include "Models/Spaces/RemoteItem.hpp"
#include "Models/Spaces/RemoteSpace.hpp"
#include "Models/Spaces/Timeline.hpp"
#include "Platform/Async/Task.hpp"
#include "Platform/Foundation/Data.hpp"

#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace quoril::HTTPClient {

// A timeline link to create together with the item.
struct RemoteTimelineLinkInfo {
    Identifier id;
    Models::RemoteKeyPair keyPair;
    Data encryptedSymmetricKey;
    std::vector<Models::RemoteEncryptedPrivateKey> encryptedSpacePrivateKeys;
    Data encryptedEncryptedMetadata;
};

// Writes the body of an upload ("application/x.velmora.binary.v1"): frames 0x2A 0x01 kind T E P(u32) topic event
// payload, little-endian, replaying the changes that create an item and its attachment in a space, then, for file
// content, one frame per encrypted chunk.
namespace UploadEncoder {

// What one upload carries; every key and metadata arrives sealed by the caller.
struct Content {
    Identifier deviceID;
    Models::RemoteTimeline timeline;
    std::optional<RemoteTimelineLinkInfo> timelineLinkInfo;
    Models::RemoteSpace space;
    Models::RemotePublicKey spacePublicKey;
    Models::RemoteEncryptedPrivateKey encryptedSpacePrivateKey;
    Models::RemoteItem item;
    JSON metadata;
    Data encryptedItemKey;
    Models::RemoteAttachment attachment;
};

// One change frame of payload kind JSON. Throws the JSON writer's error, and std::length_error for a topic or
// event over 255 bytes or a payload of 4 GiB or more.
Data encodedFrame(std::string_view topic, std::string_view event, const JSON& json);
// One "upload_chunk" frame; std::length_error for a ciphertext of 4 GiB or more or an index of 2^32 or more.
Data encodedChunkFrame(std::string_view topic, const Encryption::Chunk& chunk, std::int64_t index);

// The whole body of an attachment without file content: device join, create_timeline, timeline join, the link
// when given, create_item, add_item_to_space, create_attachment.
Task<Data> encodedAttachment(Content content);

// The body of an attachment with file content, one frame per step: the change frames (create_attachment before
// add_item_to_space), the upload join, then the chunks. A frame is made only when the consumer asks for it, so
// at most one chunk is in memory and a consumer that stops reading stops the encryption.
class FileAttachmentFrames {
public:
    FileAttachmentFrames(std::shared_ptr<Encryption::AsyncStreamEncrypter> encrypter, Content content);

    // The next frame, or nothing at the end. The first failure (the writer's, the encrypter's, a cancellation)
    // is thrown once; the sequence has ended after it.
    Task<std::optional<Data>> next();

private:
    Task<std::optional<Data>> produce();

    std::shared_ptr<Encryption::AsyncStreamEncrypter> encrypter_;
    Content content_;
    std::deque<Data> changeFrames_;
    bool changesBuilt_ = false;
    bool ended_ = false;
    std::int64_t chunkIndex_ = 0;
};

std::shared_ptr<FileAttachmentFrames> encodedFileAttachment(std::shared_ptr<Encryption::AsyncStreamEncrypter> encrypter,
                                                            Content content);

}  // namespace UploadEncoder

}  // namespace quoril::HTTPClient
