// The server's HTTP port, over a real loopback connection: the input is what a client sends (requests in a row,
// bodies, upgrades), after which the client stops sending and reads until the server closes. A registered and
// verified device stands ready, and every "@NONCE@" in the input becomes a fresh nonce it signed, so that the
// binary transfer and socket paths are reached past their checks. The answer is bounded: what comes back is
// only whole responses (interim 100s, a 101 after which the socket's frames follow), each of a status the server
// gives, its body exactly its Content-Length, an error's body the JSON {"code": status, "reason": text}.
#include "FuzzSupport.hpp"
#include "JSON/JSON.hpp"
#include "Server/DeviceRegistry.hpp"
#include "Server/HTTPServer.hpp"
#include "Server/SQLiteServerStorage.hpp"
#include "Tests/Server/ServerTestSupport.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>

using namespace quoril;
using namespace quoril::Server;

namespace {

constexpr std::size_t maximumAnswer = 1 << 20;

struct Running {
    std::filesystem::path folder;
    SQLiteServerStorage storage{":memory:"};
    DeviceRegistry registry{storage, {"s3cret", 300, 600, {}}};
    testing::TestDevice device{"AAECAwQFBgcICQoLDA0ODw"};
    std::unique_ptr<HTTPServer> server;

    Running() {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-http-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        folder = pattern;
        auto challenge = registry.registerDevice(device.registerBody());
        auto answer = registry.answerChallenge(
            device.answerBody(*challenge.body.stringValue("id"), *challenge.body.stringValue("encrypted_data")));
        if (answer.status != 201) std::abort();
        HTTPServer::Options options;
        options.threads = 1;
        options.binaryDirectory = folder / "binary";
        server = std::make_unique<HTTPServer>(options, registry);
        server->start();
    }
};

Running& running() {
    static Running instance;
    return instance;
}

std::string withNonces(std::string_view input, const testing::TestDevice& device) {
    constexpr std::string_view placeholder = "@NONCE@";
    std::string text;
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    for (std::size_t found; (found = input.find(placeholder)) != std::string_view::npos;) {
        text += input.substr(0, found);
        Data random(8);
        randombytes_buf(random.data(), random.size());
        text += device.nonce(now, random);
        input.remove_prefix(found + placeholder.size());
    }
    text += input;
    return text;
}

// Sends the request bytes, stops sending, and reads all the server says until it closes.
std::string exchange(unsigned short port, std::string_view request) {
    int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket < 0) std::abort();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Each connection from another loopback address of 127.1.0.0/16: the server closes first, so its side of a
    // connection waits out its time, and a long run from one address would use up the ports.
    static std::uint32_t next = 0;
    sockaddr_in source{};
    source.sin_family = AF_INET;
    source.sin_addr.s_addr = htonl(0x7F010000u | (next++ & 0xFFFFu));
    if (::bind(socket, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) {
        std::fprintf(stderr, "bind failed after %u connections: %s\n", next, std::strerror(errno));
        std::fflush(stderr);
        std::abort();
    }
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // Not a property of the answer: said apart from one, for whoever reads the finding.
        std::fprintf(stderr, "connect failed after %u connections: %s\n", next, std::strerror(errno));
        std::fflush(stderr);
        std::abort();
    }
    // Closed with a reset once read, so that a long run leaves no sockets waiting out their time.
    linger noWait{1, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &noWait, sizeof noWait);
    std::size_t sent = 0;
    while (sent < request.size()) {
        // The server may answer and stop reading before the whole input is sent: the rest is dropped.
        auto count = ::send(socket, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (count <= 0) break;
        sent += static_cast<std::size_t>(count);
    }
    ::shutdown(socket, SHUT_WR);
    std::string answer;
    char buffer[16384];
    while (true) {
        auto count = ::recv(socket, buffer, sizeof buffer, 0);
        if (count <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(count));
        FUZZ_REQUIRE(answer.size() <= maximumAnswer);
    }
    ::close(socket);
    return answer;
}

std::optional<std::size_t> contentLength(std::string_view headers) {
    std::optional<std::size_t> length;
    std::size_t position = 0;
    while ((position = headers.find("\r\n", position)) != std::string_view::npos) {
        position += 2;
        auto line = headers.substr(position, headers.find("\r\n", position) - position);
        constexpr std::string_view name = "content-length:";
        if (line.size() < name.size()) continue;
        bool matches = true;
        for (std::size_t i = 0; i < name.size(); ++i)
            matches = matches && std::tolower(static_cast<unsigned char>(line[i])) == name[i];
        if (!matches) continue;
        FUZZ_REQUIRE(!length);
        auto digits = line.substr(name.size());
        while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
        FUZZ_REQUIRE(!digits.empty() && digits.size() <= 7 &&
                     digits.find_first_not_of("0123456789") == std::string_view::npos);
        length = std::stoul(std::string(digits));
    }
    return length;
}

void checkAnswer(std::string_view answer) {
    static const std::set<int> statuses = {100, 101, 200, 201, 400, 403, 404, 405, 409, 410, 413, 415, 426, 431, 500};
    while (!answer.empty()) {
        const auto end = answer.find("\r\n\r\n");
        FUZZ_REQUIRE(end != std::string_view::npos);
        const auto headers = answer.substr(0, end + 2);
        FUZZ_REQUIRE(headers.starts_with("HTTP/1.1 ") || headers.starts_with("HTTP/1.0 "));
        FUZZ_REQUIRE(headers.size() > 13 && headers[12] == ' ');
        const auto code = headers.substr(9, 3);
        FUZZ_REQUIRE(code.find_first_not_of("0123456789") == std::string_view::npos);
        const int status = std::stoi(std::string(code));
        FUZZ_REQUIRE(statuses.contains(status));
        answer.remove_prefix(end + 4);
        if (status == 101) return;  // the socket's frames follow
        if (status == 100) continue;
        const auto length = contentLength(headers);
        FUZZ_REQUIRE(length && *length <= answer.size());
        const auto body = answer.substr(0, *length);
        answer.remove_prefix(*length);
        if (status == 200) continue;  // a download's records, or an upload's "{}"
        JSON json;
        try {
            json = JSON::decode(body);
        } catch (const JSON::Error&) {
            FUZZ_REQUIRE(!"an answer's body is not JSON");
        }
        if (status == 201) {
            FUZZ_REQUIRE(json.stringValue("id"));
        } else {
            // {"code", "reason"}, or an upload's refusal {"code", "name", "message"}, which the client decodes.
            FUZZ_REQUIRE(json.isObject());
            const JSON* errorCode = json.find("code");
            FUZZ_REQUIRE(errorCode && errorCode->integerValue() == status);
            const auto members = json.dictionaryValue()->size();
            FUZZ_REQUIRE((members == 2 && json.stringValue("reason")) ||
                         (members == 3 && json.stringValue("name") && json.stringValue("message")));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto& server = running();
    const auto request = withNonces(fuzz::text(data, size), server.device);
    checkAnswer(exchange(server.server->port(), request));
    return 0;
}
