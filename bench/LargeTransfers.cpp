// Attachment content of 256 MiB through quoril-server on loopback.
//
// BM_Upload and BM_Download: the server in this process, as the end-to-end tests run it; our HTTP engine beside
// curl_easy_perform sending the same request (same address, headers and body) to the same endpoint, in pairs that
// alternate which side goes first. Each upload sends a body prepared just before it (a new attachment of its own,
// so the server stores every chunk); the downloads fetch one stored attachment. Counters: "wall" = our wall time /
// curl's, "cpu" the same for the process's CPU time (the server's included), each the median of the pairs with
// "_low" and "_high" as spread; "ours_s" and "curl_s" the median wall seconds; "load" the one-minute load average
// when the run ended. The goal is a "wall" of at most 1.10.
//
// BM_ServerMemoryTenUploads: the quoril-server binary as a child process receiving ten 256 MiB uploads at once
// from our engine. Its VmRSS is sampled from /proc every 10 ms. Counters: "idle_MiB" before the uploads,
// "peak_MiB" the highest sample, "hwm_MiB" its VmHWM at the end, "above_idle_MiB" = peak - idle (goal under 64),
// "seconds" for the ten, and "load".
#include "Paired.hpp"

#include "Database/ApplicationDatabase.hpp"
#include "EndToEnd/LoopbackServerFixture.hpp"
#include "EndToEnd/LoopbackTransfers.hpp"
#include "EndToEnd/ServerProcess.hpp"
#include "HTTPClient/Requests/BinaryTransferRequests.hpp"
#include "HTTPClient/Requests/ConnectNonce.hpp"
#include "LocalEnvironment/SecureStore.hpp"
#include "Platform/Net/HTTPEngine.hpp"
#include "Server/SQLiteServerStorage.hpp"
#include "Server/SQLiteSpaceStorage.hpp"
#include "Server/SQLiteSyncStorage.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sodium.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace quoril;
using ApplicationStore::Testing::newAccount;
using ApplicationStore::Testing::newDevice;

constexpr std::size_t fileSize = 256 * 1024 * 1024;
constexpr std::int64_t maxChunkSize = 4 * 1024 * 1024;
constexpr int pairCount = 5;

double processCPUSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

const Data& plaintext() {
    static const Data bytes = [] {
        Data random(fileSize);
        randombytes_buf(random.data(), random.size());
        return random;
    }();
    return bytes;
}

// The server in this process, wired as its main wires it.
class LoopbackServer : public ApplicationStore::Testing::LoopbackServerFixture {
public:
    void TestBody() override {}
    using LoopbackServerFixture::folder;
    using LoopbackServerFixture::registerOnServer;
    using LoopbackServerFixture::server;
};

// The verified device of an account, as a sign-in leaves it in the server's database.
void registerDevice(Server::SQLiteServerStorage& storage, const Models::CurrentDevice& device,
                    const Models::CurrentAccount& account) {
    const std::string id = device.id.base64URLEncodedString();
    storage.saveRegistration(Server::DeviceRecord{id, device.name, "teal.1", std::nullopt,
                                                  device.sealingKeyPair.publicKey, device.signingKeyPair.publicKey,
                                                  false, false, 1},
                             Server::ChallengeRecord{"challenge" + id, id, Data(32, 3), 100}, 1, 0);
    storage.completeChallenge("challenge" + id);
    Server::SQLiteSyncStorage logs{storage};
    Server::SQLiteSpaceStorage spaces{storage};
    storage.inTransaction([&] {
        if (!spaces.savePublicAccount(ApplicationStore::Testing::storedForm(account).remote().json()))
            throw std::runtime_error("the account was not stored");
        logs.attachDevice(account.id.base64URLEncodedString(), id);
    });
}

// One device's installation: its database and files, where its upload bodies are prepared.
struct Installation {
    explicit Installation(std::filesystem::path path)
        : folder((std::filesystem::create_directories(path), std::move(path))),
          database(Database::ApplicationDatabase::open(folder, store)) {}

