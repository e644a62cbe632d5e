// quoril-server fanning a timeline's log out: 10 devices push add_item_to_space to one timeline at an offered rate
// of 10,000 activities per second in all, while 100 more devices follow the timeline on their own sockets. The
// server runs as a child process; every socket (the pushers' too) is joined to the timeline, so each activity is
// delivered 110 times. Counters: "activities_per_second" (committed and delivered to every follower, goal at least
// 10,000), "delivery_p50_ms" and "delivery_p99_ms" (from the push to its receipt by a follower, goal p99 under
// 50 ms), "delivered" (receipts counted over "expected"), the server's CPU seconds per wall second
// ("server_cpu_per_s") and the one-minute load average ("load").
#include "Server/ServerTestSupport.hpp"
#include "Support/TemporaryDirectory.hpp"

#include "JSON/JSON.hpp"

#include <benchmark/benchmark.h>
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

extern char** environ;

namespace {

using namespace quoril;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using Server::testing::TestDevice;

constexpr std::size_t pusherCount = 10;
constexpr std::size_t followerCount = 100;
constexpr std::size_t itemsPerPusher = 2000;  // two seconds at 1,000 per pusher
constexpr auto pushInterval = std::chrono::milliseconds(10);
constexpr std::size_t pushesPerInterval = 10;  // 1,000 per second per pusher
const std::string sharedSecret = "bench-shared-secret";

// The server in a fresh data folder, on a free port read from its first line of output.
class ServerProcess {
public:
    ServerProcess() {
        std::ofstream(folder_ / "secret") << sharedSecret;
        int output[2];
        if (pipe2(output, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const std::string data = (folder_ / "data").string();
        const std::string secret = (folder_ / "secret").string();
        const char* arguments[] = {QUORIL_SERVER,          "--port",       "0",    "--data-dir", data.c_str(),
                                   "--shared-secret-file", secret.c_str(), nullptr};
        if (posix_spawn(&pid_, QUORIL_SERVER, &actions, nullptr, const_cast<char**>(arguments), environ) != 0) {
            throw std::runtime_error("cannot start " QUORIL_SERVER);
        }
        posix_spawn_file_actions_destroy(&actions);
        close(output[1]);
        FILE* stream = fdopen(output[0], "r");
        char line[256] = {};
        if (!fgets(line, sizeof line, stream)) throw std::runtime_error("the server did not start");
        fclose(stream);
        const std::string text = line;
        port_ = static_cast<unsigned short>(std::stoi(text.substr(text.rfind(':') + 1)));
    }
    ~ServerProcess() {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
    unsigned short port() const { return port_; }

    // User and system time from /proc, in seconds.
    double cpuSeconds() const {
        std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), {});
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string field;
        double ticks = 0;
        for (int index = 3; fields >> field && index <= 15; ++index) {
            if (index == 14 || index == 15) ticks += std::stod(field);
        }
        return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    }

private:
    quoril::testing::TemporaryDirectory temporary_;
    const std::filesystem::path& folder_ = temporary_.path();
    pid_t pid_ = 0;
    unsigned short port_ = 0;
};

void registerDevices(unsigned short port, const std::vector<TestDevice>& devices) {
    asio::io_context context;
    beast::tcp_stream stream(context);
    stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    beast::flat_buffer buffer;
    auto post = [&](const std::string& target, std::string body) {
        http::request<http::string_body> request{http::verb::post, target, 11};
        request.set(http::field::host, "127.0.0.1");
        request.set(http::field::content_type, "application/json");
        request.body() = std::move(body);
        request.prepare_payload();
        http::write(stream, request);
        http::response<http::string_body> response;
        http::read(stream, buffer, response);
        if (response.result_int() != 201) throw std::runtime_error("registration answered " + response.body());
        return JSON::decode(response.body());
    };
    for (const auto& device : devices) {
        const JSON challenge = post("/api/v1/devices/new", device.registerBody());
        post("/api/v1/devices",
             device.answerBody(*challenge.stringValue("id"), *challenge.stringValue("encrypted_data")));
    }
}

std::string identifierOf(std::size_t index, std::uint8_t kind) {
    Data bytes(16, kind);
    for (std::size_t byte = 0; byte < sizeof index; ++byte)
        bytes[byte] = static_cast<std::uint8_t>(index >> (8 * byte));
    return base64URLEncodedString(bytes);
}

std::int64_t secondsNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::int64_t microsecondsNow() {
    return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

std::string frame(const std::string& ref, const std::string& topic, const std::string& event, const JSON& payload) {
    return JSON::array({JSON("1"), ref == "null" ? JSON() : JSON(ref), JSON(topic), JSON(event), payload}).encode();
}

using Socket = websocket::stream<beast::tcp_stream>;

std::unique_ptr<Socket> connect(asio::io_context& context, unsigned short port, const TestDevice& device) {
    auto socket = std::make_unique<Socket>(asio::make_strand(context));
    beast::get_lowest_layer(*socket).connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    Data random(8);
    randombytes_buf(random.data(), random.size());
    socket->handshake("127.0.0.1", "/socket/websocket?device_id=" + device.id + "&shared_secret=" + sharedSecret +
                                       "&connect_nonce=" + device.nonce(secondsNow(), random) + "&vsn=2.0.0");
    return socket;
}

// Sends a request and reads until its reply, skipping the activities that arrive meanwhile.
JSON request(Socket& socket, const std::string& topic, const std::string& event, const JSON& payload) {
    static std::atomic<std::uint64_t> refs{1};
    const std::string ref = std::to_string(refs++);
    socket.write(asio::buffer(frame(ref, topic, event, payload)));
    for (;;) {
        beast::flat_buffer buffer;
        socket.read(buffer);
        JSON message = JSON::decode(beast::buffers_to_string(buffer.data()));
        const JSON* replyRef = message.element(1);
        if (replyRef && replyRef->stringValue() && *replyRef->stringValue() == ref) {
            const JSON& reply = *message.element(4);
            if (*reply.stringValue("status") != "ok") throw std::runtime_error(event + " refused: " + reply.encode());
            return reply;
        }
    }
}

// A socket that reads everything the server sends; a follower records each add_item_to_space's delivery time.
class Reader : public std::enable_shared_from_this<Reader> {
public:
    Reader(std::unique_ptr<Socket> socket, const std::unordered_map<std::string, std::size_t>* items,
           const std::vector<std::atomic<std::int64_t>>* sentAt)
        : socket_(std::move(socket)), items_(items), sentAt_(sentAt) {}

    void start() { read(); }
    Socket& socket() { return *socket_; }
    // Only once its thread is done with it.
    const std::vector<std::uint32_t>& latencies() const { return latencies_; }
    std::size_t received() const { return received_.load(); }

private:
    void read() {
        socket_->async_read(buffer_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error) return;
            if (self->items_) self->record();
            self->buffer_.consume(self->buffer_.size());
            self->read();
        });
    }

