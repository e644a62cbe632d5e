#pragma once

#include "Server/ActivityLogs.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quoril::Server {

class SQLiteServerStorage;

// The requests of a device's own channel that live outside the activity logs: its push token (stored per
// device; nothing is pushed on this platform), the download address of an on-device model, and the
// crash-report key.
class DeviceChannelEvents {
public:
    static constexpr std::size_t maximumPushTokenSize = 256;  // bytes, decoded

    struct Options {
        // Development: model archives served by this server from this directory as /models/<model>.zip;
        // empty offers no model (404).
        std::filesystem::path modelArchiveDirectory;
        // This server's address as clients reach it ("http://127.0.0.1:4000"), read at each request.
        std::function<std::string()> publicBaseURL;
        // The crash-report address handed out; empty answers 404, and the client keeps its stored key.
        std::string crashReportKey;
    };

    DeviceChannelEvents(SQLiteServerStorage& storage, Options options);

    // On the storage thread; none for an event that is not one of these.
    std::optional<ActivityLogs::Outcome> handle(const std::string& deviceID, const std::string& topic,
                                                const std::string& event, const JSON& payload);

    // The token stored for the device, decoded.
    std::optional<std::string> pushToken(const std::string& deviceID);

private:
    ActivityLogs::Outcome setPushToken(const std::string& deviceID, const JSON& payload);
    ActivityLogs::Outcome removePushToken(const std::string& deviceID);
    ActivityLogs::Outcome modelDownloadURL(const JSON& payload);
    ActivityLogs::Outcome crashReportKey();

    SQLiteServerStorage& storage_;
    Options options_;
};

// The path prefix under which model archives are served.
inline constexpr std::string_view modelArchivePathPrefix = "/models/";

// A model name as it may name an archive: 1 to 128 characters of letters, digits, "_", "-" and ".", not
// starting with ".".
bool isModelArchiveName(std::string_view name);

// The content of "<directory>/<name>.zip" for the request path's rest ("<name>.zip"); none when the name is not
// a model archive name or no regular file (links are not followed) is there.
std::optional<std::string> readModelArchive(const std::filesystem::path& directory, std::string_view fileName);

}  // namespace quoril::Server
