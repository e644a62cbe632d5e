#include "Authentication/AccountMetadataFile.hpp"

#include "Database/KeyMaterial.hpp"
#include "JSON/JSON.hpp"
#include "Platform/Foundation/FileDescriptor.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include <filesystem>
#include <system_error>

namespace quoril::Authentication::AccountMetadataFile {

namespace KeyMaterial = Database::KeyMaterial;

namespace {

const char* nameOf(ErrorCase errorCase) {
    switch (errorCase) {
        case ErrorCase::symbolicLink: return "symbolicLink";
        case ErrorCase::notARegularFile: return "notARegularFile";
        case ErrorCase::unreadable: return "unreadable";
        case ErrorCase::doesNotOpen: return "doesNotOpen";
        case ErrorCase::doesNotDecode: return "doesNotDecode";
    }
    return "unknown";
}

[[noreturn]] void throwSystemError(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// The file's place: the folder above "accounts", then "accounts" and the account's folder, each opened
// without following a link, and the file's name in the last one.
struct Place {
    std::filesystem::path root;
    std::string accounts;
    std::string id;
};

Place placeOf(const FileSystem& fileSystem, const Identifier& accountID) {
    const auto& id = accountID.base64URLEncodedString();
    auto file = fileSystem.urlForCurrentAccount(id).path();
    auto accountFolder = file.parent_path();
    if (accountFolder.filename().empty()) accountFolder = accountFolder.parent_path();
    auto accountsFolder = accountFolder.parent_path();
    return {accountsFolder.parent_path(), accountsFolder.filename().string(), id};
}

// A folder inside `parent`, never through a link; an invalid descriptor with errno ENOENT when it is missing.
UniqueFd openFolder(int parent, const std::string& name) {
    UniqueFd folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder) return folder;
    if (errno == ENOENT) return folder;
    if (errno == ELOOP || errno == ENOTDIR) {
        struct stat status {};
        if (::fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode)) {
            throw Error(ErrorCase::symbolicLink);
        }
        throw Error(ErrorCase::notARegularFile);
    }
    throw Error(ErrorCase::unreadable, std::make_exception_ptr(std::system_error(errno, std::generic_category())));
}

// The account's folder, or an invalid descriptor when it (or "accounts") is missing.
UniqueFd openAccountFolder(const Place& place) {
    UniqueFd root(::open(place.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root) {
        if (errno == ENOENT) return root;
        throw Error(ErrorCase::unreadable, std::make_exception_ptr(std::system_error(errno, std::generic_category())));
    }
    auto accounts = openFolder(root.get(), place.accounts);
    if (!accounts) return accounts;
    return openFolder(accounts.get(), place.id);
}

// The bytes of the file named `name` in `folder`; nothing when there is no such file.
std::optional<Data> readFile(int folder, const std::string& name) {
    UniqueFd file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) {
        if (errno == ENOENT) return std::nullopt;
        if (errno == ELOOP) throw Error(ErrorCase::symbolicLink);
        throw Error(ErrorCase::unreadable, std::make_exception_ptr(std::system_error(errno, std::generic_category())));
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        throw Error(ErrorCase::unreadable, std::make_exception_ptr(std::system_error(errno, std::generic_category())));
    }
    if (!S_ISREG(status.st_mode)) throw Error(ErrorCase::notARegularFile);
    Data bytes(static_cast<std::size_t>(status.st_size));
    auto count = readFully(file.get(), bytes);
    if (count < 0) {
        throw Error(ErrorCase::unreadable, std::make_exception_ptr(std::system_error(errno, std::generic_category())));
    }
    bytes.resize(static_cast<std::size_t>(count));
    return bytes;
}

Models::AccountEncryptedMetadata decodeStored(Data stored) {
    // A file written before sealing is plain JSON.
    if (KeyMaterial::isSealed(stored)) {
        try {
            stored = KeyMaterial::open(stored);
        } catch (const KeyMaterial::Error& error) {
            if (error.errorCase() == KeyMaterial::ErrorCase::storageKeyNotLoaded) throw;
            throw Error(ErrorCase::doesNotOpen, std::current_exception());
        }
    }
    try {
        auto json = JSON::decode(std::string_view(reinterpret_cast<const char*>(stored.data()), stored.size()));
        return Models::AccountEncryptedMetadata::fromJSON(json);
    } catch (const std::exception&) {
        throw Error(ErrorCase::doesNotDecode, std::current_exception());
    }
}

// The sealed form of the JSON text. A sealed value of a plain key's size would read back as plain, so such
// a text gets one trailing space (insignificant to JSON) before sealing.
Data sealedContent(std::string text) {
    auto sealed = KeyMaterial::seal({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
    if (KeyMaterial::isSealed(sealed)) return sealed;
    text.push_back(' ');
    return KeyMaterial::seal({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// Moves a file that does not read out of the way, under a name no other file has.
void moveAside(int folder, const std::string& name) {
    for (int number = 1;; ++number) {
        auto aside = name + ".damaged-" + std::to_string(number);
        if (::renameat2(folder, name.c_str(), folder, aside.c_str(), RENAME_NOREPLACE) == 0) return;
        if (errno != EEXIST) throwSystemError("move aside " + name);
    }
}

// A folder inside `parent` made 0700 when missing. A link or a file in its place is moved aside.
UniqueFd makeFolder(int parent, const std::string& name) {
    for (int attempt = 0;; ++attempt) {
        if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) throwSystemError("create " + name);
        try {
            auto folder = openFolder(parent, name);
            if (!folder) throwSystemError("open " + name);
            return folder;
        } catch (const Error&) {
            if (attempt > 0) throw;
            moveAside(parent, name);
        }
    }
}

}  // namespace

Error::Error(ErrorCase errorCase, std::exception_ptr underlying)
    : CaseError(domain, errorCase, nameOf(errorCase), {}, std::move(underlying)) {}

std::optional<Models::AccountEncryptedMetadata> read(const FileSystem& fileSystem, const Identifier& accountID) {
    Place place;
    try {
        place = placeOf(fileSystem, accountID);
    } catch (const Identifier::Error&) {
        return std::nullopt;  // an identifier that names no file of its own has none
    }
    auto folder = openAccountFolder(place);
    if (!folder) return std::nullopt;
    auto stored = readFile(folder.get(), place.id);
    if (!stored) return std::nullopt;
    return decodeStored(std::move(*stored));
}

void write(const FileSystem& fileSystem, const Identifier& accountID,
           const Models::AccountEncryptedMetadata& metadata) {
    auto sealed = sealedContent(metadata.toJSON().encode());
    auto place = placeOf(fileSystem, accountID);
    std::filesystem::create_directories(place.root);
    UniqueFd root(::open(place.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root) throwSystemError("open " + place.root.string());
    auto accounts = makeFolder(root.get(), place.accounts);
    auto folder = makeFolder(accounts.get(), place.id);
    if (::fchmod(folder.get(), 0700) != 0) throwSystemError("secure " + place.id);

    try {
        if (auto existing = readFile(folder.get(), place.id)) decodeStored(std::move(*existing));
    } catch (const KeyMaterial::Error&) {
        throw;
    } catch (const std::exception&) {
        moveAside(folder.get(), place.id);
    }

    const auto temporary = place.id + ".writing-" + std::to_string(::getpid());
    UniqueFd file(
        ::openat(folder.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) throwSystemError("create " + temporary);
    const bool written = ::fchmod(file.get(), 0600) == 0 && writeAll(file.get(), sealed) == 0 &&
                         ::fsync(file.get()) == 0 && file.close() == 0;
    if (!written || ::renameat(folder.get(), temporary.c_str(), folder.get(), place.id.c_str()) != 0) {
        const int failure = errno;
        ::unlinkat(folder.get(), temporary.c_str(), 0);
        errno = failure;
        throwSystemError("write " + place.id);
    }
    ::fsync(folder.get());
}

}  // namespace quoril::Authentication::AccountMetadataFile
