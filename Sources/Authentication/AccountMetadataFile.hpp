#pragma once

#include "FileSystem/FileSystem.hpp"
#include "Identifier/Identifier.hpp"
#include "Models/Accounts/AccountEncryptedMetadata.hpp"

#include <optional>

// The signed-in account's private metadata (integration credentials, provider keys, the custom prompt) in a
// file of its own under the container: "velmora/accounts/<id>/<id>", sealed with this device's storage key.
namespace quoril::Authentication::AccountMetadataFile {

// The metadata stored for the account; nothing when the file is missing, unreadable, damaged or does not
// decode. A file written before sealing (plain JSON) still reads. Throws only when the file is sealed and
// this process has not loaded the storage key: the file is intact, and reading it as missing would let the
// next write replace the credentials with nothing.
std::optional<Models::AccountEncryptedMetadata> read(const FileSystem& fileSystem, const Identifier& accountID);

// Replaces the file, sealed, by an atomic rename: the account's directory is 0700 and the file 0600 whatever
// the umask. Throws the file system's or the storage key's error, leaving the earlier file in place.
void write(const FileSystem& fileSystem, const Identifier& accountID, const Models::AccountEncryptedMetadata& metadata);

}  // namespace quoril::Authentication::AccountMetadataFile