    struct Body {
        std::filesystem::path path;
        Identifier attachmentID;
    };

    // A new file attachment of the 256 MiB and its upload body, as the device's workflows and encoder make them.
    Body prepare() {
        auto made = ApplicationStore::Testing::prepareFileAttachmentUpload(user, *database, fileSystem, plaintext(),
                                                                           maxChunkSize, "large.bin");
        return {fileSystem.fileURL(made.upload.relativePath).path(), made.attachment.id};
    }

    std::string nonce() const { return HTTPClient::makeConnectNonce(device.signingKeyPair.privateKey); }

    std::filesystem::path folder;
    Models::CurrentAccount account = newAccount("Bench");
    Models::CurrentDevice device = newDevice();
    Models::CurrentUser user = Models::CurrentUser::account(account, device);
    LocalEnvironment::SecureStore store = LocalEnvironment::SecureStore::inMemory();
    std::shared_ptr<Database::Database> database;
    FileSystem fileSystem{folder};
};

struct Outcome {
    long status = 0;
    std::int64_t bytes = 0;  // the body received, for a download
};

// Our engine: the transfer made, resumed and waited for. A download lands in `downloadDirectory`.
std::vector<Outcome> ours(Net::HTTPEngine& engine, std::vector<Net::Request> requests,
                          std::optional<std::filesystem::path> downloadDirectory = std::nullopt) {
    const auto queue = makeSerialQueue("bench.transfers");
    std::vector<std::shared_ptr<std::promise<Outcome>>> promises;
    std::vector<std::future<Outcome>> futures;
    std::vector<std::int64_t> tasks;
    for (auto& request : requests) {
        auto promise = std::make_shared<std::promise<Outcome>>();
        futures.push_back(promise->get_future());
        auto received = std::make_shared<std::int64_t>(0);
        Net::TaskCallbacks callbacks;
        callbacks.didFinishDownloading = [received](const std::filesystem::path& file) {
            *received = static_cast<std::int64_t>(std::filesystem::file_size(file));
        };
        callbacks.didComplete = [promise, received](const Net::Completion& completion) {
            if (completion.error) return promise->set_exception(completion.error);
            promise->set_value({completion.response ? completion.response->statusCode : 0, *received});
        };
        tasks.push_back(engine.makeTask(std::move(request), {downloadDirectory}, queue, std::move(callbacks)));
    }
    for (const auto task : tasks) engine.resume(task);
    std::vector<Outcome> outcomes;
    for (auto& future : futures) outcomes.push_back(future.get());
    return outcomes;
}

Outcome ours(Net::HTTPEngine& engine, Net::Request request,
             std::optional<std::filesystem::path> downloadDirectory = std::nullopt) {
    std::vector<Net::Request> one;
    one.push_back(std::move(request));
    return ours(engine, std::move(one), std::move(downloadDirectory)).front();
}

// libcurl's easy interface on the same request: the body read from its file, a download written to `download`.
Outcome curl(const Net::Request& request, const std::optional<std::filesystem::path>& download = std::nullopt) {
    CURL* easy = curl_easy_init();
    curl_slist* headers = nullptr;
    for (const auto& [name, value] : request.headers) headers = curl_slist_append(headers, (name + ": " + value).c_str());
    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    FILE* body = nullptr;
    if (const auto* path = std::get_if<std::filesystem::path>(&request.body)) {
        body = std::fopen(path->c_str(), "rb");
        curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(easy, CURLOPT_READDATA, body);
        curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(std::filesystem::file_size(*path)));
    }
    FILE* out = std::fopen(download ? download->c_str() : "/dev/null", "wb");
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, out);
    const CURLcode code = curl_easy_perform(easy);
    Outcome outcome;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &outcome.status);
    curl_off_t received = 0;
    curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &received);
    outcome.bytes = received;
    std::fclose(out);
    if (body) std::fclose(body);
    curl_slist_free_all(headers);
    curl_easy_cleanup(easy);
    if (code != CURLE_OK) throw std::runtime_error(std::string("curl: ") + curl_easy_strerror(code));
    return outcome;
}

