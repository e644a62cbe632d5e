#include "Server/DeviceChannelEvents.hpp"

#include "Base64URL/Base64URL.hpp"
#include "PhoenixClient/DeviceChannelEvents.hpp"
#include "SQLite/SQLiteDatabase.hpp"
#include "Server/SQLiteServerStorage.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace quoril::Server {

namespace {

namespace Events = PhoenixClient::DeviceChannelEvents;
using Outcome = ActivityLogs::Outcome;

constexpr const char* schema = R"(
CREATE TABLE IF NOT EXISTS push_tokens (
  device_id TEXT PRIMARY KEY NOT NULL,
  token BLOB NOT NULL
);
)";

Outcome answered(JSON response) {
    return {JSON::dictionary({{"status", JSON("ok")}, {"response", std::move(response)}}), {}, {}};
}

Outcome declined(int code, std::string_view reason) {
    return {JSON::dictionary({{"status", JSON("error")},
                              {"response", JSON::dictionary({{"code", JSON(code)}, {"reason", JSON(reason)}})}}),
            {},
            {}};
}

bool isNameCharacter(char character) {
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
           (character >= '0' && character <= '9') || character == '_' || character == '-' || character == '.';
}

std::filesystem::path archivePath(const std::filesystem::path& directory, std::string_view name) {
    return directory / (std::string(name) + ".zip");
}

bool isArchiveFile(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::symlink_status(path, error).type() == std::filesystem::file_type::regular;
}

}  // namespace

bool isModelArchiveName(std::string_view name) {
    return !name.empty() && name.size() <= 128 && name.front() != '.' &&
           std::all_of(name.begin(), name.end(), isNameCharacter);
}

std::optional<std::string> readModelArchive(const std::filesystem::path& directory, std::string_view fileName) {
    if (directory.empty() || !fileName.ends_with(".zip")) return std::nullopt;
    const auto name = fileName.substr(0, fileName.size() - 4);
    if (!isModelArchiveName(name)) return std::nullopt;
    const auto path = archivePath(directory, name);
    if (!isArchiveFile(path)) return std::nullopt;
    std::ifstream input(path, std::ios::binary);
    if (!input) return std::nullopt;
    std::ostringstream content;
    content << input.rdbuf();
    return content.str();
}

DeviceChannelEvents::DeviceChannelEvents(SQLiteServerStorage& storage, Options options)
    : storage_(storage), options_(std::move(options)) {
    storage_.handle().execute(schema);
}

std::optional<Outcome> DeviceChannelEvents::handle(const std::string& deviceID, const std::string& topic,
                                                   const std::string& event, const JSON& payload) {
    if (!topic.starts_with(Events::topicPrefix)) return std::nullopt;
    if (event == Events::setPushToken) return setPushToken(deviceID, payload);
    if (event == Events::removePushToken) return removePushToken(deviceID);
    if (event == Events::getModelDownloadURL) return modelDownloadURL(payload);
    if (event == Events::getCrashReportKey) return crashReportKey();
    return std::nullopt;
}

std::optional<std::string> DeviceChannelEvents::pushToken(const std::string& deviceID) {
    auto rows = storage_.handle().read("SELECT token FROM push_tokens WHERE device_id = :id",
                                       {{"id", SQLite::SQLiteValue::text(deviceID)}});
    if (rows.empty()) return std::nullopt;
    const auto* token = rows.front().at("token").dataValue();
    if (!token) return std::nullopt;
    return std::string(token->begin(), token->end());
}

Outcome DeviceChannelEvents::setPushToken(const std::string& deviceID, const JSON& payload) {
    const std::string* text = payload.stringValue(Events::pushTokenField);
    const auto token = text ? base64URLDecoded(*text) : std::nullopt;
    if (!token || token->empty() || token->size() > maximumPushTokenSize) {
        return declined(400, "device_token must be 1 to 256 bytes in base64url");
    }
    storage_.handle().write(
        "INSERT INTO push_tokens (device_id, token) VALUES (:id, :token)\n"
        "ON CONFLICT(device_id) DO UPDATE SET token = excluded.token",
        {{"id", SQLite::SQLiteValue::text(deviceID)}, {"token", SQLite::SQLiteValue::data(*token)}});
    return answered(JSON::dictionary());
}

Outcome DeviceChannelEvents::removePushToken(const std::string& deviceID) {
    storage_.handle().write("DELETE FROM push_tokens WHERE device_id = :id", {{"id", SQLite::SQLiteValue::text(deviceID)}});
    return answered(JSON::dictionary());
}

Outcome DeviceChannelEvents::modelDownloadURL(const JSON& payload) {
    const std::string* model = payload.stringValue(Events::modelField);
    if (!model || !isModelArchiveName(*model)) return declined(400, "model must be a model name");
    if (options_.modelArchiveDirectory.empty() || !options_.publicBaseURL ||
        !isArchiveFile(archivePath(options_.modelArchiveDirectory, *model))) {
        return declined(404, "unknown model");
    }
    const std::string url = options_.publicBaseURL() + std::string(modelArchivePathPrefix) + *model + ".zip";
    return answered(JSON::dictionary({{Events::modelURLField, JSON(url)}}));
}

Outcome DeviceChannelEvents::crashReportKey() {
    if (options_.crashReportKey.empty()) return declined(404, "no crash-report key");
    return answered(JSON::dictionary({{Events::crashReportKeyField, JSON(options_.crashReportKey)}}));
}

}  // namespace quoril::Server
