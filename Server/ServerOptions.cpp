#include "Server/ServerOptions.hpp"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace quoril::Server {

namespace {

template <typename Number>
Number number(std::string_view flag, std::string_view text, Number minimum, Number maximum) {
    Number value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < minimum || value > maximum) {
        throw std::invalid_argument(std::string(flag) + " takes a whole number from " + std::to_string(minimum) +
                                    " to " + std::to_string(maximum));
    }
    return value;
}

}  // namespace

std::string ServerOptions::usage() {
    return "Usage: quoril-server [options]\n"
           "  --port N                 TCP port on 127.0.0.1 (default 4000; 0 picks a free one)\n"
           "  --data-dir DIR           where the server keeps its database (default $XDG_DATA_HOME/quoril-server)\n"
           "  --shared-secret-file F   file holding the secret clients send when they open the socket (required)\n"
           "  --nonce-window SECONDS   how far a connect nonce's time may lie from now (default 300)\n"
           "  --tls-certificate F      PEM certificate chain: the port then speaks TLS only (with --tls-key)\n"
           "  --tls-key F              PEM private key of that certificate\n"
           "  --dev-integrations       answer the integration refresh itself, for development (off by default)\n"
           "  --dev-email-outbox       append e-mail codes to DIR/email-outbox instead of mailing them (off by default)\n"
           "  --dev-identity-tokens    trust the built-in development identity-token issuer (off by default)\n"
           "  --dev-model-archives DIR serve on-device model archives DIR/<model>.zip itself (off by default)\n"
           "  --crash-report-key URL   the https address devices send crash reports to (none by default)\n"
           "  --help                   this text\n";
}

std::filesystem::path ServerOptions::defaultDataDirectory() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && dataHome[0] == '/') return std::filesystem::path(dataHome) / "quoril-server";
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') throw std::invalid_argument("no home folder: give --data-dir");
    return std::filesystem::path(home) / ".local/share/quoril-server";
}

ServerOptions ServerOptions::parse(std::span<const char* const> arguments) {
    ServerOptions options;
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        std::string_view flag = arguments[index];
        if (flag == "--help" || flag == "-h") {
            options.showHelp = true;
            continue;
        }
        if (flag == "--dev-email-outbox") {
            options.developmentEmailOutbox = true;
            continue;
        }
        if (flag == "--dev-identity-tokens") {
            options.developmentIdentityTokens = true;
            continue;
        }
        if (flag == "--dev-integrations") {
            options.developmentIntegrations = true;
            continue;
        }
        if (index + 1 >= arguments.size()) throw std::invalid_argument(std::string(flag) + " needs a value");
        std::string_view value = arguments[++index];
        if (flag == "--port") options.port = number<unsigned short>(flag, value, 0, 65535);
        else if (flag == "--data-dir") options.dataDirectory = value;
        else if (flag == "--shared-secret-file") options.sharedSecretFile = value;
        else if (flag == "--nonce-window") options.nonceWindow = number<std::int64_t>(flag, value, 1, 86400);
        else if (flag == "--tls-certificate") options.tlsCertificateFile = value;
        else if (flag == "--tls-key") options.tlsKeyFile = value;
        else if (flag == "--dev-model-archives") options.developmentModelArchives = value;
        else if (flag == "--crash-report-key") options.crashReportKey = value;
        else throw std::invalid_argument("unknown option " + std::string(flag));
    }
    if (options.showHelp) return options;
    if (options.sharedSecretFile.empty()) throw std::invalid_argument("--shared-secret-file is required");
    if (options.tlsCertificateFile.empty() != options.tlsKeyFile.empty()) {
        throw std::invalid_argument("--tls-certificate and --tls-key go together");
    }
    if (options.dataDirectory.empty()) options.dataDirectory = defaultDataDirectory();
    return options;
}

std::string readSharedSecret(const std::filesystem::path& file) {
    std::ifstream input(file, std::ios::binary);
    if (!input) throw std::runtime_error("cannot read the shared secret file " + file.string());
    std::stringstream content;
    content << input.rdbuf();
    std::string secret = content.str();
    while (!secret.empty() && (secret.back() == '\n' || secret.back() == '\r')) secret.pop_back();
    if (secret.empty()) throw std::runtime_error("the shared secret file " + file.string() + " is empty");
    return secret;
}

}  // namespace quoril::Server
