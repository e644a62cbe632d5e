// Storing pulled log pages: 200 pages of 100 timeline activities, each page in one transaction through
// Activity::insertOrIgnore as the log pulls store them, beside raw sqlite3 running the same prepared
// INSERT OR IGNORE with the same rows' values on a second file of the same schema. The two sides run in
// pairs in one process and alternate which goes first.
// Counters: "rows_per_second" (ours), "raw_rows_per_second", "ratio" = our time / raw time as the median of
// the pairs (goal: at most 1.5), with "ratio_low" and "ratio_high" as spread, and "load_average" (one
// minute) when the run ended.
#include "Base64URL/Base64URL.hpp"
#include "Database/Database.hpp"
#include "Database/Migrations/Migrator.hpp"
#include "Database/Tables/ActivityTable.hpp"
#include "Models/IncomingActivities/Activity.hpp"
#include "SQLite/SQLiteDatabase.hpp"

#include "DatabaseFiles.hpp"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace quoril;
using Clock = std::chrono::steady_clock;
using ActivityTable = Database::RecordTable<Models::Activity>;

constexpr int pageCount = 200;
constexpr int pageSize = 100;

double seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

std::string identifier(int run, int index, std::uint8_t kind) {
    Data bytes(16, kind);
    bytes[0] = static_cast<std::uint8_t>(run);
    bytes[1] = static_cast<std::uint8_t>(index & 0xFF);
    bytes[2] = static_cast<std::uint8_t>((index >> 8) & 0xFF);
    return base64URLEncodedString(bytes);
}

// The pages of one run: new entries of one timeline's log, as a pull decodes them.
std::vector<std::vector<Models::Activity>> pages(int run) {
    std::vector<std::vector<Models::Activity>> result(pageCount);
    const std::string timeline = identifier(run, 0, 9);
    for (int index = 0; index < pageCount * pageSize; ++index) {
        JSON entry = JSON::dictionary({{"id", JSON(identifier(run, index, 1))},
                                       {"type", JSON("remove_item_from_space_activity")},
                                       {"offset", JSON(index + 1)},
                                       {"timeline_id", JSON(timeline)},
                                       {"inserted_at", JSON("2024-03-05T07:08:09.123456Z")},
                                       {"item_id", JSON(identifier(run, index, 2))},
                                       {"space_id", JSON(identifier(run, 0, 3))}});
        result[static_cast<std::size_t>(index / pageSize)].push_back(Models::Activity::fromWire(entry));
    }
    return result;
}

std::shared_ptr<Database::Database> migrated(const char* name) {
    auto sqlite = SQLite::SQLiteDatabase::open(bench::freshPath(name), 5, {});
    Database::Migrator::migrateToCurrentVersion(*sqlite);
    return Database::Database::make(sqlite);
}

double ours(const std::vector<std::vector<Models::Activity>>& run) {
    auto database = migrated("ours.db");
    const auto start = Clock::now();
    for (const auto& page : run) {
        database->inTransaction([&](SQLite::DatabaseProtocol& transaction) {
            for (const auto& activity : page) ActivityTable::insertOrIgnore(activity, transaction);
        });
    }
    const auto elapsed = seconds(Clock::now() - start);
    if (database->read("SELECT COUNT(*) AS n FROM activities").front().at("n").int64Value() != pageCount * pageSize) {
        throw std::runtime_error("ours lost rows");
    }
    return elapsed;
}

void exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
}

void bind(sqlite3_stmt* statement, int index, const SQLite::SQLiteValue& value) {
    if (value.isNull()) {
        sqlite3_bind_null(statement, index);
    } else if (const auto* text = value.stringValue()) {
        sqlite3_bind_text(statement, index, text->data(), int(text->size()), SQLITE_STATIC);
    } else if (const auto* bytes = value.dataValue()) {
        sqlite3_bind_blob(statement, index, bytes->data(), int(bytes->size()), SQLITE_STATIC);
    } else if (auto integer = value.int64Value()) {
        sqlite3_bind_int64(statement, index, *integer);
    } else {
        sqlite3_bind_double(statement, index, value.doubleValue().value_or(0));
    }
}

double raw(const std::vector<std::vector<SQLite::Arguments>>& rows) {
    migrated("raw.db").reset();
    sqlite3* db = nullptr;
    sqlite3_open_v2(bench::benchDirectory().append("raw.db").c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    exec(db, "PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL;");
    static constexpr const char* names[] = {":id", ":type", ":subtype", ":offset", ":inserted_at", ":deleted_at",
                                            ":account_id", ":device_id", ":timeline_id", ":json", ":is_processed"};
    sqlite3_stmt* insert = nullptr;
    if (sqlite3_prepare_v2(db,
                           "INSERT OR IGNORE INTO activities (id, type, subtype, offset, inserted_at, deleted_at, "
                           "account_id, device_id, timeline_id, json, is_processed) VALUES (:id, :type, :subtype, "
                           ":offset, :inserted_at, :deleted_at, :account_id, :device_id, :timeline_id, :json, "
                           ":is_processed);",
                           -1, &insert, nullptr) != SQLITE_OK) {
        throw std::runtime_error(sqlite3_errmsg(db));
    }
    const auto start = Clock::now();
    for (const auto& page : rows) {
        exec(db, "BEGIN IMMEDIATE;");
        for (const auto& row : page) {
            for (const char* name : names) bind(insert, sqlite3_bind_parameter_index(insert, name), row.at(name + 1));
            if (sqlite3_step(insert) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
            sqlite3_reset(insert);
        }
        exec(db, "COMMIT;");
    }
    const auto elapsed = seconds(Clock::now() - start);
    sqlite3_finalize(insert);
    sqlite3_close(db);
    return elapsed;
}

void BM_StorePulledPages(benchmark::State& state) {
    const auto run = pages(1);
    std::vector<std::vector<SQLite::Arguments>> rows;
    for (const auto& page : run) {
        rows.emplace_back();
        for (const auto& activity : page) rows.back().push_back(ActivityTable::asArguments(activity));
    }
    std::vector<double> oursTimes;
    std::vector<double> rawTimes;
    for (auto _ : state) {
        const bool oursFirst = oursTimes.size() % 2 == 0;
        double oursSeconds = 0;
        if (oursFirst) oursSeconds = ours(run);
        const double rawSeconds = raw(rows);
        if (!oursFirst) oursSeconds = ours(run);
        oursTimes.push_back(oursSeconds);
        rawTimes.push_back(rawSeconds);
        state.SetIterationTime(oursSeconds);
    }
    std::vector<double> ratios;
    double oursTotal = 0;
    double rawTotal = 0;
    for (std::size_t i = 0; i < oursTimes.size(); ++i) {
        ratios.push_back(oursTimes[i] / rawTimes[i]);
        oursTotal += oursTimes[i];
        rawTotal += rawTimes[i];
    }
    if (ratios.empty()) return;
    std::sort(ratios.begin(), ratios.end());
    const double rowsPerRun = double(pageCount) * pageSize;
    state.counters["ratio"] = ratios[ratios.size() / 2];
    state.counters["ratio_low"] = ratios.front();
    state.counters["ratio_high"] = ratios.back();
    state.counters["rows_per_second"] = rowsPerRun * double(oursTimes.size()) / oursTotal;
    state.counters["raw_rows_per_second"] = rowsPerRun * double(rawTimes.size()) / rawTotal;
    double load[1] = {0};
    if (::getloadavg(load, 1) == 1) state.counters["load_average"] = load[0];
}

BENCHMARK(BM_StorePulledPages)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(quoril::bench::benchDirectory());
    return 0;
}
