// Installations of one account syncing through the quoril-server binary on loopback, composed from their real
// parts as the end-to-end scenarios compose them, with their secrets in the session's keyring (run it under
// Tests/LocalEnvironment/with-keyring).
//
// EditToOtherStore: A edits a note; the time until B's database holds the edit, waited for on B's commits. Each
// iteration is one edit (manual time); counters "median_ms" and "p99_ms" over the edits (goal: p99 under 100 ms)
// and the one-minute load average ("load").
//
// InitialSync/spaces/items: A fills the account with that many spaces of that many empty items each through its
// own workflows and sends them; then a new installation of the account, in a process of its own, signs in and
// syncs until it holds every membership. Counters: "sync_s" (from the start of its sync to the last membership,
// goal under 10 s), "peak_rss_mib" (that process's peak resident set, goal under 200 MiB), "server_cpu_s" (the server's
// CPU time meanwhile), "setup_s" (A's filling and sending) and "load".
#include "ApplicationStore/Commands/SpaceCreationCommands.hpp"
#include "EndToEnd/ImportedItems.hpp"
#include "EndToEnd/Installation.hpp"
#include "EndToEnd/ServerProcess.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

using namespace quoril;
using namespace quoril::ApplicationStore;
using Testing::Installation;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string address = "ada@example.com";
constexpr std::string_view syncingSideFlag = "--initial-sync-side";

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double loadAverage() {
    double load[1] = {0};
    return getloadavg(load, 1) == 1 ? load[0] : -1;
}

std::unique_ptr<Installation> install(const std::filesystem::path& folder, const std::string& name,
                                      const quoril::testing::ServerProcess& server, const Data& storageKey) {
    auto store = LocalEnvironment::SecureStore::keychain("installation-" + name, std::nullopt);
    store.addDatabaseStorageKey(storageKey);
    return std::make_unique<Installation>(folder / name, server.port(), server.secret(), std::move(store));
}

void createSpace(Installation& installation, const Identifier& spaceID, const std::string& name) {
    MainLoop::runUntilComplete(Testing::completion(
        Command::createSpaceFromIOSApp(spaceID, name, Models::Space::Theme::blue(), installation.authentication,
                                       installation.database, installation.perform())));
}

void waitForEmptyQueue(Installation& installation, std::chrono::milliseconds limit) {
    if (!installation.waitForCount("SELECT count(*) AS c FROM outgoing_activities", {}, 0, limit))
        throw std::runtime_error("the outgoing queue did not reach the server");
}

std::int64_t membershipCount(Installation& installation) {
    return Testing::countOf(installation.database->read("SELECT count(*) AS c FROM item_memberships"));
}

// Waits until the installation holds at least that many item memberships; false when the time ran out.
bool waitForMemberships(Installation& installation, std::int64_t count, std::chrono::milliseconds limit) {
    return installation.waitFor(
        "SELECT count(*) AS c FROM item_memberships", {},
        [count](const SQLite::Rows& rows) { return Testing::countOf(rows) >= count; }, limit);
}

// The server and the account's first two installations, both syncing, A with a note that B holds.
struct World {
    quoril::testing::TemporaryDirectory folder;
    quoril::testing::ServerProcess server{folder.path() / "server"};
    const Data storageKey = Encryption::Symmetric::makeKey();
    std::unique_ptr<Installation> a = install(folder.path(), "a", server, storageKey);
    std::unique_ptr<Installation> b = install(folder.path(), "b", server, storageKey);
    Models::AccountKey key = a->signUp(address, "Ada", codes());
    Identifier noteID = addNote();

    World() {
        b->signInWithKey(address, key, codes());
        b->startSync();
        if (!b->waitUntil("SELECT * FROM attachments", [&] { return Testing::noteText(*b, noteID) == "Packing\n"; }))
            throw std::runtime_error("B did not receive the note");
    }

    // A space with a note, sent by A, which syncs from then on.
    Identifier addNote() {
        const Identifier spaceID = Identifier::random(16);
        createSpace(*a, spaceID, "Trip");
        const auto note =
            Testing::import(*a, spaceID,
                            Models::AttachmentMetadata(2, Models::AttachmentMetadata::AttachmentType::Case::note,
                                                       std::nullopt, std::nullopt, std::nullopt),
                            Models::AttachmentEncryptedMetadata::note("Packing", "Packing\n"), nullptr);
        a->startSync();
        a->startTransfers();
        waitForEmptyQueue(*a, 30s);
        a->upload(note.upload);
        if (!a->waitForCount("SELECT count(*) AS c FROM uploads", {}, 0))
            throw std::runtime_error("A's upload did not finish");
        return note.attachmentID;
    }

