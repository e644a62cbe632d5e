#include "Database/KeyMaterial.hpp"

#include "Base64URL/Base64URL.hpp"
#include "Database/Database.hpp"
#include "Encryption/Encryption.hpp"
#include "Encryption/Symmetric.hpp"
#include "JSON/JSON.hpp"
#include "LocalEnvironment/SecureStore.hpp"
#include "SQLite/CrossProcessChangeNotifier.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

namespace quoril::Database::KeyMaterial {

namespace {

constexpr std::size_t boxOverhead = Encryption::Symmetric::nonceSize + Encryption::Symmetric::macSize;

// Keys written before sealing: a box secret or symmetric key (32) or a signing secret key (64).
bool isPlainKeySize(std::size_t size) {
    return size == 32 || size == 64;
}

const char* nameOf(ErrorCase errorCase) {
    switch (errorCase) {
        case ErrorCase::storageKeyMissing: return "storageKeyMissing";
        case ErrorCase::storageKeyNotLoaded: return "storageKeyNotLoaded";
        case ErrorCase::unopenable: return "unopenable";
        case ErrorCase::invalidStorageKey: return "invalidStorageKey";
        case ErrorCase::lockUnavailable: return "lockUnavailable";
        case ErrorCase::emptySecret: return "emptySecret";
    }
    return "unknown";
}

// The storage key in guarded, locked memory, read-only except while it is written; wiped when freed.
class GuardedKey {
public:
    explicit GuardedKey(std::span<const std::uint8_t> key) : memory_(sodium_malloc(key.size())), size_(key.size()) {
        if (memory_ == nullptr) throw std::bad_alloc();
        std::memcpy(memory_, key.data(), key.size());
        sodium_mprotect_readonly(memory_);
    }
    ~GuardedKey() { sodium_free(memory_); }
    GuardedKey(const GuardedKey&) = delete;
    GuardedKey& operator=(const GuardedKey&) = delete;

