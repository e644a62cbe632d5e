// The SQLite layer beside raw sqlite3 with the same pragmas and prepared statements: single-row commits,
// one large transaction and point reads, each reported as items per second (the ratio is the layer's
// cost). Also the cost of 1,000 idle query observations on a commit to an unrelated table, and the
// latency with which a commit in another process reaches this one's observers (printed at the end). The
// paired benchmarks run both sides in turns; their ratio is raw time / ours, that is our throughput as a
// share of raw's ("wall" as a user waits, "cpu" beside it).
#include "Platform/Reactive/ExecutorScheduler.hpp"
#include "Platform/Reactive/Sink.hpp"
#include "SQLite/SQLiteDatabase.hpp"

#include "DatabaseFiles.hpp"
#include "Paired.hpp"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace quoril;
using namespace quoril::SQLite;

constexpr const char* schema =
    "CREATE TABLE IF NOT EXISTS t(id INTEGER PRIMARY KEY, x INTEGER);"
    "CREATE TABLE IF NOT EXISTS other(id INTEGER PRIMARY KEY, x INTEGER);";

using bench::benchDirectory;
using bench::freshPath;

struct Raw {
    sqlite3* db = nullptr;
    explicit Raw(const std::string& path) {
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_busy_timeout(db, 1000);
        sqlite3_exec(db, "PRAGMA foreign_keys = ON; PRAGMA recursive_triggers = OFF; PRAGMA journal_mode = WAL;",
                     nullptr, nullptr, nullptr);
        sqlite3_exec(db, schema, nullptr, nullptr, nullptr);
    }
    ~Raw() { sqlite3_close(db); }
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        return statement;
    }
};

std::shared_ptr<Scheduler> throttleScheduler() {
    return ExecutorScheduler::make(makeSerialQueue("bench.throttle"));
}

std::shared_ptr<SQLiteDatabase> openOurs(const char* name) {
    auto database = SQLiteDatabase::makeShared(freshPath(name), 1, {}, throttleScheduler());
    database->execute(schema);
    return database;
}

