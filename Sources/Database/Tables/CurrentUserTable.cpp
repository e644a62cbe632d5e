#include "Database/Tables/CurrentUserTable.hpp"

#include "Base64URL/Base64URL.hpp"
#include "Database/KeyMaterial.hpp"

#include <sodium.h>

namespace quoril::Database {

using SQLite::sqliteValue;
using SQLite::SQLiteValue;

namespace {

constexpr const char* userCondition =
    "id=:id AND ((account IS NULL AND json_extract(device, '$.id') = :user_id) "
    "OR json_extract(account, '$.id') = :user_id)";

std::string text(const Data& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The coded form with each key pair's private key sealed.
void sealKeyPairs(JSON& coded, const Models::KeyPair& sealing, const Models::KeyPair& signing) {
    for (const auto& [member, pair] : {std::pair{"sealing_key_pair", &sealing}, std::pair{"signing_key_pair", &signing}}) {
        JSON sealed = pair->toJSON();
        sealed.set("private_key", JSON(KeyMaterial::sealText(pair->privateKey)));
        coded.set(member, std::move(sealed));
    }
}

// The account's opened metadata as sealed base64url text of its JSON.
JSON sealedDocument(const JSON& document) {
    auto encoded = utf8JSONText(document.encode());
    JSON sealed(KeyMaterial::sealText(std::span(reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size())));
    sodium_memzero(encoded.data(), encoded.size());
    return sealed;
}

void openKeyPairs(JSON& coded) {
    for (const char* member : {"sealing_key_pair", "signing_key_pair"}) {
        const JSON* pair = coded.find(member);
        if (!pair || !pair->isObject()) continue;
        const std::string* privateKey = pair->stringValue("private_key");
        if (!privateKey) continue;
        auto stored = base64URLDecoded(*privateKey);
        if (!stored) continue;  // not base64url: the key pair's own reading reports it
        // A plain key written before sealing reads as itself; a value that is neither (a damaged or cut
        // sealed key) fails the read instead of passing for a key.
        auto opened = KeyMaterial::open(*stored);
        if (!KeyMaterial::isSealed(*stored)) continue;
        JSON plain = *pair;
        plain.set("private_key", JSON(base64URLEncodedString(opened)));
        coded.set(member, std::move(plain));
    }
}

// A sealed metadata member back to its JSON; an object (written before sealing) stays as it is.
void openDocument(JSON& holder, const char* member) {
    const std::string* sealed = holder.stringValue(member);
    if (!sealed) return;
    auto opened = KeyMaterial::openSealedText(*sealed);
    if (!opened) return;
    holder.set(member, JSON::decode(text(*opened)));
    sodium_memzero(opened->data(), opened->size());
}

std::string deviceText(const Models::CurrentDevice& device) {
    JSON coded = device.toJSON();
    sealKeyPairs(coded, device.sealingKeyPair, device.signingKeyPair);
    return utf8JSONText(coded.encode());
}

std::string accountText(const Models::CurrentAccount& account) {
    JSON coded = account.toJSON();
    sealKeyPairs(coded, account.sealingKeyPair, account.signingKeyPair);
    coded.set("encrypted_metadata", sealedDocument(account.encryptedMetadata.toJSON()));
    if (account.compareBase) {
        JSON base = account.compareBase->toJSON();
        base.set("encryptedMetadata", sealedDocument(account.compareBase->encryptedMetadata.toJSON()));
        coded.set("compare_base", std::move(base));
    }
    return utf8JSONText(coded.encode());
}

Models::CurrentDevice decodeDevice(const std::string& stored) {
    JSON coded = JSON::decode(stored);
    openKeyPairs(coded);
    return Models::CurrentDevice::fromJSON(coded);
}

Models::CurrentAccount decodeAccount(const std::string& stored) {
    JSON coded = JSON::decode(stored);
    openKeyPairs(coded);
    openDocument(coded, "encrypted_metadata");
    if (const JSON* base = coded.find("compare_base"); base && base->isObject()) {
        JSON opened = *base;
        openDocument(opened, "encryptedMetadata");
        coded.set("compare_base", std::move(opened));
    }
    return Models::CurrentAccount::fromJSON(coded);
}

Arguments userArguments(const Identifier& userID) {
    return {{"id", sqliteValue(CurrentUserTable::rowID())}, {"user_id", sqliteValue(userID)}};
}

}  // namespace

const Identifier& CurrentUserTable::rowID() {
    static const Identifier id = Identifier::fromBase64URLEncoded("Y3VycmVudF91c2VyX2lk");
    return id;
}

Arguments CurrentUserTable::asArguments(const Models::CurrentUser& user) {
    auto device = deviceText(user.device());
    return {
        {"id", sqliteValue(rowID())},
        {"device", sqliteValue(std::move(device))},
        {"account", user.account() ? sqliteValue(accountText(*user.account())) : SQLiteValue::null()},
    };
}

Models::CurrentUser CurrentUserTable::fromRow(const Row& row) {
    auto device = decodeDevice(SQLite::value<std::string>(row, "device"));
    auto account = SQLite::optionalValue<std::string>(row, "account");
    if (!account) return Models::CurrentUser::device(std::move(device));
    return Models::CurrentUser::account(decodeAccount(*account), std::move(device));
}

void CurrentUserTable::createTableAndIndexes(DatabaseProtocol& database) {
    createInTransaction(database, {"CREATE TABLE IF NOT EXISTS current_user ("
                                   "id TEXT PRIMARY KEY CHECK(typeof(id) = 'text'), "
                                   "device TEXT CHECK(typeof(device) = 'text'), "
                                   "account TEXT);"});
}

void CurrentUserTable::insert(const Models::CurrentUser& user, DatabaseProtocol& database) {
    database.write("INSERT INTO current_user (id, device, account) VALUES (:id, :device, :account);",
                   asArguments(user));
}

void CurrentUserTable::upsert(const Models::CurrentUser& user, DatabaseProtocol& database) {
    database.inTransaction([&](DatabaseProtocol& transaction) {
        auto rows = transaction.read("SELECT id FROM current_user WHERE id=:id;", {{"id", sqliteValue(rowID())}});
        auto arguments = asArguments(user);
        if (rows.empty()) {
            return transaction.write("INSERT INTO current_user (id, device, account) VALUES (:id, :device, :account);",
                                     arguments);
        }
        const auto& account = user.account();
        arguments.insert_or_assign("device_id", sqliteValue(user.device().id));
        arguments.insert_or_assign("account_id", account ? sqliteValue(account->id) : SQLiteValue::null());
        arguments.insert_or_assign("account_generation",
                                   account ? sqliteValue(account->generation) : SQLiteValue::null());
        transaction.write(
            "UPDATE current_user SET device = :device, account = :account "
            "WHERE id = :id "
            "AND json_extract(device, '$.id') = :device_id "
            "AND ((account IS NULL AND :account_id IS NULL) "
            "OR (account IS NULL AND json_extract(device, '$.id') = :device_id) "
            "OR (json_extract(account, '$.id') = :account_id)) "
            "AND ((account IS NULL AND :account_generation IS NULL) "
            "OR (account IS NULL AND json_extract(device, '$.id') = :device_id) "
            "OR (json_extract(account, '$.generation') <= :account_generation));",
            arguments);
    });
}

std::optional<Models::CurrentUser> CurrentUserTable::get(DatabaseProtocol& database) {
    return firstRecord(database.read("SELECT * FROM current_user WHERE id=:id;", {{"id", sqliteValue(rowID())}}));
}

std::vector<Models::CurrentUser> CurrentUserTable::getAll(DatabaseProtocol& database) {
    return records(database.read("SELECT * FROM current_user WHERE id=:id;", {{"id", sqliteValue(rowID())}}));
}

std::vector<Identifier> CurrentUserTable::getAllIDs(DatabaseProtocol& database) {
    return mapIDs(database.read("SELECT coalesce(json_extract(account, '$.id'), json_extract(device, '$.id')) AS id "
                                "FROM current_user WHERE id=:id;",
                                {{"id", sqliteValue(rowID())}}),
                  "id");
}

std::optional<Models::CurrentUser> CurrentUserTable::getForID(const Identifier& userID, DatabaseProtocol& database) {
    return firstRecord(database.read(std::string("SELECT * FROM current_user WHERE ") + userCondition + ";",
                                     userArguments(userID)));
}

std::vector<Models::CurrentUser> CurrentUserTable::getForIDs(const std::vector<Identifier>& userIDs,
                                                             DatabaseProtocol& database) {
    if (userIDs.empty()) return {};
    const auto list = quotedIdentifiers(userIDs);
    return records(database.read("SELECT * FROM current_user WHERE id=:id AND "
                                 "((account IS NULL AND json_extract(device, '$.id') IN (" +
                                     list + ")) OR json_extract(account, '$.id') IN (" + list + "));",
                                 {{"id", sqliteValue(rowID())}}));
}

void CurrentUserTable::deleteUser(DatabaseProtocol& database) {
    database.write("DELETE FROM current_user WHERE id=:id;", {{"id", sqliteValue(rowID())}});
}

void CurrentUserTable::deleteWithID(const Identifier& userID, DatabaseProtocol& database) {
    database.write(std::string("DELETE FROM current_user WHERE ") + userCondition + ";", userArguments(userID));
}

}  // namespace quoril::Database
