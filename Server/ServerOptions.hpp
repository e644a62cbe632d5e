#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace quoril::Server {

struct ServerOptions {
    unsigned short port = 4000;
    std::filesystem::path dataDirectory;
    std::filesystem::path sharedSecretFile;
    std::int64_t nonceWindow = 300;
    std::filesystem::path tlsCertificateFile;  // both or neither: TLS on the port
    std::filesystem::path tlsKeyFile;
    bool developmentIntegrations = false;
    bool developmentEmailOutbox = false;
    bool developmentIdentityTokens = false;
    // Development: on-device model archives served from here (off when empty).
    std::filesystem::path developmentModelArchives;
    // The crash-report address handed to devices; none configured answers 404.
    std::string crashReportKey;
    bool showHelp = false;

    // Throws std::invalid_argument with a message for the user on an unknown flag or a bad value.
    static ServerOptions parse(std::span<const char* const> arguments);
    static std::string usage();
    // $XDG_DATA_HOME/quoril-server, else ~/.local/share/quoril-server.
    static std::filesystem::path defaultDataDirectory();
};

// The secret every client sends when it opens the socket: the file's content without a trailing newline.
// Throws std::runtime_error when the file cannot be read or is empty.
std::string readSharedSecret(const std::filesystem::path& file);

}  // namespace quoril::Server
