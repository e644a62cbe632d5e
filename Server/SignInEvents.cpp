#include "Server/SignInEvents.hpp"

#include "Base64URL/Base64URL.hpp"
#include "Models/Accounts/DeviceColor.hpp"
#include "Platform/Foundation/SecureRandom.hpp"
#include "Platform/Log/Logger.hpp"
#include "PreciseISO8601DateFormatter/PreciseISO8601DateFormatter.hpp"
#include "SQLite/SQLiteDatabase.hpp"
#include "Server/DeviceRegistry.hpp"
#include "Server/IdentityTokens.hpp"
#include "Server/SQLiteServerStorage.hpp"
#include "Server/SpaceStorage.hpp"
#include "Server/SyncStorage.hpp"

#include <sodium.h>

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <chrono>

namespace quoril::Server {

namespace {

using SQLite::Row;
using SQLite::SQLiteValue;

const Logger& log() {
    static const Logger logger("app.quoril.server", "sign-in");
    return logger;
}

constexpr const char* schema = R"(
CREATE TABLE IF NOT EXISTS account_records (
  id TEXT PRIMARY KEY NOT NULL,
  json TEXT NOT NULL
);
CREATE INDEX IF NOT EXISTS account_records_timeline ON account_records(json_extract(json, '$.account_timeline_id'));
CREATE TABLE IF NOT EXISTS account_emails (
  id TEXT PRIMARY KEY NOT NULL,
  address TEXT NOT NULL,
  normalized TEXT NOT NULL UNIQUE,
  account_id TEXT
);
CREATE TABLE IF NOT EXISTS email_codes (
  email_id TEXT PRIMARY KEY NOT NULL,
  device_id TEXT NOT NULL,
  code_hash BLOB NOT NULL,
  expires_at INTEGER NOT NULL,
  attempts INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS email_code_requests (
  device_id TEXT NOT NULL,
  normalized TEXT NOT NULL,
  requested_at INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS identity_subjects (
  subject TEXT PRIMARY KEY NOT NULL,
  account_id TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS sign_in_attempts (
  device_id TEXT PRIMARY KEY NOT NULL,
  started_at INTEGER NOT NULL
);
)";

constexpr std::size_t maximumNameSize = 256;
constexpr std::size_t maximumEmailSize = 320;
constexpr std::size_t maximumMetadataSize = 64 * 1024;
constexpr std::size_t keySize = 32;
constexpr std::size_t saltSize = 16;
constexpr std::size_t secretBoxOverhead = 40;
constexpr std::size_t sealOverhead = 48;

// Thrown inside a nested transaction to undo its writes and answer with the refusal.
struct Refusal {
    ActivityLogs::Outcome outcome;
};

JSON ok(JSON response = JSON::dictionary()) {
    return JSON::dictionary({{"status", JSON("ok")}, {"response", std::move(response)}});
}

ActivityLogs::Outcome refused(int code, std::string_view reason) {
    return {JSON::dictionary({{"status", JSON("error")},
                              {"response", JSON::dictionary({{"code", JSON(code)}, {"reason", JSON(reason)}})}}),
            {},
            {}};
}

bool isOk(const ActivityLogs::Outcome& outcome) {
    const std::string* status = outcome.reply.stringValue("status");
    return status && *status == "ok";
}

SQLiteValue text(std::string value) {
    return SQLiteValue::text(std::move(value));
}

std::string textColumn(const Row& row, const std::string& column) {
    auto found = row.find(column);
    const std::string* value = found == row.end() ? nullptr : found->second.stringValue();
    return value ? *value : std::string();
}

std::int64_t integerColumn(const Row& row, const std::string& column) {
    auto found = row.find(column);
    return found == row.end() ? 0 : found->second.int64Value().value_or(0);
}

std::string newIdentifier() {
    Data bytes(16);
    fillWithSecureRandomBytes(bytes);
    return base64URLEncodedString(bytes);
}

// Lookups ignore surrounding blanks and the domain's letter case; the address is kept as typed.
std::string normalizedAddress(const std::string& address) {
    auto begin = address.find_first_not_of(" \t\r\n");
    auto end = address.find_last_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    std::string trimmed = address.substr(begin, end - begin + 1);
    auto at = trimmed.rfind('@');
    if (at == std::string::npos) return trimmed;
    std::transform(trimmed.begin() + static_cast<std::ptrdiff_t>(at), trimmed.end(),
                   trimmed.begin() + static_cast<std::ptrdiff_t>(at), [](unsigned char c) { return std::tolower(c); });
    return trimmed;
}

Data codeHash(const std::string& emailID, const std::string& code) {
    std::string input = emailID + ":" + code;
    Data hash(crypto_generichash_BYTES);
    crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(input.data()), input.size(),
                       nullptr, 0);
    return hash;
}

// Bytes in unpadded base64url of exactly `size`, or of at least `minimum` and at most `maximum`.
bool isBytes(const JSON& object, std::string_view key, std::size_t minimum, std::size_t maximum) {
    const std::string* value = object.stringValue(key);
    if (!value) return false;
    auto bytes = base64URLDecoded(*value);
    return bytes && bytes->size() >= minimum && bytes->size() <= maximum && base64URLEncodedString(*bytes) == *value;
}

bool isName(const JSON& object, std::string_view key) {
    const std::string* value = object.stringValue(key);
    return value && value->size() <= maximumNameSize;
}

JSON deviceJSON(const DeviceRecord& device) {
    JSON json = JSON::dictionary({{"id", JSON(device.id)},
                                  {"name", JSON(device.name)},
                                  {"color", JSON(device.color)},
                                  {"sealing_public_key", JSON(base64URLEncodedString(device.sealingPublicKey))},
                                  {"signing_public_key", JSON(base64URLEncodedString(device.signingPublicKey))}});
    if (device.iconName) json.set("icon_name", JSON(*device.iconName));
    return json;
}

// The coded form leaves absent members out instead of writing null.
JSON withoutNulls(JSON object) {
    std::vector<std::string> nulls;
    if (const auto* members = object.dictionaryValue()) {
        for (const auto& [key, value] : *members)
            if (value.isNull()) nulls.push_back(key);
    }
    for (const auto& key : nulls) object.removeValue(key);
    return object;
}

// What other members of a shared space see of an account: never its sealed metadata or its private keys.
JSON publicForm(const JSON& stored) {
    JSON shown = JSON::dictionary();
    for (const char* key :
         {"id", "name", "metadata", "sealing_public_key", "signing_public_key", "inserted_at", "generation"}) {
        if (const JSON* value = stored.find(key)) shown.set(key, *value);
    }
    return shown;
}

// Appends one "address code" line; the file is made readable by this user only.
void appendToOutbox(const std::filesystem::path& outbox, const std::string& address, const std::string& code) {
    int descriptor = ::open(outbox.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0) throw std::runtime_error("the e-mail outbox cannot be opened");
    std::string line = address + " " + code + "\n";
    std::size_t written = 0;
    while (written < line.size()) {
        ssize_t count = ::write(descriptor, line.data() + written, line.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            ::close(descriptor);
            throw std::runtime_error("the e-mail outbox cannot be written");
        }
        written += static_cast<std::size_t>(count);
    }
    ::close(descriptor);
}

}  // namespace

SignInEvents::SignInEvents(SQLiteServerStorage& storage, SyncStorage& logStorage, ActivityLogs& logs, Options options)
    : storage_(storage), logStorage_(logStorage), logs_(logs), options_(std::move(options)) {
    storage_.handle().execute(schema);
    logs_.addAccountForgetter([this](const std::string& accountID) { forgetAccount(accountID); });
}

void SignInEvents::forgetAccount(const std::string& accountID) {
    auto& database = storage_.handle();
    const SQLite::Arguments id{{"id", text(accountID)}};
    database.write("DELETE FROM email_codes WHERE email_id IN (SELECT id FROM account_emails WHERE account_id = :id)",
                   id);
    database.write("DELETE FROM email_code_requests WHERE normalized IN "
                   "(SELECT normalized FROM account_emails WHERE account_id = :id)",
                   id);
    database.write("DELETE FROM account_emails WHERE account_id = :id", id);
    database.write("DELETE FROM identity_subjects WHERE account_id = :id", id);
    database.write("DELETE FROM account_records WHERE id = :id", id);
}

std::int64_t SignInEvents::now() const {
    if (options_.now) return options_.now();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string SignInEvents::nowText() const {
    return PreciseISO8601DateFormatter().string(Date(std::chrono::seconds(now())));
}

void SignInEvents::append(Outcome& outcome, const std::string& logKind, const std::string& logID,
                          const std::string& type, JSON body) {
    LogEntry entry = logStorage_.append(logKind, logID, type, body, nowText());
    outcome.broadcasts.push_back({logKind + ":" + logID, entry.json()});
}

std::optional<ActivityLogs::Outcome> SignInEvents::handle(const std::string& deviceID, const std::string& topic,
                                                          const std::string& event, const JSON& payload) {
    if (topic.starts_with("devices:")) {
        if (event == "send_email_code") return sendEmailCode(deviceID, payload);
        if (event == "sign_in_with_email") return signInWithEmail(deviceID, payload);
        if (event == "sign_in_with_apple") return signInWithIdentityToken(deviceID, payload);
        if (event == "create_account") return createAccount(deviceID, payload);
        if (event == "create_account_timeline") return createAccountTimeline(deviceID, payload);
        if (event == "get_account") return getAccount(deviceID, payload);
        if (event == "update_device") return updateDevice(deviceID, payload);
    }
    if (topic.starts_with("accounts:") && event == "update_account") {
        return updateAccount(topic.substr(std::string_view("accounts:").size()), payload);
    }
    return std::nullopt;
}

std::optional<JSON> SignInEvents::account(const std::string& accountID) {
    auto rows = storage_.handle().read("SELECT json FROM account_records WHERE id = :id", {{"id", text(accountID)}});
    if (rows.empty()) return std::nullopt;
    JSON stored = JSON::decode(textColumn(rows.front(), "json"));
    JSON::Array devices;
    for (const std::string& deviceID : logStorage_.devicesOfAccount(accountID)) {
        if (auto device = storage_.device(deviceID); device && !device->removed) devices.push_back(deviceJSON(*device));
    }
    JSON::Array emails;
    for (const Row& row : storage_.handle().read(
             "SELECT id, address FROM account_emails WHERE account_id = :id ORDER BY id", {{"id", text(accountID)}})) {
        emails.push_back(JSON::dictionary({{"id", JSON(textColumn(row, "id"))},
                                           {"email_address", JSON(textColumn(row, "address"))},
                                           {"account_id", JSON(accountID)}}));
    }
    stored.set("devices", JSON::array(std::move(devices)));
    stored.set("emails", JSON::array(std::move(emails)));
    stored.set("activity_offset", JSON(logStorage_.maxOffset("accounts", accountID)));
    return stored;
}

JSON SignInEvents::codedAccount(const std::string& accountID) {
    return withoutNulls(*account(accountID));
}

void SignInEvents::noteSignInAttempt(const std::string& deviceID) {
    removeAbandonedDevices();
    storage_.handle().write("INSERT OR IGNORE INTO sign_in_attempts (device_id, started_at) VALUES (:device, :now)",
                            {{"device", text(deviceID)}, {"now", SQLiteValue::integer(now())}});
}

void SignInEvents::removeAbandonedDevices() {
    auto& database = storage_.handle();
    SQLite::Arguments before{{"before", SQLiteValue::integer(now() - abandonedDeviceLifetime)}};
    database.write("DELETE FROM sign_in_attempts WHERE device_id IN (SELECT device_id FROM account_devices)");
    database.write(
        "UPDATE devices SET removed = 1 WHERE id IN "
        "(SELECT device_id FROM sign_in_attempts WHERE started_at <= :before)",
        before);
    database.write("DELETE FROM sign_in_attempts WHERE started_at <= :before", before);
}

std::optional<int> SignInEvents::checkCode(const std::string& deviceID, const std::string& emailID,
                                           const std::string& code) {
    auto& database = storage_.handle();
    auto rows = database.read("SELECT * FROM email_codes WHERE email_id = :id", {{"id", text(emailID)}});
    // A code belongs to the device that asked for it; to any other it does not exist.
    if (rows.empty() || textColumn(rows.front(), "device_id") != deviceID) return 400;
    const Row& row = rows.front();
    if (integerColumn(row, "expires_at") <= now() || integerColumn(row, "attempts") >= codeAttempts) {
        database.write("DELETE FROM email_codes WHERE email_id = :id", {{"id", text(emailID)}});
        return 400;
    }
    Data expected = row.at("code_hash").dataValue() ? *row.at("code_hash").dataValue() : Data();
    Data given = codeHash(emailID, code);
    if (expected.size() != given.size() || sodium_memcmp(expected.data(), given.data(), given.size()) != 0) {
        database.write("UPDATE email_codes SET attempts = attempts + 1 WHERE email_id = :id", {{"id", text(emailID)}});
        return 400;
    }
    return std::nullopt;
}

ActivityLogs::Outcome SignInEvents::attach(const std::string& deviceID, const std::string& accountID) {
    auto current = logStorage_.accountOfDevice(deviceID);
    if (current && *current != accountID) return refused(409, "the device belongs to another account");
    Outcome outcome{JSON(), {}, {}};
    if (!current) {
        logStorage_.attachDevice(accountID, deviceID);
        append(outcome, "accounts", accountID, "add_device_activity",
               JSON::dictionary({{"device", deviceJSON(*storage_.device(deviceID))}}));
    }
    outcome.reply = ok(*account(accountID));
    return outcome;
}

ActivityLogs::Outcome SignInEvents::sendEmailCode(const std::string& deviceID, const JSON& payload) {
    const std::string* address = payload.stringValue("email");
    if (!address || address->size() > maximumEmailSize) return refused(400, "email must be an address");
    std::string normalized = normalizedAddress(*address);
    if (normalized.find('@') == std::string::npos) return refused(400, "email must be an address");
    auto& database = storage_.handle();
    const std::int64_t hourAgo = now() - 3600;
    database.write("DELETE FROM email_code_requests WHERE requested_at <= :before",
                   {{"before", SQLiteValue::integer(hourAgo)}});
    auto requests = [&](const char* sql, const std::string& value) {
        return integerColumn(database.read(sql, {{"value", text(value)}}).front(), "count");
    };
    if (requests("SELECT count(*) AS count FROM email_code_requests WHERE device_id = :value", deviceID) >=
            codeRequestsPerHour ||
        requests("SELECT count(*) AS count FROM email_code_requests WHERE normalized = :value", normalized) >=
            codeRequestsPerHour) {
        return refused(429, "too many codes asked for");
    }
    noteSignInAttempt(deviceID);
    database.write(
        "INSERT INTO email_code_requests (device_id, normalized, requested_at) VALUES (:device, :normalized, :now)",
        {{"device", text(deviceID)}, {"normalized", text(normalized)}, {"now", SQLiteValue::integer(now())}});

    auto rows = database.read("SELECT id FROM account_emails WHERE normalized = :normalized",
                              {{"normalized", text(normalized)}});
    std::string emailID = rows.empty() ? newIdentifier() : textColumn(rows.front(), "id");
    if (rows.empty()) {
        database.write("INSERT INTO account_emails (id, address, normalized) VALUES (:id, :address, :normalized)",
                       {{"id", text(emailID)}, {"address", text(*address)}, {"normalized", text(normalized)}});
    }
    std::string code = std::to_string(100000 + randombytes_uniform(900000));
    database.write(
        "INSERT INTO email_codes (email_id, device_id, code_hash, expires_at, attempts) "
        "VALUES (:id, :device, :hash, :expires, 0) ON CONFLICT (email_id) DO UPDATE SET "
        "device_id = excluded.device_id, code_hash = excluded.code_hash, expires_at = excluded.expires_at, attempts = "
        "0",
        {{"id", text(emailID)},
         {"device", text(deviceID)},
         {"hash", SQLiteValue::data(codeHash(emailID, code))},
         {"expires", SQLiteValue::integer(now() + codeLifetime)}});
    // Production would mail the code here; the outbox is the development stand-in.
    if (!options_.emailOutbox.empty()) appendToOutbox(options_.emailOutbox, *address, code);
    // Whether the address has an account is not told to an unauthenticated device.
    return {ok(JSON::dictionary({{"id", JSON(emailID)}, {"email_address", JSON(*address)}})), {}, {}};
}

ActivityLogs::Outcome SignInEvents::signInWithEmail(const std::string& deviceID, const JSON& payload) {
    const std::string* emailID = payload.stringValue("email_id");
    const std::string* code = payload.stringValue("email_code");
    if (!emailID || !code) return refused(400, "email_id and email_code are needed");
    if (auto refusal = checkCode(deviceID, *emailID, *code)) return refused(*refusal, "wrong or expired code");
    auto rows =
        storage_.handle().read("SELECT account_id FROM account_emails WHERE id = :id", {{"id", text(*emailID)}});
    std::string accountID = rows.empty() ? std::string() : textColumn(rows.front(), "account_id");
    // The code stays valid: the sign-up that follows sends it again.
    if (accountID.empty()) return refused(404, "no account for this address");
    Outcome outcome = attach(deviceID, accountID);
    if (isOk(outcome))
        storage_.handle().write("DELETE FROM email_codes WHERE email_id = :id", {{"id", text(*emailID)}});
    return outcome;
}

ActivityLogs::Outcome SignInEvents::signInWithIdentityToken(const std::string& deviceID, const JSON& payload) {
    noteSignInAttempt(deviceID);
    const std::string* token = payload.stringValue("id_token");
    if (!token || !options_.identityTokens) return refused(400, "no usable identity token");
    auto identity = options_.identityTokens->verify(*token, now());
    if (!identity) return refused(400, "no usable identity token");
    auto rows = storage_.handle().read("SELECT account_id FROM identity_subjects WHERE subject = :subject",
                                       {{"subject", text(identity->subject)}});
    if (rows.empty()) return refused(404, "no account for this identity");
    return attach(deviceID, textColumn(rows.front(), "account_id"));
}

ActivityLogs::Outcome SignInEvents::createAccount(const std::string& deviceID, const JSON& payload) {
    const std::string* type = payload.stringValue("type");
    const JSON* accountTimeline = payload.find("account_timeline");
    const std::string* accountID = payload.stringValue("id");
    if (!type || !accountTimeline || !accountTimeline->isObject() || !accountID ||
        !DeviceRegistry::isCanonicalIdentifier(*accountID)) {
        return refused(400, "create_account needs id, type and account_timeline");
    }
    if (!isName(payload, "name") || !payload.find("metadata") || !payload.find("metadata")->isObject() ||
        !isBytes(payload, "salt", saltSize, saltSize) || !isBytes(payload, "sealing_public_key", keySize, keySize) ||
        !isBytes(payload, "signing_public_key", keySize, keySize) ||
        !isBytes(payload, "encrypted_sealing_private_key", secretBoxOverhead, secretBoxOverhead + 64) ||
        !isBytes(payload, "encrypted_signing_private_key", secretBoxOverhead, secretBoxOverhead + 64) ||
        !isBytes(payload, "encrypted_metadata", sealOverhead, maximumMetadataSize)) {
        return refused(400, "the account's keys, salt, name or metadata are malformed");
    }
    if (logStorage_.accountOfDevice(deviceID)) return refused(409, "the device belongs to an account");
    if (account(*accountID)) return refused(1000, "duplicate");

    std::optional<std::string> emailID;
    std::optional<std::string> subject;
    if (*type == "email") {
        const std::string* id = payload.stringValue("email_id");
        const std::string* code = payload.stringValue("email_code");
        if (!id || !code) return refused(400, "email_id and email_code are needed");
        if (auto refusal = checkCode(deviceID, *id, *code)) return refused(*refusal, "wrong or expired code");
        auto rows = storage_.handle().read("SELECT account_id FROM account_emails WHERE id = :id", {{"id", text(*id)}});
        if (rows.empty() || !textColumn(rows.front(), "account_id").empty())
            return refused(1000, "the address has an account");
        emailID = *id;
    } else if (*type == "sign_in_with_apple") {
        const std::string* token = payload.stringValue("id_token");
        auto identity =
            token && options_.identityTokens ? options_.identityTokens->verify(*token, now()) : std::nullopt;
        if (!identity) return refused(400, "no usable identity token");
        if (!storage_.handle()
                 .read("SELECT 1 FROM identity_subjects WHERE subject = :subject",
                       {{"subject", text(identity->subject)}})
                 .empty()) {
            return refused(1000, "the identity has an account");
        }
        subject = identity->subject;
    } else {
        return refused(400, "unknown type");
    }

    const JSON* timeline = accountTimeline->find("timeline");
    const std::string* timelineID = timeline && timeline->isObject() ? timeline->stringValue("id") : nullptr;
    if (!timelineID) return refused(400, "account_timeline needs a timeline id");

    // The stored account: what the client sent, byte for byte, with the server's own fields. Devices and
    // e-mails are the server's, whatever the client listed.
    JSON stored = JSON::dictionary();
    for (const char* key : {"id", "name", "salt", "sealing_public_key", "encrypted_sealing_private_key",
                            "signing_public_key", "encrypted_signing_private_key", "metadata", "encrypted_metadata"}) {
        stored.set(key, *payload.find(key));
    }
    stored.set("share_code", JSON());
    stored.set("generation", JSON(1));
    stored.set("account_timeline_id", JSON(*timelineID));
    stored.set("inserted_at", JSON(nowText()));

    Outcome outcome{JSON(), {}, {}};
    try {
        storage_.inTransaction([&] {
            auto& database = storage_.handle();
            database.write("INSERT INTO account_records (id, json) VALUES (:id, :json)",
                           {{"id", text(*accountID)}, {"json", text(stored.encode())}});
            if (options_.spaces && !options_.spaces->savePublicAccount(publicForm(stored))) {
                throw Refusal{refused(1000, "duplicate")};
            }
            logStorage_.attachDevice(*accountID, deviceID);
            append(outcome, "accounts", *accountID, "add_device_activity",
                   JSON::dictionary({{"device", deviceJSON(*storage_.device(deviceID))}}));
            JSON timelinePayload = *accountTimeline;
            timelinePayload.removeValue("invite_code");
            Outcome created = logs_.handle(deviceID, "devices:" + deviceID, "create_timeline", timelinePayload);
            if (!isOk(created)) throw Refusal{std::move(created)};
            for (auto& broadcast : created.broadcasts) outcome.broadcasts.push_back(std::move(broadcast));
            if (emailID) {
                database.write("UPDATE account_emails SET account_id = :account WHERE id = :id",
                               {{"account", text(*accountID)}, {"id", text(*emailID)}});
                database.write("DELETE FROM email_codes WHERE email_id = :id", {{"id", text(*emailID)}});
            } else {
                database.write("INSERT INTO identity_subjects (subject, account_id) VALUES (:subject, :account)",
                               {{"subject", text(*subject)}, {"account", text(*accountID)}});
            }
        });
    } catch (const Refusal& refusal) {
        return refusal.outcome;
    }
    log().info("account created", {logPublic("account", *accountID), logPublic("device", deviceID)});
    outcome.reply = ok(*account(*accountID));
    return outcome;
}

ActivityLogs::Outcome SignInEvents::createAccountTimeline(const std::string& deviceID, const JSON& payload) {
    auto accountID = logStorage_.accountOfDevice(deviceID);
    if (!accountID) return refused(403, "the device has no account");
    JSON stored = JSON::decode(textColumn(
        storage_.handle().read("SELECT json FROM account_records WHERE id = :id", {{"id", text(*accountID)}}).front(),
        "json"));
    const JSON* existing = stored.find("account_timeline_id");
    if (existing && !existing->isNull()) return refused(409, "the account has its timeline");
    const JSON* timeline = payload.find("timeline");
    const std::string* timelineID = timeline && timeline->isObject() ? timeline->stringValue("id") : nullptr;
    if (!timelineID) return refused(400, "a timeline id is needed");
    Outcome outcome{ok(), {}, {}};
    try {
        storage_.inTransaction([&] {
            Outcome created = logs_.handle(deviceID, "devices:" + deviceID, "create_timeline", payload);
            if (!isOk(created)) throw Refusal{std::move(created)};
            outcome.broadcasts = std::move(created.broadcasts);
            stored.set("account_timeline_id", JSON(*timelineID));
            stored.set("generation", JSON(stored.intValue("generation").value_or(1) + 1));
            storage_.handle().write("UPDATE account_records SET json = :json WHERE id = :id",
                                    {{"id", text(*accountID)}, {"json", text(stored.encode())}});
            append(outcome, "accounts", *accountID, "update_account_activity",
                   JSON::dictionary({{"account", codedAccount(*accountID)}}));
        });
    } catch (const Refusal& refusal) {
        return refusal.outcome;
    }
    return outcome;
}

ActivityLogs::Outcome SignInEvents::getAccount(const std::string& deviceID, const JSON& payload) {
    const std::string* accountID = payload.stringValue("id");
    if (!accountID) return refused(400, "an id is needed");
    auto own = logStorage_.accountOfDevice(deviceID);
    if (!own || *own != *accountID) return refused(403, "not this device's account");
    auto found = account(*accountID);
    if (!found) return refused(404, "unknown account");
    return {ok(std::move(*found)), {}, {}};
}

ActivityLogs::Outcome SignInEvents::updateDevice(const std::string& deviceID, const JSON& payload) {
    auto device = storage_.device(deviceID);
    if (!device) return refused(404, "unknown device");
    const JSON* name = payload.find("name");
    const JSON* color = payload.find("color");
    const JSON* iconName = payload.find("icon_name");
    if (name && !name->isNull()) {
        const std::string* value = name->stringValue();
        if (!value || value->empty() || value->size() > maximumNameSize)
            return refused(400, "name must be 1 to 256 bytes");
        device->name = *value;
    }
    if (color && !color->isNull()) {
        const std::string* value = color->stringValue();
        if (!value || !Models::DeviceColor::fromStringValue(*value)) return refused(400, "unknown color");
        device->color = *value;
    }
    if (iconName && !iconName->isNull()) {
        const std::string* value = iconName->stringValue();
        if (!value || value->size() > 128) return refused(400, "icon_name must be at most 128 bytes");
        device->iconName = *value;
    }
    storage_.handle().write("UPDATE devices SET name = :name, color = :color, icon_name = :icon WHERE id = :id",
                            {{"id", text(deviceID)},
                             {"name", text(device->name)},
                             {"color", text(device->color)},
                             {"icon", device->iconName ? text(*device->iconName) : SQLiteValue::null()}});
    Outcome outcome{ok(), {}, {}};
    append(outcome, "devices", deviceID, "update_device_activity", JSON::dictionary({{"device", deviceJSON(*device)}}));
    if (auto accountID = logStorage_.accountOfDevice(deviceID)) {
        append(outcome, "accounts", *accountID, "update_account_activity",
               JSON::dictionary({{"account", codedAccount(*accountID)}}));
    }
    return outcome;
}

ActivityLogs::Outcome SignInEvents::updateAccount(const std::string& accountID, const JSON& payload) {
    const std::string* id = payload.stringValue("id");
    auto generation = payload.intValue("generation");
    const JSON* metadata = payload.find("metadata");
    if (!id || *id != accountID || !generation || !isName(payload, "name") || !metadata || !metadata->isObject() ||
        !isBytes(payload, "encrypted_metadata", sealOverhead, maximumMetadataSize)) {
        return refused(400,
                       "update_account needs this account's id, name, metadata, encrypted_metadata and generation");
    }
    auto rows = storage_.handle().read("SELECT json FROM account_records WHERE id = :id", {{"id", text(accountID)}});
    if (rows.empty()) return refused(404, "unknown account");
    JSON stored = JSON::decode(textColumn(rows.front(), "json"));
    std::int64_t current = stored.intValue("generation").value_or(1);
    if (*generation != current) return refused(422, "stale generation");
    // The encrypted metadata is sealed to the account's key: kept as the opaque text it came as.
    stored.set("name", *payload.find("name"));
    stored.set("metadata", *metadata);
    stored.set("encrypted_metadata", *payload.find("encrypted_metadata"));
    stored.set("generation", JSON(current + 1));
    storage_.handle().write("UPDATE account_records SET json = :json WHERE id = :id",
                            {{"id", text(accountID)}, {"json", text(stored.encode())}});
    Outcome outcome{ok(), {}, {}};
    append(outcome, "accounts", accountID, "update_account_activity",
           JSON::dictionary({{"account", codedAccount(accountID)}}));
    if (!options_.spaces) return outcome;
    // The members of the account's spaces read the public form on the timeline logs; the sealed metadata
    // (provider tokens, this user's Macs) stays on the account's own log.
    JSON shown = publicForm(stored);
    options_.spaces->savePublicAccount(shown);
    for (const std::string& timelineID : options_.spaces->timelinesOf({Principal::Kind::account, accountID})) {
        auto timeline = logStorage_.timeline(timelineID);
        if (!timeline || timeline->deleted) continue;
        append(outcome, "timelines", timelineID, "update_account_activity", JSON::dictionary({{"account", shown}}));
    }
    return outcome;
}

}  // namespace quoril::Server