    Installation::CodeReader codes() {
        return [this](const std::string& to) { return server.codeSentTo(to); };
    }
};

std::unique_ptr<World> world;

// The world, made on first use; nothing (and the benchmark skipped with the reason) when it cannot be made.
World* theWorld(benchmark::State& state) {
    try {
        if (!world) world = std::make_unique<World>();
        return world.get();
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return nullptr;
    }
}

void EditToOtherStore(benchmark::State& state) {
    World* made = theWorld(state);
    if (!made) return;
    World& w = *made;
    std::vector<double> latencies;
    std::string text = "Packing\n";
    for (auto _ : state) {
        text += "line " + std::to_string(latencies.size()) + "\n";
        const auto start = Clock::now();
        Testing::editNote(*w.a, w.noteID, text);
        const bool arrived = w.b->waitUntil(
            "SELECT * FROM attachments", [&] { return Testing::noteText(*w.b, w.noteID) == text; }, 10s);
        const double elapsed = secondsSince(start);
        if (!arrived) {
            const std::string reason = "B did not receive an edit within 10 s; it holds \"" +
                                       Testing::noteText(*w.b, w.noteID).value_or("no note") + "\", A holds \"" +
                                       Testing::noteText(*w.a, w.noteID).value_or("no note") + "\"";
            state.SkipWithError(reason.c_str());
            break;
        }
        state.SetIterationTime(elapsed);
        latencies.push_back(elapsed * 1000);
        // The next edit starts once this one is confirmed on A too (its compare base holds the text), as an
        // editor's next save after a pause would: an edit read against a base that changes under it is merged.
        if (!w.a->waitUntil(
                "SELECT * FROM attachments", [&] { return Testing::confirmedNoteText(*w.a, w.noteID) == text; }, 10s)) {
            state.SkipWithError("A's edit was not confirmed within 10 s");
            break;
        }
    }
    if (latencies.empty()) return;
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_ms"] = latencies[latencies.size() / 2];
    state.counters["p99_ms"] = latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)];
    state.counters["max_ms"] = latencies.back();
    state.counters["load"] = loadAverage();
}
BENCHMARK(EditToOtherStore)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

// The CPU seconds the process has used so far, from its stat line.
double cpuSecondsOf(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(file, line);
    const auto closing = line.rfind(')');
    if (closing == std::string::npos) return -1;
    std::istringstream fields(line.substr(closing + 2));
    std::string field;
    long long user = 0, system = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) user = std::stoll(field);
        if (index == 15) {
            system = std::stoll(field);
            break;
        }
    }
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

// This process's children but the one given: the server.
pid_t serverPid(pid_t besides) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream children(task.path() / "children");
        pid_t pid = 0;
        while (children >> pid)
            if (pid != besides) return pid;
    }
    return -1;
}

// What the syncing side is told on its standard input, one a line: the server's port, secret and e-mail outbox,
// the account's key, its folder and the memberships it is to hold. The key goes through a pipe, never argv.
struct SyncingSideInput {
    unsigned short port;
    std::string secret;
    std::filesystem::path outbox;
    std::string key;
    std::filesystem::path folder;
    std::int64_t memberships;
};

// A new installation in this process: signs in with the key and syncs until it holds every membership; prints
// "<seconds> <peak RSS in KiB>" on its standard output.
int runSyncingSide() {
    SyncingSideInput input{};
    std::string port;
    std::getline(std::cin, port);
    input.port = static_cast<unsigned short>(std::stoi(port));
    std::getline(std::cin, input.secret);
    std::string path;
    std::getline(std::cin, path);
    input.outbox = path;
    std::getline(std::cin, input.key);
    std::getline(std::cin, path);
    input.folder = path;
    std::string memberships;
    std::getline(std::cin, memberships);
    input.memberships = std::stoll(memberships);

    auto store = LocalEnvironment::SecureStore::keychain("installation-syncing", std::nullopt);
    store.addDatabaseStorageKey(Encryption::Symmetric::makeKey());
    Installation c(input.folder, input.port, input.secret, std::move(store));
    c.signInWithKey(address, Models::AccountKey::fromText(input.key),
                    [&](const std::string& to) { return quoril::testing::outboxCode(input.outbox, to); });
    const auto start = Clock::now();
    c.startSync();
    const bool complete = waitForMemberships(c, input.memberships, 300s);
    const double elapsed = secondsSince(start);
    if (!complete) {
        std::cerr << "the syncing side holds " << membershipCount(c) << " of " << input.memberships << " memberships\n";
        return 1;
    }
    // VmHWM, not ru_maxrss: the latter keeps the spawning process's peak across exec.
    std::ifstream status("/proc/self/status");
    std::string line;
    long long peakKiB = -1;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:")) peakKiB = std::stoll(line.substr(6));
    std::cout << elapsed << " " << peakKiB << std::endl;
    return 0;
}