    std::span<const std::uint8_t> bytes() const { return {static_cast<const std::uint8_t*>(memory_), size_}; }

private:
    void* memory_;
    std::size_t size_;
};

struct ProcessKey {
    std::mutex mutex;
    std::unique_ptr<GuardedKey> key;
};

ProcessKey& processKey() {
    static ProcessKey shared;
    return shared;
}

void install(std::span<const std::uint8_t> key) {
    auto guarded = std::make_unique<GuardedKey>(key);
    auto& shared = processKey();
    std::lock_guard lock(shared.mutex);
    shared.key = std::move(guarded);
}

template <typename Body>
auto withKey(Body&& body) {
    auto& shared = processKey();
    std::lock_guard lock(shared.mutex);
    if (!shared.key) throw Error(ErrorCase::storageKeyNotLoaded);
    return body(shared.key->bytes());
}

bool tableExists(SQLite::DatabaseProtocol& database, const std::string& table) {
    return !database.read("SELECT name FROM sqlite_master WHERE type = 'table' AND name = :name;",
                          {{"name", SQLite::SQLiteValue::text(table)}})
                .empty();
}

bool holdsSealedString(const JSON& value) {
    if (const auto* text = value.stringValue()) {
        auto bytes = base64URLDecoded(*text);
        return bytes && isSealed(*bytes);
    }
    if (const auto* elements = value.arrayValue()) {
        return std::any_of(elements->begin(), elements->end(), holdsSealedString);
    }
    if (const auto* members = value.dictionaryValue()) {
        return std::any_of(members->begin(), members->end(),
                           [](const auto& member) { return holdsSealedString(member.second); });
    }
    return false;
}

}  // namespace

Error::Error(ErrorCase errorCase, std::exception_ptr underlying)
    : CaseError("Database.KeyMaterial.Error", errorCase, nameOf(errorCase), {}, std::move(underlying)) {}

bool holdsSealedValues(SQLite::DatabaseProtocol& database) {
    // The binary columns that hold key material; a table that does not exist yet holds nothing.
    static const std::array<std::pair<const char*, const char*>, 6> columns{{
        {"items", "key"},
        {"attachments", "key"},
        {"space_key_pairs", "private_key"},
        {"timeline_links", "symmetric_key"},
        {"timeline_links", "private_key"},
        {"streaming_remote_turns", "encryption_key"},
    }};
    const Data prefix(magic.begin(), magic.end());
    for (const auto& [table, column] : columns) {
        if (!tableExists(database, table)) continue;
        const std::string sql = std::string("SELECT 1 FROM ") + table + " WHERE typeof(" + column +
                                ") = 'blob' AND length(" + column + ") NOT IN (32, 64) AND substr(" + column +
                                ", 1, 4) = :magic LIMIT 1;";
        if (!database.read(sql, {{"magic", SQLite::SQLiteValue::data(prefix)}}).empty()) return true;
    }
    if (!tableExists(database, "current_user")) return false;
    for (const auto& row : database.read("SELECT device, account FROM current_user;")) {
        for (const char* column : {"device", "account"}) {
            auto text = SQLite::optionalValue<std::string>(row, column);
            if (!text) continue;
            try {
                if (holdsSealedString(JSON::decode(*text))) return true;
            } catch (const JSON::Error&) {
                // Unreadable JSON holds nothing this check can see; reading the row reports it.
            }
        }
    }
    return false;
}

void loadStorageKey(SQLite::DatabaseProtocol& database, const std::filesystem::path& databaseDirectory,
                    const LocalEnvironment::SecureStore& store) {
    Encryption::initialize();
    SQLite::DirectoryLock lock(databaseDirectory);
    if (!lock.isHeld()) throw Error(ErrorCase::lockUnavailable);

    // A failing store throws here: only a real "not found" may lead to a new key.
    auto stored = store.databaseStorageKey();
    if (!stored) {
        if (holdsSealedValues(database)) {
            databaseLog().error("storage-key", {logPublic("error", "storage key missing while sealed values exist")});
            throw Error(ErrorCase::storageKeyMissing);
        }
        auto key = Encryption::Symmetric::makeKey();
        try {
            store.addDatabaseStorageKey(key);
            databaseLog().info("storage-key", {logPublic("created", true)});
        } catch (...) {
            // Another process outside this lock may have added one first: that key wins.
            stored = store.databaseStorageKey();
            if (!stored) throw;
        }
        if (!stored) stored = std::move(key);
    }
    if (stored->size() != Encryption::Symmetric::keySize) throw Error(ErrorCase::invalidStorageKey);
    install(*stored);
    sodium_memzero(stored->data(), stored->size());
}

void unloadStorageKey() {
    auto& shared = processKey();
    std::lock_guard lock(shared.mutex);
    shared.key.reset();
}

bool isStorageKeyLoaded() {
    auto& shared = processKey();
    std::lock_guard lock(shared.mutex);
    return shared.key != nullptr;
}

bool isSealed(std::span<const std::uint8_t> stored) {
    if (isPlainKeySize(stored.size())) return false;
    if (stored.size() <= magic.size() + boxOverhead) return false;
    return std::equal(magic.begin(), magic.end(), stored.begin());
}

Data seal(std::span<const std::uint8_t> plain) {
    if (plain.empty()) throw Error(ErrorCase::emptySecret);
    auto box = withKey([&](std::span<const std::uint8_t> key) { return Encryption::Symmetric::encrypt(plain, key); });
    Data sealed(magic.size() + box.size());
    std::copy(magic.begin(), magic.end(), sealed.begin());
    std::copy(box.begin(), box.end(), sealed.begin() + static_cast<std::ptrdiff_t>(magic.size()));
    return sealed;
}

Data open(std::span<const std::uint8_t> stored) {
    if (isPlainKeySize(stored.size())) return Data(stored.begin(), stored.end());
    if (!isSealed(stored)) throw Error(ErrorCase::unopenable);
    return withKey([&](std::span<const std::uint8_t> key) {
        try {
            return Encryption::Symmetric::decrypt(stored.subspan(magic.size()), key);
        } catch (...) {
            throw Error(ErrorCase::unopenable, std::current_exception());
        }
    });
}

std::string sealText(std::span<const std::uint8_t> plain) {
    return base64URLEncodedString(seal(plain));
}

std::optional<Data> openSealedText(std::string_view text) {
    auto bytes = base64URLDecoded(text);
    if (!bytes || !isSealed(*bytes)) return std::nullopt;
    return open(*bytes);
}

SQLite::SQLiteValue sealedArgument(std::span<const std::uint8_t> key) {
    return SQLite::SQLiteValue::data(seal(key));
}

SQLite::SQLiteValue sealedOptionalArgument(const std::optional<Data>& key) {
    return key ? sealedArgument(*key) : SQLite::SQLiteValue::null();
}

Data openedColumn(const SQLite::Row& row, std::string_view column) {
    return open(SQLite::value<Data>(row, column));
}

std::optional<Data> openedOptionalColumn(const SQLite::Row& row, std::string_view column) {
    auto stored = SQLite::optionalValue<Data>(row, column);
    if (!stored) return std::nullopt;
    return open(*stored);
}

}  // namespace quoril::Database::KeyMaterial
