// The attachment record layer beside raw sqlite3 running the same statements on a file database in
// write-ahead-log mode, in pairs of runs in one process (the two sides alternate which goes first):
// - upserts: 100,000 new attachments with their files through AttachmentTable::upsert, 500 to a
//   transaction; raw sqlite3 runs the same generation check, attachment insert and file insert with the
//   values bound positionally from ready-made arguments (no encoding, no sealing, no savepoints);
// - queue: the thumbnail queue of those 100,000 attachments read once through its work-queue read and
//   emptied in pages of 500 deletions to a transaction; raw sqlite3 steps the same SELECT (copying the
//   three texts) and runs the same DELETE.
// Counters: "rows_per_second" (ours), "raw_rows_per_second", and "ratio" = raw time / our time as the
// median of the pairs (goal: at least 0.6), with "ratio_low" and "ratio_high" as spread.
#include "Database/Tables/AttachmentNeedingProcessingTable.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/KeyMaterial.hpp"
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

constexpr int rowCount = 100'000;
constexpr int batchSize = 500;

constexpr const char* selectGeneration = "SELECT id, generation FROM attachments WHERE id=:id;";
constexpr const char* deleteThumbnailJob =
    "DELETE FROM attachments_needing_processing \nWHERE kind=:kind \nAND id=:id;";

using bench::benchDirectory;
using bench::freshPath;

// A new database file with the attachment tables; the process's storage key is loaded once.
std::shared_ptr<SQLite::SQLiteDatabase> openWithTables(const char* name) {
    auto database = SQLite::SQLiteDatabase::open(freshPath(name), 1, {});
    static const bool keyLoaded = [&] {
        static auto store = LocalEnvironment::SecureStore::inMemory();
        KeyMaterial::loadStorageKey(*database, benchDirectory(), store);
        return true;
    }();
    benchmark::DoNotOptimize(keyLoaded);
    database->inTransaction([](SQLite::DatabaseProtocol& handle) {
        AttachmentTable::executeCreateTableAndIndexes(handle);
        AttachmentFileTable::executeCreateTableAndIndexes(handle);
        AttachmentNeedingProcessingTable::executeCreateTableAndIndexes(handle);
    });
    return database;
}

