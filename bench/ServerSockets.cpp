// quoril-server under many realtime sockets on loopback. The server runs as a child process (so that its
// resident memory is its own); this program registers the devices over HTTP, opens one socket per device,
// joins each to its device topic, then keeps every socket busy for a few seconds with pushes and heartbeats
// (one outstanding message per socket, a heartbeat every tenth). Runs with 1,000 and with 5,000 sockets.
// Counters: "sockets" (the run's number, or fewer when the descriptor limit is lower), "replies_per_second" (goal at least 20,000), the reply latency's
// "latency_median_us" and "latency_p99_us", and "idle_KiB_per_socket": the server's resident memory with
// every socket joined and idle, less its memory before the first socket, per socket (goal under 50 KiB).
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
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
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

constexpr auto loadDuration = std::chrono::seconds(3);
constexpr int clientThreads = 2;
const std::string sharedSecret = "bench-shared-secret";

// As many sockets as the descriptor limit allows, each side needing one per socket plus some slack.
std::size_t socketCount(std::size_t wantedSockets) {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);  // the server inherits it
    getrlimit(RLIMIT_NOFILE, &limit);
    const auto usable = limit.rlim_cur > 128 ? static_cast<std::size_t>(limit.rlim_cur - 128) : 0;
    return std::min(wantedSockets, usable);
}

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
        const char* arguments[] = {QUORIL_SERVER,   "--port", "0", "--data-dir", data.c_str(), "--shared-secret-file",
                                   secret.c_str(), nullptr};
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

    // VmRSS from /proc, in KiB.
    double residentKiB() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(status, line)) {
            if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6));
        }
        return 0;
    }

private:
    quoril::testing::TemporaryDirectory temporary_;
    const std::filesystem::path& folder_ = temporary_.path();
    pid_t pid_ = 0;
    unsigned short port_ = 0;
};

// Registration and the answer to its challenge, over one kept-alive HTTP connection.
void registerDevices(unsigned short port, const std::vector<Server::testing::TestDevice>& devices) {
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
        post("/api/v1/devices", device.answerBody(*challenge.stringValue("id"), *challenge.stringValue("encrypted_data")));
    }
}

// A device id of the form the server accepts: 16 bytes in unpadded base64url, distinct per index.
std::string deviceID(std::size_t index) {
    Data bytes(16, 0xbe);
    for (std::size_t byte = 0; byte < sizeof index; ++byte) bytes[byte] = static_cast<std::uint8_t>(index >> (8 * byte));
    return base64URLEncodedString(bytes);
}

std::int64_t secondsNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

struct Totals {
    std::atomic<std::size_t> joined{0};
    std::atomic<std::size_t> failed{0};
    std::atomic<std::size_t> idle{0};  // sockets with no message outstanding after the stop
    std::atomic<bool> stopping{false};
};

// One device's socket: connects and joins, then, once started, sends a message each time the last one is
// answered, until told to stop.
class Client : public std::enable_shared_from_this<Client> {
public:
    Client(asio::io_context& context, const Server::testing::TestDevice& device, Totals& totals)
        : stream_(context), device_(device), totals_(totals) {}

    void open(tcp::endpoint endpoint) {
        Data random(8);
        randombytes_buf(random.data(), random.size());
        target_ = "/socket/websocket?device_id=" + device_.id + "&shared_secret=" + sharedSecret +
                  "&connect_nonce=" + device_.nonce(secondsNow(), random) + "&vsn=2.0.0";
        topic_ = "devices:" + device_.id;
        stream_.next_layer().async_connect(endpoint, [self = shared_from_this()](beast::error_code error) {
            if (error) return self->fail();
            self->stream_.async_handshake("127.0.0.1", self->target_, [self](beast::error_code error) {
                if (error) return self->fail();
                self->exchange(R"(["1","1",")" + self->topic_ + R"(","phx_join",{}])", [self] { ++self->totals_.joined; });
            });
        });
    }

    void start() {
        asio::post(stream_.get_executor(), [self = shared_from_this()] { self->next(); });
    }

    std::vector<std::uint32_t>& latencies() { return latencies_; }

