// Deleting 100,000 items, each filed in a space under a day, from a shared database file: through
// ItemTable::deleteWithID, 500 to a transaction (the memberships and their days go by cascade), beside raw
// sqlite3 running the same DELETE on a copy of the same file, which holds the same schema and indexes.
// The two sides run in pairs in one process and alternate which goes first.
// Counters: "items_per_second" (ours), "raw_items_per_second", "ratio" = raw time / our time as the median
// of the pairs (goal: at least 0.5, within twice the raw time), with "ratio_low" and "ratio_high" as spread,
// and "load_average" (one minute) when the run ended.
#include "Database/ApplicationDatabase.hpp"
#include "Database/KeyMaterial.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "LocalEnvironment/SecureStore.hpp"
#include "SQLite/SQLiteDatabase.hpp"

#include "DatabaseFiles.hpp"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace quoril;
using namespace quoril::Database;
using SQLite::SQLiteValue;
using Clock = std::chrono::steady_clock;

constexpr int itemCount = 100'000;
constexpr std::size_t batchSize = 500;
constexpr const char* deleteItem = "DELETE FROM items WHERE id=:id;";

using bench::benchDirectory;

const std::vector<Identifier>& itemIDs() {
    static const auto ids = [] {
        std::vector<Identifier> result;
        result.reserve(itemCount);
        for (int i = 0; i < itemCount; ++i) result.push_back(Identifier::random(16));
        return result;
    }();
    return ids;
}

// A shared database of the current schema with the items, made once and closed (nothing left in its log).
const std::filesystem::path& templateFile() {
    static const auto file = [] {
        const auto directory = benchDirectory() / "template";
        std::filesystem::create_directories(directory);
        static auto store = LocalEnvironment::SecureStore::inMemory();
        auto database = ApplicationDatabase::open(directory, store);
        database->inTransaction([](SQLite::DatabaseProtocol& transaction) {
            transaction.execute(
                "INSERT INTO spaces (id, generation, name, theme, is_pinned, is_moodboard, is_account_space, "
                "is_grouped_by_day, metadata, encrypted_metadata, sort_items_by) "
                "VALUES ('c3BhY2U', 1, 'Space', 'purple', 0, 0, 0, 1, '{}', '{}', 'created_at');");
            const Date created{std::chrono::seconds(1'700'000'000)};
            for (std::size_t i = 0; i < itemIDs().size(); ++i) {
                const auto at = SQLite::sqliteValue(created + std::chrono::seconds(i));
                const auto id = SQLite::sqliteValue(itemIDs()[i]);
                transaction.write(
                    "INSERT INTO items (id, created_by_device_id, generation, key, encrypted_metadata, "
                    "local_created_at, created_at, updated_at) VALUES (:id, 'ZGV2', 1, zeroblob(76), '{}', :at, :at, :at);",
                    {{"id", id}, {"at", at}});
                transaction.write(
                    "INSERT INTO item_memberships (space_id, item_id, generation, metadata, local_created_at) "
                    "VALUES ('c3BhY2U', :id, 1, '{}', :at);",
                    {{"id", id}, {"at", at}});
                transaction.write("INSERT INTO items_in_days (space_id, item_id, day) VALUES ('c3BhY2U', :id, :day);",
                                  {{"id", id}, {"day", SQLiteValue::text("2024-01-" + std::to_string(1 + i % 28))}});
            }
        });
        database->close();
        KeyMaterial::unloadStorageKey();
        return directory / "velmora.db";
    }();
    return file;
}

// A fresh copy of the template, with no companion files.
std::string copyOfTemplate(const char* name) {
    const auto path = bench::freshPath(name);
    std::filesystem::copy_file(templateFile(), path);
    return path;
}

double seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

double oursDeletes() {
    auto database = Database::Database::make(SQLite::SQLiteDatabase::open(copyOfTemplate("ours.db"), 1, {}));
    const auto& ids = itemIDs();
    const auto start = Clock::now();
    for (std::size_t first = 0; first < ids.size(); first += batchSize) {
        database->inTransaction([&](SQLite::DatabaseProtocol& transaction) {
            const auto end = std::min(ids.size(), first + batchSize);
            for (std::size_t i = first; i < end; ++i) ItemTable::deleteWithID(ids[i], transaction);
        });
    }
    const auto elapsed = seconds(Clock::now() - start);
    if (!database->read("SELECT 1 FROM item_memberships LIMIT 1;").empty()) throw std::runtime_error("ours left rows");
    return elapsed;
}

void exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
}

double rawDeletes() {
    const auto path = copyOfTemplate("raw.db");
    std::vector<std::string> texts;
    texts.reserve(itemIDs().size());
    for (const auto& id : itemIDs()) texts.push_back(id.base64URLEncodedString());
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_busy_timeout(db, 1000);
    exec(db, "PRAGMA foreign_keys = ON; PRAGMA recursive_triggers = OFF; PRAGMA journal_mode = WAL;");
    sqlite3_stmt* remove = nullptr;
    if (sqlite3_prepare_v2(db, deleteItem, -1, &remove, nullptr) != SQLITE_OK) throw std::runtime_error("prepare");
    const auto start = Clock::now();
    for (std::size_t first = 0; first < texts.size(); first += batchSize) {
        exec(db, "BEGIN IMMEDIATE;");
        const auto end = std::min(texts.size(), first + batchSize);
        for (std::size_t i = first; i < end; ++i) {
            sqlite3_bind_text(remove, 1, texts[i].data(), int(texts[i].size()), SQLITE_STATIC);
            if (sqlite3_step(remove) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
            sqlite3_reset(remove);
        }
        exec(db, "COMMIT;");
    }
    const auto elapsed = seconds(Clock::now() - start);
    sqlite3_finalize(remove);
    sqlite3_close(db);
    return elapsed;
}

void BM_DeleteItems(benchmark::State& state) {
    templateFile();
    std::vector<double> ours;
    std::vector<double> raw;
    for (auto _ : state) {
        const bool oursFirst = ours.size() % 2 == 0;
        double oursSeconds = 0;
        if (oursFirst) oursSeconds = oursDeletes();
        const double rawSeconds = rawDeletes();
        if (!oursFirst) oursSeconds = oursDeletes();
        ours.push_back(oursSeconds);
        raw.push_back(rawSeconds);
        state.SetIterationTime(oursSeconds);
    }
    std::vector<double> ratios;
    double oursTotal = 0;
    double rawTotal = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        ratios.push_back(raw[i] / ours[i]);
        oursTotal += ours[i];
        rawTotal += raw[i];
    }
    if (ratios.empty()) return;
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio"] = ratios[ratios.size() / 2];
    state.counters["ratio_low"] = ratios.front();
    state.counters["ratio_high"] = ratios.back();
    state.counters["items_per_second"] = double(itemCount) * double(ours.size()) / oursTotal;
    state.counters["raw_items_per_second"] = double(itemCount) * double(raw.size()) / rawTotal;
    double load[1] = {0};
    if (::getloadavg(load, 1) == 1) state.counters["load_average"] = load[0];
}

BENCHMARK(BM_DeleteItems)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(benchDirectory());
    return 0;
}
