// Opening a new shared database (the current schema built from empty, the storage key loaded) and opening
// a version-58 file (migrated to the current version), each beside the very statements it ran, replayed
// raw through sqlite3 on the same starting file in the same run. The statements are recorded once, before
// timing, by a trace that an auto-extension installs on every connection of the process.
#include "../Tests/Database/Migrations/SchemaVersion58.hpp"
#include "Database/ApplicationDatabase.hpp"
#include "Database/KeyMaterial.hpp"
#include "LocalEnvironment/SecureStore.hpp"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace quoril;

std::mutex traceMutex;
bool isTracing = false;
std::vector<std::string> traced;

int onStatement(unsigned type, void*, void* statement, void* text) {
    if (type != SQLITE_TRACE_STMT) return 0;
    const auto* sql = static_cast<const char*>(text);
    if (sql && sql[0] == '-' && sql[1] == '-') return 0;  // a trigger's body, run by its statement
    std::lock_guard lock(traceMutex);
    if (!isTracing) return 0;
    char* expanded = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
    traced.emplace_back(expanded ? expanded : sql);
    sqlite3_free(expanded);
    return 0;
}

int installTrace(sqlite3* database, char**, const sqlite3_api_routines*) {
    sqlite3_trace_v2(database, SQLITE_TRACE_STMT, onStatement, nullptr);
    return SQLITE_OK;
}

// The statements the body runs on any connection of the process.
template <typename Body>
std::vector<std::string> recorded(Body&& body) {
    static const bool installed = [] {
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(installTrace));
        return true;
    }();
    (void)installed;
    {
        std::lock_guard lock(traceMutex);
        traced.clear();
        isTracing = true;
    }
    body();
    std::lock_guard lock(traceMutex);
    isTracing = false;
    return std::move(traced);
}

std::filesystem::path scratchDirectory(const char* name) {
    static const auto root = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "quoril-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
        return std::filesystem::path(pattern);
    }();
    // A new directory every time: the change notifier of a closed database may still be writing its tracker.
    static int count = 0;
    const auto directory = root / (std::string(name) + "-" + std::to_string(++count));
    std::filesystem::create_directories(directory);
    return directory;
}

void replayRaw(const std::filesystem::path& file, const std::vector<std::string>& statements) {
    sqlite3* database = nullptr;
    sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                    nullptr);
    sqlite3_busy_timeout(database, 1000);
    for (const auto& statement : statements) {
        char* error = nullptr;
        if (sqlite3_exec(database, statement.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? error : "?";
            sqlite3_free(error);
            sqlite3_close(database);
            throw std::runtime_error(message + " in " + statement);
        }
    }
    sqlite3_close(database);
}

const LocalEnvironment::SecureStore& store() {
    static const auto shared = LocalEnvironment::SecureStore::inMemory();
    return shared;
}

void openAndClose(const std::filesystem::path& directory) {
    auto database = Database::ApplicationDatabase::open(directory, store());
    database->close();
    Database::KeyMaterial::unloadStorageKey();
}

// A version-58 file in its own directory, made once.
const std::filesystem::path& version58Template() {
    static const auto directory = [] {
        auto made = scratchDirectory("template-58");
        auto database = Database::ApplicationDatabase::open(made, store());
        Database::schema::undoStepsFrom62To58(*database->sqlite());
        // Closing checkpoints the log into the file, so the file alone is the whole template.
        database->close();
        Database::KeyMaterial::unloadStorageKey();
        return made;
    }();
    return directory;
}

void copyTemplate(const std::filesystem::path& to) {
    std::filesystem::copy_file(version58Template() / "velmora.db", to / "velmora.db");
}

void BM_OpenNewDatabase(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const auto directory = scratchDirectory("open");
        state.ResumeTiming();
        openAndClose(directory);
    }
}

void BM_OpenNewDatabaseRawSQL(benchmark::State& state) {
    const auto statements = recorded([] { openAndClose(scratchDirectory("record-open")); });
    state.counters["statements"] = static_cast<double>(statements.size());
    for (auto _ : state) {
        state.PauseTiming();
        const auto directory = scratchDirectory("open-raw");
        state.ResumeTiming();
        replayRaw(directory / "velmora.db", statements);
    }
}

void BM_MigrateVersion58File(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        const auto directory = scratchDirectory("migrate");
        copyTemplate(directory);
        state.ResumeTiming();
        openAndClose(directory);
    }
}

void BM_MigrateVersion58FileRawSQL(benchmark::State& state) {
    const auto record = scratchDirectory("record-migrate");
    copyTemplate(record);
    const auto statements = recorded([&] { openAndClose(record); });
    state.counters["statements"] = static_cast<double>(statements.size());
    for (auto _ : state) {
        state.PauseTiming();
        const auto directory = scratchDirectory("migrate-raw");
        copyTemplate(directory);
        state.ResumeTiming();
        replayRaw(directory / "velmora.db", statements);
    }
}

BENCHMARK(BM_OpenNewDatabase)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenNewDatabaseRawSQL)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MigrateVersion58File)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MigrateVersion58FileRawSQL)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