const std::vector<Models::Attachment>& attachments() {
    static const auto records = [] {
        std::vector<Models::Attachment> result;
        result.reserve(rowCount);
        const auto device = Identifier::random(16);
        std::vector<Identifier> items;
        for (int i = 0; i < rowCount / 100; ++i) items.push_back(Identifier::random(16));
        const Date created{std::chrono::seconds(1'700'000'000)};
        for (int i = 0; i < rowCount; ++i) {
            const auto id = Identifier::random(16);
            const Date at = created + std::chrono::milliseconds(i);
            Models::AttachmentMetadata metadata(2, Models::AttachmentMetadata::AttachmentType::Case::image,
                                                "LEHV6nWB2yk8pyo0adR*.7kCMdnj", Models::Dimensions{1920, 1080}, "jpg");
            auto encrypted = Models::AttachmentEncryptedMetadata::file("photo-" + std::to_string(i) + ".jpg");
            Models::AttachmentFile file{id,
                                        UTTypeExtensions::UTType::jpeg(),
                                        2'000'000 + i,
                                        Models::AttachmentFile::State::complete,
                                        Data(24, 7),
                                        4'194'304,
                                        1,
                                        std::nullopt,
                                        at};
            result.push_back(Models::Attachment{id,
                                                items[i % items.size()],
                                                device,
                                                std::nullopt,
                                                std::nullopt,
                                                std::nullopt,
                                                std::nullopt,
                                                1,
                                                Data(32, std::uint8_t(i)),
                                                metadata,
                                                encrypted,
                                                Models::Attachment::UploadEncodingState::finished,
                                                at,
                                                at,
                                                std::nullopt,
                                                false,
                                                std::move(file),
                                                Models::Attachment::CompareBase{metadata, encrypted, {}},
                                                1,
                                                {}});
        }
        return result;
    }();
    return records;
}

// Raw sqlite3 with the layer's pragmas, on a file our layer created.
struct Raw {
    sqlite3* db = nullptr;
    explicit Raw(const std::string& path) {
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_busy_timeout(db, 1000);
        exec("PRAGMA foreign_keys = ON; PRAGMA recursive_triggers = OFF; PRAGMA journal_mode = WAL;");
    }
    ~Raw() { sqlite3_close(db); }
    void exec(const char* sql) {
        if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    }
};

// One prepared statement and, per row, its arguments in parameter order.
struct RawStatement {
    sqlite3_stmt* statement = nullptr;
    std::vector<std::vector<SQLiteValue>> rows;

    RawStatement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) throw std::runtime_error(sql);
    }
    ~RawStatement() { sqlite3_finalize(statement); }
    void add(const SQLite::Arguments& arguments) {
        std::vector<SQLiteValue> values;
        for (int index = 1; index <= sqlite3_bind_parameter_count(statement); ++index) {
            values.push_back(arguments.at(sqlite3_bind_parameter_name(statement, index) + 1));
        }
        rows.push_back(std::move(values));
    }
    // Binds the row's values and steps to the end.
    void run(std::size_t row) {
        int index = 1;
        for (const auto& value : rows[row]) {
            switch (value.kind()) {
                case SQLiteValue::Kind::data:
                    sqlite3_bind_blob(statement, index, value.dataValue()->data(), int(value.dataValue()->size()),
                                      SQLITE_STATIC);
                    break;
                case SQLiteValue::Kind::real: sqlite3_bind_double(statement, index, *value.doubleValue()); break;
                case SQLiteValue::Kind::integer: sqlite3_bind_int64(statement, index, *value.int64Value()); break;
                case SQLiteValue::Kind::null: sqlite3_bind_null(statement, index); break;
                case SQLiteValue::Kind::text:
                    sqlite3_bind_text(statement, index, value.stringValue()->data(), int(value.stringValue()->size()),
                                      SQLITE_STATIC);
                    break;
            }
            ++index;
        }
        int result = SQLITE_ROW;
        while (result == SQLITE_ROW) result = sqlite3_step(statement);
        if (result != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(sqlite3_db_handle(statement)));
        sqlite3_reset(statement);
    }
};

double seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Paired runs: each side sets up untimed and returns the seconds of its timed part.
struct Pairs {
    std::vector<double> ours;
    std::vector<double> raw;

    void run(benchmark::State& state, const std::function<double()>& oursRun, const std::function<double()>& rawRun) {
        const bool oursFirst = ours.size() % 2 == 0;
        double oursSeconds = 0;
        double rawSeconds = 0;
        if (oursFirst) oursSeconds = oursRun();
        rawSeconds = rawRun();
        if (!oursFirst) oursSeconds = oursRun();
        ours.push_back(oursSeconds);
        raw.push_back(rawSeconds);
        state.SetIterationTime(oursSeconds);
    }

    void report(benchmark::State& state) const {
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
        state.counters["rows_per_second"] = double(rowCount) * double(ours.size()) / oursTotal;
        state.counters["raw_rows_per_second"] = double(rowCount) * double(raw.size()) / rawTotal;
    }
};

double oursUpserts() {
    auto database = openWithTables("ours-upserts.db");
    const auto& records = attachments();
    const auto start = Clock::now();
    for (std::size_t first = 0; first < records.size(); first += batchSize) {
        database->inTransaction([&](SQLite::DatabaseProtocol& transaction) {
            const auto end = std::min(records.size(), first + batchSize);
            for (std::size_t i = first; i < end; ++i) AttachmentTable::upsert(records[i], transaction);
        });
    }
    return seconds(Clock::now() - start);
}

