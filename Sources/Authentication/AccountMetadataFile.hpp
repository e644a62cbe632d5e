#pragma once

#include "FileSystem/FileSystem.hpp"
#include "Identifier/Identifier.hpp"
#include "Models/Accounts/AccountEncryptedMetadata.hpp"
#include "Platform/Error/Error.hpp"

#include <optional>

// The signed-in account's private metadata (integration credentials, provider keys, the custom prompt) in a
// file of its own under the container: "velmora/accounts/<id>/<id>", sealed with this device's storage key.
// Neither the file nor the two folders above it are reached through a symbolic link.
namespace quoril::Authentication::AccountMetadataFile {

enum class ErrorCase : std::int64_t { symbolicLink, notARegularFile, unreadable, doesNotOpen, doesNotDecode };

// A file that is there but cannot be read as the account's metadata. It is kept as it is.
class Error : public CaseError<ErrorCase> {
public:
    static constexpr const char* domain = "Authentication.AccountMetadataFile";
    explicit Error(ErrorCase errorCase, std::exception_ptr underlying = nullptr);
};

// The metadata stored for the account; nothing only when the file (or a folder above it) does not exist. A
// file written before sealing (plain JSON) still reads. Any other state throws: an Error for a file that is
// a link, not a regular file, unreadable, damaged, sealed under another key or not decoding, the storage
// key's error when this process has not loaded the key. Reading such a file as "nothing" would let the next
// write replace the credentials with nothing.
std::optional<Models::AccountEncryptedMetadata> read(const FileSystem& fileSystem, const Identifier& accountID);

// Replaces the file, sealed, by an atomic rename: the account's directory is 0700 and the file 0600 whatever
// the umask. A file there that does not read is first moved aside, beside it, under its name followed by
// ".damaged-" and a number, never overwritten; so is a link or a file in the place of either folder. Throws
// the file system's or the storage key's error, leaving the earlier file in place.
void write(const FileSystem& fileSystem, const Identifier& accountID, const Models::AccountEncryptedMetadata& metadata);

}  // namespace quoril::Authentication::AccountMetadataFile
