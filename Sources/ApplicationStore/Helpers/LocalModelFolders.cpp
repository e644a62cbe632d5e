#include "ApplicationStore/Helpers/LocalModelFolders.hpp"

#include "FileSystem/Monitor.hpp"
#include "Platform/Reactive/Catch.hpp"
#include "Platform/Reactive/Map.hpp"
#include "Platform/Reactive/RemoveDuplicates.hpp"

#include <algorithm>

namespace quoril::ApplicationStore {

namespace {

std::vector<std::string> sortedNames(const FileSystem& fileSystem) {
    auto names = fileSystem.namesForLocalLLMs();
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

bool canAccessLocalLLMs(const FileSystem& fileSystem) {
    return !fileSystem.namesForLocalLLMs().empty();
}

AnyPublisher<std::vector<std::string>, Never> namesForLocalLLMsPublisher(const FileSystem& fileSystem) {
    auto namesNow = sortedNames(fileSystem);
    auto monitor = std::make_shared<Monitor>(fileSystem.localLLMsDirectory());
    auto names = eraseToAnyPublisher(monitor) | map([fileSystem](const FileURL&) { return sortedNames(fileSystem); }) |
                 replaceError(std::move(namesNow)) | removeDuplicates();
    return eraseToAnyPublisher(std::move(names));
}

RenameFileError::RenameFileError(Identifier attachmentID)
    : Error("RenameFileError", 0, "attachmentIsNotAFile"), attachmentID_(std::move(attachmentID)) {}

FileURL renameAttachmentFile(const FileSystem& fileSystem, const Models::Attachment& attachment,
                             std::string_view newName) {
    auto type = attachment.encryptedMetadata.type();
    const auto* file = type.as<Models::AttachmentEncryptedMetadataType::File>();
    if (!file) throw RenameFileError(attachment.id);
    const auto& id = attachment.id.base64URLEncodedString();
    const auto& itemID = attachment.itemID.base64URLEncodedString();
    auto source = fileSystem.urlForAttachment(id, itemID, file->name);
    auto destination = fileSystem.urlForAttachment(id, itemID, newName);
    fileSystem.moveItem(source, destination);
    return destination;
}

}  // namespace quoril::ApplicationStore
