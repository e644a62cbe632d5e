#pragma once

#include "FileSystem/FileSystem.hpp"
#include "Identifier/Identifier.hpp"
#include "Models/Attachments/Attachment.hpp"
#include "Platform/Error/Error.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace quoril::ApplicationStore {

// Whether any downloaded on-device model is present.
bool canAccessLocalLLMs(const FileSystem& fileSystem);

// The sorted names of the downloaded models, sent when the model folder changes (consecutive equal lists
// once); when the folder cannot be watched, the names as read when the publisher was made, then the end.
AnyPublisher<std::vector<std::string>, Never> namesForLocalLLMsPublisher(const FileSystem& fileSystem);

class RenameFileError : public Error {
public:
    enum class Case { attachmentIsNotAFile };

    explicit RenameFileError(Identifier attachmentID);
    Case errorCase() const noexcept { return Case::attachmentIsNotAFile; }
    const Identifier& attachmentID() const noexcept { return attachmentID_; }

private:
    Identifier attachmentID_;
};

// Moves the local copy of a file attachment to its new name and gives its new URL. Throws RenameFileError
// before touching the disk for an attachment that is not a file, or the move's error (nothing is changed
// then).
FileURL renameAttachmentFile(const FileSystem& fileSystem, const Models::Attachment& attachment,
                             std::string_view newName);

}  // namespace quoril::ApplicationStore