void expectSuccess(const Outcome& outcome, const char* what) {
    if (outcome.status < 200 || outcome.status > 299)
        throw std::runtime_error(std::string(what) + " answered " + std::to_string(outcome.status));
}

// Pairs of one transfer by each side; `prepare` runs before each side, outside its time.
struct Pairs {
    std::vector<double> oursWall, curlWall, oursCPU, curlCPU;

    template <typename Prepare, typename Ours, typename Curl>
    void run(benchmark::State& state, Prepare prepare, Ours oursSide, Curl curlSide) {
        for (auto _ : state) {
            const bool oursFirst = oursWall.size() % 2 == 0;
            for (int turn = 0; turn < 2; ++turn) {
                const bool runOurs = (turn == 0) == oursFirst;
                auto input = prepare();
                const auto start = bench::now();
                const auto cpuStart = processCPUSeconds();
                runOurs ? oursSide(input) : curlSide(input);
                (runOurs ? oursWall : curlWall).push_back(bench::now().wall - start.wall);
                (runOurs ? oursCPU : curlCPU).push_back(processCPUSeconds() - cpuStart);
            }
            state.SetIterationTime(oursWall.back());
        }
    }

    void report(benchmark::State& state) const {
        std::vector<double> wall, cpu;
        for (std::size_t i = 0; i < oursWall.size(); ++i) {
            wall.push_back(oursWall[i] / curlWall[i]);
            cpu.push_back(oursCPU[i] / curlCPU[i]);
        }
        bench::reportRatios(state, "wall", wall);
        bench::reportRatios(state, "cpu", cpu);
        state.counters["ours_s"] = median(oursWall);
        state.counters["curl_s"] = median(curlWall);
        double load[1] = {0};
        if (getloadavg(load, 1) == 1) state.counters["load"] = load[0];
    }
};

URL baseURL(unsigned short port) { return *URL::fromString("http://127.0.0.1:" + std::to_string(port)); }

void BM_Upload(benchmark::State& state) {
    LoopbackServer server;
    Installation installation(server.folder.path() / "installation");
    server.registerOnServer(installation.device, &installation.account);
    const URL base = baseURL(server.server.port());
    auto engine = Net::HTTPEngine::make();
    const auto request = [&](const Installation::Body& body) {
        return HTTPClient::BinaryTransferRequests::upload(base, installation.device.id, body.path,
                                                          installation.nonce());
    };
    Pairs pairs;
    pairs.run(
        state, [&] { return installation.prepare(); },
        [&](const Installation::Body& body) {
            expectSuccess(ours(*engine, request(body)), "our upload");
            std::filesystem::remove(body.path);
        },
        [&](const Installation::Body& body) {
            expectSuccess(curl(request(body)), "curl's upload");
            std::filesystem::remove(body.path);
        });
    pairs.report(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileSize));
}

