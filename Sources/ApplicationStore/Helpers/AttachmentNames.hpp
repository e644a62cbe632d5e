#pragma once

#include "Models/Attachments/Attachment.hpp"
#include "Models/Attachments/AttachmentEncryptedMetadata.hpp"
#include "Models/Attachments/AttachmentFile.hpp"
#include "Models/Attachments/AttachmentMetadata.hpp"
#include "UTTypeExtensions/UTType.hpp"

#include <optional>
#include <string>

// How the rest of the system names and classifies an attachment, computed from its metadata on each call.
namespace quoril::ApplicationStore {

// The display name of what the sealed metadata describes: a document's name or its localized default, a
// file's name without its last extension, a note's name, a link's Open Graph title, stored host or URL host
// (its absolute text without a host); "extracted_text_name" localized; empty for unknown.
std::string name(const Models::AttachmentEncryptedMetadata& metadata);
std::string name(const Models::Attachment& attachment);

// Plain text for notes and extracted text, a URL for links, else the file's kind (data without a file).
UTTypeExtensions::UTType kind(const Models::Attachment& attachment);
// Absent without a file; else the plain metadata's extension, else the file kind's.
std::optional<std::string> fileExtension(const Models::Attachment& attachment);
// As fileExtension, but the kind's extension when there is no file.
std::string fileOrKindExtension(const Models::Attachment& attachment);

// Whether the name is one the system chose: an unnamed document, or one named with the default text in any
// shipped language; a note named after its first line (256 characters) or with the default note name.
bool hasDefaultName(const Models::Attachment& attachment);
// An original conversation or note, or an original brainstorm with a completed turn.
bool isSmartRenameCandidate(const Models::Attachment& attachment);

// The local file record of a server file description (not downloaded yet); throws
// AttachmentFile::StateDecodingError for a state text it does not know.
Models::AttachmentFile attachmentFile(const Models::RemoteAttachmentFile& remote,
                                      const Models::AttachmentMetadata& metadata);

}  // namespace quoril::ApplicationStore