    void close() {
        asio::post(stream_.get_executor(), [self = shared_from_this()] {
            self->stream_.async_close(websocket::close_code::normal, [self](beast::error_code) {});
        });
    }

private:
    void next() {
        if (totals_.stopping.load(std::memory_order_relaxed)) {
            ++totals_.idle;
            return;
        }
        const auto ref = std::to_string(++ref_);
        const auto sentAt = Clock::now();
        auto frame = ref_ % 10 == 0 ? R"([null,")" + ref + R"(","phoenix","heartbeat",{}])"
                                    : R"(["1",")" + ref + R"(",")" + topic_ + R"(","remove_apns_device_token",{}])";
        exchange(std::move(frame), [self = shared_from_this(), sentAt] {
            self->latencies_.push_back(static_cast<std::uint32_t>(
                std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sentAt).count()));
            self->next();
        });
    }

    // Sends one frame and reads its reply (the only message the server sends on this socket).
    template <class Then>
    void exchange(std::string frame, Then then) {
        outgoing_ = std::move(frame);
        stream_.async_write(asio::buffer(outgoing_), [self = shared_from_this(), then](beast::error_code error, std::size_t) {
            if (error) return self->fail();
            self->stream_.async_read(self->buffer_, [self, then](beast::error_code error, std::size_t) {
                if (error) return self->fail();
                const auto reply = beast::buffers_to_string(self->buffer_.data());
                self->buffer_.consume(self->buffer_.size());
                if (reply.find(R"("status":"ok")") == std::string::npos) return self->fail();
                then();
            });
        });
    }

    void fail() {
        ++totals_.failed;
        ++totals_.idle;
    }

    websocket::stream<beast::tcp_stream> stream_;
    const Server::testing::TestDevice& device_;
    Totals& totals_;
    beast::flat_buffer buffer_;
    std::string target_;
    std::string topic_;
    std::string outgoing_;
    std::uint64_t ref_ = 1;
    std::vector<std::uint32_t> latencies_;
};

template <class Predicate>
bool waitFor(Predicate predicate, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    while (!predicate()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

void runServerSockets(benchmark::State& state) {
    const auto count = socketCount(static_cast<std::size_t>(state.range(0)));
    ServerProcess server;
    std::vector<Server::testing::TestDevice> devices;
    devices.reserve(count);
    for (std::size_t i = 0; i < count; ++i) devices.emplace_back(deviceID(i));
    registerDevices(server.port(), devices);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double before = server.residentKiB();

    Totals totals;
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    std::vector<asio::executor_work_guard<asio::io_context::executor_type>> work;
    std::vector<std::thread> threads;
    for (int i = 0; i < clientThreads; ++i) {
        contexts.push_back(std::make_unique<asio::io_context>(1));
        work.push_back(asio::make_work_guard(*contexts.back()));
    }
    for (auto& context : contexts) threads.emplace_back([&context] { context->run(); });

    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), server.port());
    std::vector<std::shared_ptr<Client>> clients;
    for (std::size_t i = 0; i < count; ++i) {
        clients.push_back(std::make_shared<Client>(*contexts[i % clientThreads], devices[i], totals));
        asio::post(*contexts[i % clientThreads], [client = clients.back(), endpoint] { client->open(endpoint); });
    }
    if (!waitFor([&] { return totals.joined + totals.failed >= count; }, std::chrono::seconds(120)) || totals.failed > 0) {
        state.SkipWithError("not every socket joined");
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double idle = server.residentKiB();

    double elapsed = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (auto& client : clients) client->start();
        std::this_thread::sleep_for(loadDuration);
        totals.stopping = true;
        waitFor([&] { return totals.idle >= count; }, std::chrono::seconds(60));
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(elapsed);
    }
    for (auto& client : clients) client->close();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    work.clear();
    for (auto& context : contexts) context->stop();
    for (auto& thread : threads) thread.join();

    std::vector<std::uint32_t> latencies;
    for (auto& client : clients) latencies.insert(latencies.end(), client->latencies().begin(), client->latencies().end());
    std::sort(latencies.begin(), latencies.end());
    state.counters["sockets"] = static_cast<double>(count);
    state.counters["failed"] = static_cast<double>(totals.failed.load());
    state.counters["replies_per_second"] = elapsed > 0 ? static_cast<double>(latencies.size()) / elapsed : 0;
    if (!latencies.empty()) {
        state.counters["latency_median_us"] = latencies[latencies.size() / 2];
        state.counters["latency_p99_us"] = latencies[latencies.size() * 99 / 100];
    }
    state.counters["idle_KiB_per_socket"] = count ? (idle - before) / static_cast<double>(count) : 0;
}

// A failure ends the run with an error, and the server child with it, instead of escaping the benchmark.
void BM_ServerSockets(benchmark::State& state) {
    try {
        runServerSockets(state);
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}

BENCHMARK(BM_ServerSockets)->Arg(1000)->Arg(5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