double rawUpserts() {
    const auto path = freshPath("raw-upserts.db");
    { auto creating = openWithTables("raw-upserts.db"); }
    Raw raw(path);
    RawStatement select(raw.db, selectGeneration);
    const auto insertAttachment = std::string("INSERT").append(AttachmentTable::insertColumnsSQL);
    RawStatement attachment(raw.db, insertAttachment.c_str());
    RawStatement file(raw.db, AttachmentFileTable::insertOrIgnoreSQL);
    for (const auto& record : attachments()) {
        select.add({{"id", SQLite::sqliteValue(record.id)}});
        attachment.add(AttachmentTable::asArguments(record));
        file.add(AttachmentFileTable::asArguments(*record.file));
    }
    const auto start = Clock::now();
    for (std::size_t first = 0; first < attachments().size(); first += batchSize) {
        raw.exec("BEGIN IMMEDIATE;");
        const auto end = std::min(attachments().size(), first + batchSize);
        for (std::size_t i = first; i < end; ++i) {
            select.run(i);
            attachment.run(i);
            file.run(i);
        }
        raw.exec("COMMIT;");
    }
    return seconds(Clock::now() - start);
}

// A database holding the attachments and a thumbnail job for each.
std::shared_ptr<SQLite::SQLiteDatabase> queued(const char* name) {
    auto database = openWithTables(name);
    database->inTransaction([](SQLite::DatabaseProtocol& transaction) {
        for (const auto& record : attachments()) {
            AttachmentTable::insert(record, transaction);
            AttachmentNeedingProcessingTable::insertThumbnail(record.id, transaction);
        }
    });
    return database;
}

double oursQueue() {
    auto database = queued("ours-queue.db");
    const auto start = Clock::now();
    const auto jobs = AttachmentNeedingProcessingTable::getAllNeedingThumbnail(*database);
    if (jobs.size() != rowCount) throw std::runtime_error("queue");
    for (std::size_t first = 0; first < jobs.size(); first += batchSize) {
        database->inTransaction([&](SQLite::DatabaseProtocol& transaction) {
            const auto end = std::min(jobs.size(), first + batchSize);
            for (std::size_t i = first; i < end; ++i) {
                AttachmentNeedingProcessingTable::deleteThumbnailWithID(jobs[i].id, transaction);
            }
        });
    }
    return seconds(Clock::now() - start);
}

struct RawJob {
    std::string id;
    std::string kind;
    std::string createdAt;
};

std::string columnText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? std::string(text, std::size_t(sqlite3_column_bytes(statement, column))) : std::string();
}

double rawQueue() {
    const auto path = freshPath("raw-queue.db");
    { auto filling = queued("raw-queue.db"); }
    Raw raw(path);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(raw.db, AttachmentNeedingProcessingTable::getAllNeedingThumbnailSQL, -1, &select, nullptr);
    RawStatement remove(raw.db, deleteThumbnailJob);
    const auto start = Clock::now();
    std::vector<RawJob> jobs;
    while (sqlite3_step(select) == SQLITE_ROW) {
        jobs.push_back({columnText(select, 0), columnText(select, 1), columnText(select, 2)});
    }
    sqlite3_finalize(select);
    if (jobs.size() != rowCount) throw std::runtime_error("raw queue");
    for (std::size_t first = 0; first < jobs.size(); first += batchSize) {
        raw.exec("BEGIN IMMEDIATE;");
        const auto end = std::min(jobs.size(), first + batchSize);
        for (std::size_t i = first; i < end; ++i) {
            sqlite3_bind_text(remove.statement, 1, "thumbnail", -1, SQLITE_STATIC);
            sqlite3_bind_text(remove.statement, 2, jobs[i].id.data(), int(jobs[i].id.size()), SQLITE_STATIC);
            if (sqlite3_step(remove.statement) != SQLITE_DONE) throw std::runtime_error("raw delete");
            sqlite3_reset(remove.statement);
        }
        raw.exec("COMMIT;");
    }
    return seconds(Clock::now() - start);
}

void BM_AttachmentUpserts(benchmark::State& state) {
    Pairs pairs;
    for (auto _ : state) pairs.run(state, oursUpserts, rawUpserts);
    pairs.report(state);
}

void BM_AttachmentProcessingQueue(benchmark::State& state) {
    Pairs pairs;
    for (auto _ : state) pairs.run(state, oursQueue, rawQueue);
    pairs.report(state);
}

BENCHMARK(BM_AttachmentUpserts)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AttachmentProcessingQueue)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    quoril::Database::KeyMaterial::unloadStorageKey();
    std::filesystem::remove_all(benchDirectory());
    return 0;
}
