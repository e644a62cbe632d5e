#pragma once

#include "Models/ModelTestSupport.hpp"
#include "Models/Attachments/Attachment.hpp"

namespace quoril::Models::Testing {

inline Identifier identifier(const char* text) {
    return Identifier::fromBase64URLEncoded(text);
}

inline AttachmentFile attachmentFile(const UTTypeExtensions::UTType& kind, std::optional<std::string> relativePath) {
    return AttachmentFile{identifier("YXR0"),      kind,     10, AttachmentFile::State::complete, Data{9, 9}, 65536, 1,
                          std::move(relativePath), dateAt(5)};
}

// An original file attachment without a file; tests change what they look at.
inline Attachment sampleAttachment(
    AttachmentMetadata::AttachmentType type = AttachmentMetadata::AttachmentType::Case::file,
    AttachmentEncryptedMetadata encrypted = AttachmentEncryptedMetadata::file("a")) {
    return Attachment{identifier("YXR0"),
                      identifier("aXRlbQ"),
                      identifier("ZGV2"),
                      std::nullopt,
                      std::nullopt,
                      std::nullopt,
                      std::nullopt,
                      0,
                      Data{0x5E, 0xC4, 0xE7},
                      AttachmentMetadata(2, std::move(type), std::nullopt, std::nullopt, std::nullopt),
                      std::move(encrypted),
                      Attachment::UploadEncodingState::started,
                      dateAt(1'000'000),
                      dateAt(2'000'000),
                      std::nullopt,
                      false,
                      std::nullopt,
                      std::nullopt,
                      1,
                      {}};
}

}  // namespace quoril::Models::Testing