void BM_Download(benchmark::State& state) {
    LoopbackServer server;
    Installation installation(server.folder.path() / "installation");
    server.registerOnServer(installation.device, &installation.account);
    const URL base = baseURL(server.server.port());
    auto engine = Net::HTTPEngine::make();
    const auto stored = installation.prepare();
    expectSuccess(ours(*engine, HTTPClient::BinaryTransferRequests::upload(base, installation.device.id, stored.path,
                                                                           installation.nonce())),
                  "the upload");
    std::filesystem::remove(stored.path);
    const auto downloads = server.folder.path() / "downloads";
    std::filesystem::create_directories(downloads);
    const auto request = [&] {
        return HTTPClient::BinaryTransferRequests::download(base, installation.device.id, stored.attachmentID,
                                                            installation.nonce());
    };
    std::int64_t oursBytes = -1, curlBytes = -2;
    Pairs pairs;
    pairs.run(
        state, [] { return 0; },
        [&](int) {
            // The engine removes its file after the callback.
            const auto outcome = ours(*engine, request(), downloads);
            expectSuccess(outcome, "our download");
            oursBytes = outcome.bytes;
        },
        [&](int) {
            const auto file = downloads / "curl-download";
            const auto outcome = curl(request(), file);
            expectSuccess(outcome, "curl's download");
            curlBytes = static_cast<std::int64_t>(std::filesystem::file_size(file));
            std::filesystem::remove(file);
        });
    if (oursBytes != curlBytes || oursBytes < static_cast<std::int64_t>(fileSize))
        throw std::runtime_error("the downloads differ: " + std::to_string(oursBytes) + " and " +
                                 std::to_string(curlBytes) + " bytes");
    pairs.report(state);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fileSize));
}

// VmRSS and VmHWM of the process, in KiB.
struct Memory {
    double resident = 0;
    double highWater = 0;
};

Memory memoryOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    Memory memory;
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) memory.resident = std::stod(line.substr(6));
        if (line.starts_with("VmHWM:")) memory.highWater = std::stod(line.substr(6));
    }
    return memory;
}

void BM_ServerMemoryTenUploads(benchmark::State& state) {
    constexpr int uploadCount = 10;
    quoril::testing::TemporaryDirectory folder;
    Installation installation(folder.path() / "installation");
    quoril::testing::ServerProcess server(folder.path() / "server");
    // The device is stored while the server is down: its database is the server's own.
    server.stop();
    {
        Server::SQLiteServerStorage storage((server.dataDirectory() / "server.db").string());
        registerDevice(storage, installation.device, installation.account);
    }
    server.start();
    std::vector<Installation::Body> bodies;
    for (int index = 0; index < uploadCount; ++index) bodies.push_back(installation.prepare());
    const URL base = baseURL(server.port());
    auto engine = Net::HTTPEngine::make();

    for (auto _ : state) {
        const double idle = memoryOf(server.pid()).resident;
        std::atomic<bool> done{false};
        std::atomic<double> peak{idle};
        std::thread sampler([&] {
            while (!done.load()) {
                peak = std::max(peak.load(), memoryOf(server.pid()).resident);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        std::vector<Net::Request> requests;
        for (const auto& body : bodies)
            requests.push_back(HTTPClient::BinaryTransferRequests::upload(base, installation.device.id, body.path,
                                                                          installation.nonce()));
        const auto start = bench::now();
        std::vector<Outcome> outcomes;
        try {
            outcomes = ours(*engine, std::move(requests));
        } catch (...) {
            done = true;
            sampler.join();
            throw;
        }
        const double seconds = bench::now().wall - start.wall;
        done = true;
        sampler.join();
        for (const auto& outcome : outcomes) expectSuccess(outcome, "an upload");
        const Memory end = memoryOf(server.pid());
        state.SetIterationTime(seconds);
        state.counters["idle_MiB"] = idle / 1024;
        state.counters["peak_MiB"] = std::max(peak.load(), end.resident) / 1024;
        state.counters["hwm_MiB"] = end.highWater / 1024;
        state.counters["above_idle_MiB"] = (std::max(peak.load(), end.resident) - idle) / 1024;
        state.counters["seconds"] = seconds;
    }
    for (const auto& body : bodies) std::filesystem::remove(body.path);
    double load[1] = {0};
    if (getloadavg(load, 1) == 1) state.counters["load"] = load[0];
}

}  // namespace

BENCHMARK(BM_Upload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(pairCount);
BENCHMARK(BM_Download)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(pairCount);
BENCHMARK(BM_ServerMemoryTenUploads)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    if (sodium_init() < 0) return 1;
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    curl_global_cleanup();
    return 0;
}