void rawSingleRowCommits(benchmark::State& state) {
    Raw raw(freshPath("raw-commits.db"));
    auto* insert = raw.prepare("INSERT INTO t(x) VALUES (:x);");
    std::int64_t i = 0;
    for (auto _ : state) {
        sqlite3_bind_int64(insert, 1, ++i);
        if (sqlite3_step(insert) != SQLITE_DONE) state.SkipWithError("insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    state.SetItemsProcessed(state.iterations());
}

void oursSingleRowCommits(benchmark::State& state) {
    auto database = openOurs("ours-commits.db");
    // Idle observations of another table: a commit must not pay for them.
    std::vector<AnyCancellable> observations;
    for (int i = 0; i < state.range(0); ++i) {
        observations.push_back(database->publisher("SELECT count(*) FROM other;") |
                               sink([](const Completion<std::exception_ptr>&) {}, [](Rows) {}));
    }
    std::int64_t i = 0;
    for (auto _ : state) {
        database->write("INSERT INTO t(x) VALUES (:x);", {{"x", SQLiteValue::integer(++i)}});
    }
    state.SetItemsProcessed(state.iterations());
}

constexpr int bulkRows = 100'000;

void rawOneTransaction(benchmark::State& state) {
    Raw raw(freshPath("raw-bulk.db"));
    auto* insert = raw.prepare("INSERT INTO t(x) VALUES (:x);");
    for (auto _ : state) {
        sqlite3_exec(raw.db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
        for (int i = 0; i < bulkRows; ++i) {
            sqlite3_bind_int64(insert, 1, i);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_exec(raw.db, "COMMIT;", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(insert);
    state.SetItemsProcessed(state.iterations() * bulkRows);
}

void oursOneTransaction(benchmark::State& state) {
    auto database = openOurs("ours-bulk.db");
    for (auto _ : state) {
        database->inTransaction([](DatabaseProtocol& db) {
            for (int i = 0; i < bulkRows; ++i)
                db.write("INSERT INTO t(x) VALUES (:x);", {{"x", SQLiteValue::integer(i)}});
        });
    }
    state.SetItemsProcessed(state.iterations() * bulkRows);
}

constexpr int pointRows = 100'000;

void fill(DatabaseProtocol& database) {
    database.inTransaction([](DatabaseProtocol& db) {
        for (int i = 1; i <= pointRows; ++i) {
            db.write("INSERT INTO t(id, x) VALUES (:id, :x);",
                     {{"id", SQLiteValue::integer(i)}, {"x", SQLiteValue::integer(i * 2)}});
        }
    });
}

void rawPointReads(benchmark::State& state) {
    const auto path = freshPath("raw-reads.db");
    {
        auto filling = SQLiteDatabase::open(path, 1, {});
        filling->execute(schema);
        fill(*filling);
    }
    Raw raw(path);
    auto* select = raw.prepare("SELECT x FROM t WHERE id = :id;");
    std::int64_t id = 0;
    for (auto _ : state) {
        sqlite3_bind_int64(select, 1, id % pointRows + 1);
        ++id;
        if (sqlite3_step(select) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_int64(select, 0));
        sqlite3_reset(select);
    }
    sqlite3_finalize(select);
    state.SetItemsProcessed(state.iterations());
}

void oursPointReads(benchmark::State& state) {
    const auto path = freshPath("ours-reads.db");
    auto database = SQLiteDatabase::open(path, 1, {});
    database->execute(schema);
    fill(*database);
    std::int64_t id = 0;
    for (auto _ : state) {
        auto rows =
            database->read("SELECT x FROM t WHERE id = :id;", {{"id", SQLiteValue::integer(id % pointRows + 1)}});
        ++id;
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations());
}

// Both sides on files of their own, opened once; each iteration is one chunk of work per side.
void pairedSingleRowCommits(benchmark::State& state) {
    Raw raw(freshPath("paired-raw-commits.db"));
    auto* insert = raw.prepare("INSERT INTO t(x) VALUES (:x);");
    auto database = openOurs("paired-ours-commits.db");
    constexpr int commits = 200;
    std::int64_t i = 0;
    bench::runPaired(
        state,
        [&] {
            for (int commit = 0; commit < commits; ++commit) {
                sqlite3_bind_int64(insert, 1, ++i);
                sqlite3_step(insert);
                sqlite3_reset(insert);
            }
        },
        [&] {
            for (int commit = 0; commit < commits; ++commit)
                database->write("INSERT INTO t(x) VALUES (:x);", {{"x", SQLiteValue::integer(++i)}});
        });
    sqlite3_finalize(insert);
}

void pairedOneTransaction(benchmark::State& state) {
    Raw raw(freshPath("paired-raw-bulk.db"));
    auto* insert = raw.prepare("INSERT INTO t(x) VALUES (:x);");
    auto database = openOurs("paired-ours-bulk.db");
    constexpr int rows = 10'000;
    bench::runPaired(
        state,
        [&] {
            sqlite3_exec(raw.db, "BEGIN IMMEDIATE;", nullptr, nullptr, nullptr);
            for (int row = 0; row < rows; ++row) {
                sqlite3_bind_int64(insert, 1, row);
                sqlite3_step(insert);
                sqlite3_reset(insert);
            }
            sqlite3_exec(raw.db, "COMMIT;", nullptr, nullptr, nullptr);
        },
        [&] {
            database->inTransaction([](DatabaseProtocol& db) {
                for (int row = 0; row < rows; ++row)
                    db.write("INSERT INTO t(x) VALUES (:x);", {{"x", SQLiteValue::integer(row)}});
            });
        });
    sqlite3_finalize(insert);
}

void pairedPointReads(benchmark::State& state) {
    const auto path = freshPath("paired-reads.db");
    auto database = SQLiteDatabase::open(path, 1, {});
    database->execute(schema);
    fill(*database);
    Raw raw(path);
    auto* select = raw.prepare("SELECT x FROM t WHERE id = :id;");
    constexpr int reads = 10'000;
    std::int64_t id = 0;
    bench::runPaired(
        state,
        [&] {
            for (int read = 0; read < reads; ++read) {
                sqlite3_bind_int64(select, 1, ++id % pointRows + 1);
                if (sqlite3_step(select) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_int64(select, 0));
                sqlite3_reset(select);
            }
        },
        [&] {
            for (int read = 0; read < reads; ++read) {
                auto rows = database->read("SELECT x FROM t WHERE id = :id;",
                                           {{"id", SQLiteValue::integer(++id % pointRows + 1)}});
                benchmark::DoNotOptimize(rows);
            }
        });
    sqlite3_finalize(select);
}

BENCHMARK(pairedSingleRowCommits)->Iterations(31)->Unit(benchmark::kMillisecond);
BENCHMARK(pairedOneTransaction)->Iterations(31)->Unit(benchmark::kMillisecond);
BENCHMARK(pairedPointReads)->Iterations(31)->Unit(benchmark::kMillisecond);
BENCHMARK(rawSingleRowCommits)->Iterations(10'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(oursSingleRowCommits)->Arg(0)->Iterations(10'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(oursSingleRowCommits)->Arg(1000)->Iterations(10'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(rawOneTransaction)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(oursOneTransaction)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(rawPointReads)->Iterations(100'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(oursPointReads)->Iterations(100'000)->Unit(benchmark::kMicrosecond);

// Cross-process latency: a child process, forked before this process starts any thread, commits on
// command and reports when its commit returned; this process times when its trigger fires.
std::int64_t monotonicNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void childCommitter(int commands, int reports, const std::string& path) {
    auto database = SQLiteDatabase::makeShared(path, 1, {}, throttleScheduler());
    char command = 0;
    while (::read(commands, &command, 1) == 1 && command == 'c') {
        database->write("INSERT INTO other(x) VALUES (1);");
        const auto committed = monotonicNanoseconds();
        if (::write(reports, &committed, sizeof committed) != sizeof committed) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

void measureCrossProcessLatency(int commands, int reports, const std::string& path) {
    auto database = SQLiteDatabase::makeShared(path, 1, {}, throttleScheduler());
    std::mutex mutex;
    std::condition_variable fired;
    std::vector<std::int64_t> firings;
    auto subscription = database->triggerObservers() | sink([&](Event) {
                            std::lock_guard lock(mutex);
                            firings.push_back(monotonicNanoseconds());
                            fired.notify_all();
                        });
    std::vector<double> latencies;
    constexpr int samples = 15;
    for (int sample = 0; sample < samples; ++sample) {
        // More than the one-second throttle apart, so that each commit is heard at once.
        std::this_thread::sleep_for(std::chrono::milliseconds(1100));
        std::size_t before = 0;
        {
            std::lock_guard lock(mutex);
            before = firings.size();
        }
        const char command = 'c';
        if (::write(commands, &command, 1) != 1) break;
        std::int64_t committed = 0;
        if (::read(reports, &committed, sizeof committed) != sizeof committed) break;
        std::unique_lock lock(mutex);
        if (!fired.wait_for(lock, std::chrono::seconds(5), [&] { return firings.size() > before; })) continue;
        latencies.push_back(static_cast<double>(firings[before] - committed) / 1e6);
    }
    const char quit = 'q';
    (void)::write(commands, &quit, 1);
    if (latencies.empty()) {
        std::printf("cross-process latency: no samples\n");
        return;
    }
    std::sort(latencies.begin(), latencies.end());
    const auto percentile = [&](double p) {
        return latencies[std::min(latencies.size() - 1, static_cast<std::size_t>(p * (latencies.size() - 1) + 0.5))];
    };
    std::printf("cross-process latency over %zu commits: median %.2f ms, p99 %.2f ms, max %.2f ms\n", latencies.size(),
                percentile(0.5), percentile(0.99), latencies.back());
}

}  // namespace

int main(int argc, char** argv) {
    int commands[2];
    int reports[2];
    if (::pipe(commands) != 0 || ::pipe(reports) != 0) return 1;
    const auto path = freshPath("latency.db");
    sqlite3* create = nullptr;
    sqlite3_open(path.c_str(), &create);
    sqlite3_exec(create, "PRAGMA journal_mode = WAL;", nullptr, nullptr, nullptr);
    sqlite3_exec(create, schema, nullptr, nullptr, nullptr);
    sqlite3_close(create);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(commands[1]);
        ::close(reports[0]);
        childCommitter(commands[0], reports[1], path);
        ::_exit(0);
    }
    ::close(commands[0]);
    ::close(reports[1]);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    measureCrossProcessLatency(commands[1], reports[0], path);
    ::close(commands[1]);
    ::waitpid(child, nullptr, 0);
    benchmark::Shutdown();
    std::filesystem::remove_all(benchDirectory());
    return 0;
}
