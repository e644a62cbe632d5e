#pragma once

#include "Platform/Error/Error.hpp"
#include "Platform/Foundation/Data.hpp"
#include "SQLite/DatabaseProtocol.hpp"

#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quoril::LocalEnvironment {
struct SecureStore;
}

// Secret keys at rest in the shared database: sealed with this device's storage key, which lives in the
// secure store (never in the database) and is held by each process in locked memory once loaded.
// Sealed form: magic (4) | nonce (24) | tag (16) | ciphertext, the secret-key box of Encryption::Symmetric.
// Plain keys are exactly 32 or 64 bytes and read as themselves (rows written before sealing).
namespace quoril::Database::KeyMaterial {

inline constexpr std::array<std::uint8_t, 4> magic{0xa7, 'q', 's', 0x01};

enum class ErrorCase {
    // The secure store has no storage key while the database holds sealed values: creating a new key
    // would orphan every sealed key, so nothing is created.
    storageKeyMissing = 1,
    // Sealing or opening before this process loaded the storage key.
    storageKeyNotLoaded = 2,
    // A value in the sealed form that does not open under this device's key (damaged, or another key), or a
    // value that is neither sealed nor a plain key of 32 or 64 bytes (a damaged or cut sealed value).
    unopenable = 3,
    // The secure store's item is not a key of the box's size.
    invalidStorageKey = 4,
    // The database directory could not be locked, so the key cannot be created safely.
    lockUnavailable = 5,
    // An empty secret to seal: no key is empty, and an empty value could never be read back as one.
    emptySecret = 6,
};

class Error : public CaseError<ErrorCase> {
public:
    explicit Error(ErrorCase errorCase, std::exception_ptr underlying = nullptr);
};

// Loads this device's storage key and makes it the process's key. Under the database directory's flock:
// reads the secure store's item; only when the store answers "not found" and the database holds no
// sealed value is a new random key created and added. A failing store, or a store without a key beside
// sealed values, throws and creates nothing.
void loadStorageKey(SQLite::DatabaseProtocol& database, const std::filesystem::path& databaseDirectory,
                    const LocalEnvironment::SecureStore& store);
// Forgets the process's key (wiped); sealing and opening sealed values fail until the next load.
void unloadStorageKey();
bool isStorageKeyLoaded();

// Whether any column or current-user member that holds key material holds a sealed value.
bool holdsSealedValues(SQLite::DatabaseProtocol& database);

// Whether the bytes are in the sealed form: not a plain key size, longer than the box, with the magic.
bool isSealed(std::span<const std::uint8_t> stored);
// The sealed form of a key (or of any non-empty secret); Error emptySecret for an empty one.
Data seal(std::span<const std::uint8_t> plain);
// The plain key of a stored value: sealed values are opened, plain keys of 32 or 64 bytes returned as they
// are; Error unopenable for a sealed value that does not open and for any other value.
Data open(std::span<const std::uint8_t> stored);
// The same as base64url text, for secrets inside JSON members.
std::string sealText(std::span<const std::uint8_t> plain);
// The plain bytes of base64url text of a sealed value; nothing for any other text (a plain member, left as
// it is); Error unopenable for a sealed value that does not open.
std::optional<Data> openSealedText(std::string_view text);

// A column that holds key material (items.key, attachments.key, the key pairs' and links' private keys):
// the argument carries the sealed key, the read opens it. The required read refuses a missing or non-blob
// column with SQLITE_MISMATCH; the optional read gives nothing for those.
SQLite::SQLiteValue sealedArgument(std::span<const std::uint8_t> key);
SQLite::SQLiteValue sealedOptionalArgument(const std::optional<Data>& key);
Data openedColumn(const SQLite::Row& row, std::string_view column);
std::optional<Data> openedOptionalColumn(const SQLite::Row& row, std::string_view column);

}  // namespace quoril::Database::KeyMaterial