    void record() {
        const auto received = microsecondsNow();
        const auto text = beast::buffers_to_string(buffer_.data());
        const auto marker = text.find(R"("item":{)");
        if (marker == std::string::npos) return;
        const auto idAt = text.find(R"("id":")", marker);
        if (idAt == std::string::npos) return;
        const auto found = items_->find(text.substr(idAt + 6, 22));
        if (found == items_->end()) return;
        latencies_.push_back(static_cast<std::uint32_t>(received - (*sentAt_)[found->second].load()));
        ++received_;
    }

    std::unique_ptr<Socket> socket_;
    const std::unordered_map<std::string, std::size_t>* items_;
    const std::vector<std::atomic<std::int64_t>>* sentAt_;
    beast::flat_buffer buffer_;
    std::vector<std::uint32_t> latencies_;
    std::atomic<std::size_t> received_{0};
};

// Writes the frames one after another beside the socket's pending read, on the socket's strand.
void writeAll(Socket& socket, const std::vector<std::string>& frames, std::size_t next, std::promise<void>& done) {
    if (next == frames.size()) return done.set_value();
    socket.async_write(asio::buffer(frames[next]), [&socket, &frames, next, &done](beast::error_code, std::size_t) {
        writeAll(socket, frames, next + 1, done);
    });
}

void runFanOut(benchmark::State& state) {
    ServerProcess server;
    std::vector<TestDevice> devices;
    for (std::size_t i = 0; i < pusherCount + followerCount; ++i) devices.emplace_back(identifierOf(i, 0xd0));
    registerDevices(server.port(), devices);

    asio::io_context context;
    const std::string timelineID = identifierOf(0, 0x71);
    const std::string spaceID = identifierOf(0, 0x5a);
    const std::string keyID = identifierOf(0, 0x4b);
    const std::string timeline = "timelines:" + timelineID;
    {
        auto owner = connect(context, server.port(), devices[0]);
        const std::string ownTopic = "devices:" + devices[0].id;
        request(*owner, ownTopic, "phx_join", JSON::dictionary());
        request(
            *owner, ownTopic, "create_timeline",
            JSON::dictionary(
                {{"timeline", JSON::dictionary({{"id", JSON(timelineID)}})},
                 {"space", JSON::dictionary({{"id", JSON(spaceID)}, {"name", JSON("Bench")}, {"theme", JSON("blue")}})},
                 {"public_key",
                  JSON::dictionary({{"id", JSON(keyID)}, {"data", JSON("AAAA")}, {"generation", JSON(0)}})},
                 {"encrypted_private_key", JSON::dictionary({{"id", JSON(identifierOf(1, 0x4b))},
                                                             {"public_key_id", JSON(keyID)},
                                                             {"encrypted_data", JSON("BBBB")}})}}));
        request(*owner, timeline, "phx_join", JSON::dictionary());
        for (std::size_t i = 1; i < devices.size(); ++i) {
            JSON sealedKey = JSON::dictionary({{"id", JSON(identifierOf(i + 1, 0x4b))},
                                               {"public_key_id", JSON(keyID)},
                                               {"encrypted_data", JSON("BBBB")}});
            request(*owner, timeline, "add_device",
                    JSON::dictionary({{"id", JSON(devices[i].id)},
                                      {"encrypted_private_keys", JSON::array({std::move(sealedKey)})}}));
        }
        owner->close(websocket::close_code::normal);
    }

    // Every pusher makes its items first: creating an item appends to no log.
    const std::size_t total = pusherCount * itemsPerPusher;
    std::unordered_map<std::string, std::size_t> items;
    std::vector<std::atomic<std::int64_t>> sentAt(total);
    std::vector<std::unique_ptr<Socket>> pusherSockets;
    for (std::size_t p = 0; p < pusherCount; ++p) {
        auto socket = connect(context, server.port(), devices[p]);
        const std::string ownTopic = "devices:" + devices[p].id;
        request(*socket, ownTopic, "phx_join", JSON::dictionary());
        for (std::size_t i = 0; i < itemsPerPusher; ++i) {
            const std::size_t index = p * itemsPerPusher + i;
            items.emplace(identifierOf(index, 0x17), index);
            request(*socket, ownTopic, "create_item",
                    JSON::dictionary({{"id", JSON(identifierOf(index, 0x17))},
                                      {"local_inserted_at", JSON("2024-05-01T10:00:00.000000Z")}}));
        }
        request(*socket, timeline, "phx_join", JSON::dictionary());
        pusherSockets.push_back(std::move(socket));
    }
    std::vector<std::shared_ptr<Reader>> followers;
    for (std::size_t f = 0; f < followerCount; ++f) {
        auto socket = connect(context, server.port(), devices[pusherCount + f]);
        request(*socket, timeline, "phx_join", JSON::dictionary());
        followers.push_back(std::make_shared<Reader>(std::move(socket), &items, &sentAt));
    }
    std::vector<std::shared_ptr<Reader>> pushers;
    for (auto& socket : pusherSockets) pushers.push_back(std::make_shared<Reader>(std::move(socket), nullptr, nullptr));
    for (auto& reader : followers) reader->start();
    for (auto& reader : pushers) reader->start();

    std::vector<std::thread> threads;
    auto work = asio::make_work_guard(context);
    for (int i = 0; i < 3; ++i) threads.emplace_back([&context] { context.run(); });

    double elapsed = 0;
    const double cpuBefore = server.cpuSeconds();
    for (auto _ : state) {
        const auto start = Clock::now();
        // Each pusher sends its share at the offered rate, without replies (a null ref gets none).
        std::vector<std::thread> senders;
        for (std::size_t p = 0; p < pusherCount; ++p) {
            senders.emplace_back([&, p] {
                auto& socket = pushers[p]->socket();
                auto next = Clock::now();
                for (std::size_t i = 0; i < itemsPerPusher; i += pushesPerInterval) {
                    std::vector<std::string> frames;
                    for (std::size_t k = i; k < std::min(i + pushesPerInterval, itemsPerPusher); ++k) {
                        const std::size_t index = p * itemsPerPusher + k;
                        frames.push_back(frame("null", timeline, "add_item_to_space",
                                               JSON::dictionary({{"item_id", JSON(identifierOf(index, 0x17))},
                                                                 {"space_id", JSON(spaceID)},
                                                                 {"target_public_key_id", JSON(keyID)},
                                                                 {"encrypted_item_key", JSON("aXRlbWtleQ")}})));
                        sentAt[index] = microsecondsNow();
                    }
                    std::promise<void> written;
                    asio::post(socket.get_executor(), [&] { writeAll(socket, frames, 0, written); });
                    written.get_future().wait();
                    next += pushInterval;
                    std::this_thread::sleep_until(next);
                }
            });
        }
        for (auto& sender : senders) sender.join();
        // Wait for the followers to have everything, or give up after ten seconds.
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        auto delivered = [&] {
            std::size_t count = 0;
            for (auto& reader : followers) count += reader->received();
            return count;
        };
        while (delivered() < total * followerCount && Clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(elapsed);
    }
    const double cpu = server.cpuSeconds() - cpuBefore;
    for (auto& reader : followers)
        asio::post(reader->socket().get_executor(), [reader] { beast::get_lowest_layer(reader->socket()).close(); });
    for (auto& reader : pushers)
        asio::post(reader->socket().get_executor(), [reader] { beast::get_lowest_layer(reader->socket()).close(); });
    work.reset();
    context.stop();
    for (auto& thread : threads) thread.join();

    std::vector<std::uint32_t> latencies;
    for (auto& reader : followers)
        latencies.insert(latencies.end(), reader->latencies().begin(), reader->latencies().end());
    std::sort(latencies.begin(), latencies.end());
    state.counters["expected"] = static_cast<double>(total * followerCount);
    state.counters["delivered"] = static_cast<double>(latencies.size());
    state.counters["activities_per_second"] =
        elapsed > 0 ? static_cast<double>(latencies.size()) / followerCount / elapsed : 0;
    if (!latencies.empty()) {
        state.counters["delivery_p50_ms"] = latencies[latencies.size() / 2] / 1000.0;
        state.counters["delivery_p99_ms"] = latencies[latencies.size() * 99 / 100] / 1000.0;
    }
    state.counters["server_cpu_per_s"] = elapsed > 0 ? cpu / elapsed : 0;
    double load[1] = {0};
    if (getloadavg(load, 1) == 1) state.counters["load"] = load[0];
}

void BM_ServerFanOut(benchmark::State& state) {
    try {
        runFanOut(state);
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}

BENCHMARK(BM_ServerFanOut)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