// Runs the syncing side as a child of this process; its seconds and peak RSS in KiB, and the server's CPU
// seconds meanwhile.
struct SyncingSideFigures {
    double seconds;
    double peakKiB;
    double serverCPU;
};

SyncingSideFigures runSyncingSideProcess(const SyncingSideInput& input) {
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
        throw std::runtime_error("no pipes for the syncing side");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    // This very image, even when the file it was started from has been replaced since.
    const std::string self = "/proc/self/exe";
    const std::string flag(syncingSideFlag);
    char* argv[] = {const_cast<char*>(self.c_str()), const_cast<char*>(flag.c_str()), nullptr};
    pid_t child = -1;
    const double serverBefore = cpuSecondsOf(serverPid(-1));
    const int spawned = ::posix_spawn(&child, self.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    if (spawned != 0) {
        ::close(toChild[1]);
        ::close(fromChild[0]);
        throw std::runtime_error("cannot start the syncing side");
    }
    std::ostringstream lines;
    lines << input.port << "\n"
          << input.secret << "\n"
          << input.outbox.string() << "\n"
          << input.key << "\n"
          << input.folder.string() << "\n"
          << input.memberships << "\n";
    const std::string text = lines.str();
    const bool written = ::write(toChild[1], text.data(), text.size()) == ssize_t(text.size());
    ::close(toChild[1]);
    std::string output;
    char buffer[256];
    for (ssize_t count; (count = ::read(fromChild[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, std::size_t(count));
    ::close(fromChild[0]);
    const double serverAfter = cpuSecondsOf(serverPid(child));
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!written || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the syncing side failed, status " + std::to_string(status));
    SyncingSideFigures figures{};
    std::istringstream(output) >> figures.seconds >> figures.peakKiB;
    figures.serverCPU = serverAfter - serverBefore;
    return figures;
}

void InitialSync(benchmark::State& state) {
    World* made = theWorld(state);
    if (!made) return;
    World& w = *made;
    const auto spaces = state.range(0);
    const auto itemsPerSpace = state.range(1);
    const auto setupStart = Clock::now();
    const auto day = Models::DayDate::fromString("2026-12-18");
    for (std::int64_t space = 0; space < spaces; ++space) {
        const Identifier spaceID = Identifier::random(16);
        createSpace(*w.a, spaceID, "Space " + std::to_string(space));
        std::vector<Identifier> items;
        for (std::int64_t item = 0; item < itemsPerSpace; ++item) items.push_back(Testing::newItem(*w.a).id);
        AddItemsToSpaceWorkflow::run(items, spaceID, day, *w.a->database);
    }
    waitForEmptyQueue(*w.a, 600s);
    // B receives it all too; it is waited for so that the measured sync has the server to itself.
    const std::int64_t memberships = membershipCount(*w.a);
    if (!waitForMemberships(*w.b, memberships, 600s)) {
        state.SkipWithError("B did not receive the account's content");
        return;
    }
    const double setup = secondsSince(setupStart);
    const SyncingSideInput input{.port = w.server.port(),
                                 .secret = w.server.secret(),
                                 .outbox = w.server.dataDirectory() / "email-outbox",
                                 .key = w.key.encoded(),
                                 .folder = w.folder.path() / ("syncing-" + std::to_string(spaces)),
                                 .memberships = memberships};
    SyncingSideFigures figures{};
    for (auto _ : state) {
        try {
            figures = runSyncingSideProcess(input);
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return;
        }
        state.SetIterationTime(figures.seconds);
    }
    state.counters["sync_s"] = figures.seconds;
    state.counters["peak_rss_mib"] = figures.peakKiB / 1024;
    state.counters["server_cpu_s"] = figures.serverCPU;
    state.counters["setup_s"] = setup;
    state.counters["memberships"] = double(input.memberships);
    state.counters["load"] = loadAverage();
}
BENCHMARK(InitialSync)
    ->Args({20, 500})
    ->ArgNames({"spaces", "items"})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && argv[1] == syncingSideFlag) return runSyncingSide();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    world.reset();
    return 0;
}
