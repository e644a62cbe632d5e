// The space-contents publisher on a database file of 50,000 items in 200 spaces (250 items each): its first
// delivery for one space, and its re-delivery after one item of the space changes, each beside the same SQL
// run raw with sqlite3 on the same file (every column of every row read). The ratio ours / raw is the cost
// of the publisher: decoding the rows into records and combining the four queries.
#include "Database/Tables/AccountTable.hpp"
#include "Database/Tables/DeviceTable.hpp"
#include "Database/Tables/ItemMembershipTable.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Database/Publishers/SpaceContentsPublishers.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Paired.hpp"
#include "Platform/Reactive/Sink.hpp"
#include "SQLite/SQLiteDatabase.hpp"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace quoril;
using namespace quoril::Database;

constexpr int spaceCount = 200;
constexpr int itemsPerSpace = 250;
// The space the publishers follow; its items are 0 ..< 250.
constexpr int observedSpace = 0;

std::string spaceID(int index) {
    char text[32];
    std::snprintf(text, sizeof text, "spac%020d", index);
    return text;
}

std::string databasePath() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quoril-bench-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    return pattern + "/velmora.db";
}

Models::Space space(int index) {
    auto metadata = Models::SpaceMetadata::empty();
    auto encrypted = Models::SpaceEncryptedMetadata::empty();
    auto theme = Models::Space::Theme::purple();
    const auto name = "Space " + std::to_string(index);
    return Models::Space{Identifier::fromBase64URLEncoded(spaceID(index)),
                         std::nullopt,
                         1,
                         name,
                         theme,
                         std::nullopt,
                         false,
                         false,
                         false,
                         false,
                         metadata,
                         encrypted,
                         Models::ItemsSortingMode::createdAt,
                         std::nullopt,
                         Models::Space::CompareBase{name, theme, metadata, encrypted, std::nullopt},
                         std::nullopt,
                         1};
}

struct Fixture {
    std::string path = databasePath();
    std::shared_ptr<Database::Database> database =
        Database::Database::make(SQLite::SQLiteDatabase::open(path, 5, {}));

    Fixture() {
        database->inTransaction([](DatabaseProtocol& handle) {
            ItemTable::executeCreateTableAndIndexes(handle);
            createItemsInDaysTable(handle);
            createItemMembershipsTable(handle);
            SpaceTable::executeCreateTableAndIndexes(handle);
            TimelineTable::createTableAndIndexes(handle);
            AccountTable::executeCreateTableAndIndexes(handle);
            AccountTable::createAccountMembershipsTable(handle);
            DeviceTable::createTableAndIndexes(handle);
            DeviceTable::createDeviceMembershipsTable(handle);
            for (int index = 0; index < spaceCount; ++index) SpaceTable::insert(space(index), handle);
            // Item n belongs to space n / 250; every membership has its own local time.
            handle.execute(
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " +
                std::to_string(spaceCount * itemsPerSpace) +
                ") INSERT INTO items SELECT printf('item%020d', i), 'ZGV2aWNl', NULL, 1, randomblob(32), "
                "'{\"version\":1,\"name\":\"Item ' || i || '\",\"url\":\"https://example.test/' || i || '\"}', "
                "strftime('%Y-%m-%dT%H:%M:%S', 1700000000 + i, 'unixepoch') || '.000000Z', NULL, NULL, NULL, 1 "
                "FROM n;");
            handle.execute("INSERT INTO item_memberships SELECT printf('spac%020d', CAST(substr(id, 5) AS INTEGER) / " +
                           std::to_string(itemsPerSpace) +
                           "), id, 1, '{\"version\":1}', local_created_at, NULL, NULL, 1 FROM items;");
            handle.execute("INSERT INTO timelines SELECT 'tl' || substr(id, 5), id, NULL, 0, 0, 1, 0 FROM spaces;");
            handle.execute("INSERT INTO account_memberships SELECT id, 'YWNjb3VudA' FROM timelines;");
            handle.execute("INSERT INTO device_memberships SELECT id, 'ZGV2aWNl' FROM timelines;");
        });
    }
};

Fixture& fixture() {
    static Fixture instance;
    return instance;
}

// The four statements the publisher runs for a space without a day, as the engine runs them.
struct Statement {
    std::string sql;
    const char* argument;
};
const std::vector<Statement>& statements() {
    static const std::vector<Statement> list{
        {SpaceTable::getForIDSQL(), ":id"},
        {SpaceTable::getAccountIDsForIDSQL, ":id"},
        {SpaceTable::getDeviceIDsForIDSQL, ":id"},
        {SpaceTable::getItemsSortedByCreatedAtForIDSQL(std::nullopt), ":id"},
    };
    return list;
}

// Raw sqlite3 on its own connection to the same file: every column of every row read, as the engine does.
struct Raw {
    sqlite3* db = nullptr;
    std::vector<sqlite3_stmt*> prepared;
    explicit Raw(const std::string& path) {
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
            throw std::runtime_error("open");
        }
        for (const auto& statement : statements()) {
            sqlite3_stmt* handle = nullptr;
            if (sqlite3_prepare_v3(db, statement.sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &handle, nullptr) !=
                SQLITE_OK) {
                throw std::runtime_error(sqlite3_errmsg(db));
            }
            prepared.push_back(handle);
        }
    }
    ~Raw() {
        for (auto* statement : prepared) sqlite3_finalize(statement);
        sqlite3_close(db);
    }
    std::size_t run(std::size_t index, const std::string& space) {
        auto* statement = prepared[index];
        sqlite3_bind_text(statement, sqlite3_bind_parameter_index(statement, statements()[index].argument),
                          space.c_str(), -1, SQLITE_TRANSIENT);
        std::size_t bytes = 0;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const int columns = sqlite3_column_count(statement);
            for (int column = 0; column < columns; ++column) {
                switch (sqlite3_column_type(statement, column)) {
                    case SQLITE_TEXT:
                        bytes += std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, column)),
                                             sqlite3_column_bytes(statement, column))
                                     .size();
                        break;
                    case SQLITE_BLOB:
                        bytes += sqlite3_column_bytes(statement, column);
                        break;
                    default:
                        bytes += static_cast<std::size_t>(sqlite3_column_int64(statement, column) != 0);
                }
            }
        }
        sqlite3_reset(statement);
        return bytes;
    }
};

// The latest value and how many arrived, from the publisher queue.
struct Received {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t count = 0;
    std::size_t items = 0;

    void put(const SpaceWithItems& value) {
        std::lock_guard lock(mutex);
        ++count;
        items = value.items.size();
        changed.notify_all();
    }
    void waitFor(std::size_t target) {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, std::chrono::seconds(60), [&] { return count >= target; })) {
            throw std::runtime_error("no delivery");
        }
    }
};

AnyCancellable subscribe(Received& received) {
    return SpacesPublisher::spaceWithItems(Identifier::fromBase64URLEncoded(spaceID(observedSpace)), std::nullopt,
                                           std::nullopt, fixture().database) |
           sink([](const Completion<std::exception_ptr>& completion) {
                    if (completion.error) std::rethrow_exception(*completion.error);
                },
                [&received](SpaceWithItems value) { received.put(value); });
}

void rawFirstDelivery(benchmark::State& state) {
    Raw raw(fixture().path);
    const auto space = spaceID(observedSpace);
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (std::size_t index = 0; index < statements().size(); ++index) bytes += raw.run(index, space);
    }
    benchmark::DoNotOptimize(bytes);
}

void oursFirstDelivery(benchmark::State& state) {
    fixture();
    std::size_t items = 0;
    for (auto _ : state) {
        Received received;
        auto subscription = subscribe(received);
        received.waitFor(1);
        items += received.items;
    }
    if (items != static_cast<std::size_t>(state.iterations()) * itemsPerSpace) state.SkipWithError("wrong item count");
}

// Ours / raw in turns, 20 first deliveries a side per pair. The delivery is made on the publisher queue, so
// "wall" is the figure; "cpu" counts this thread only.
void pairedFirstDelivery(benchmark::State& state) {
    Raw raw(fixture().path);
    const auto space = spaceID(observedSpace);
    std::size_t bytes = 0;
    bench::runPaired(
        state,
        [&] {
            for (int delivery = 0; delivery < 20; ++delivery) {
                Received received;
                auto subscription = subscribe(received);
                received.waitFor(1);
            }
        },
        [&] {
            for (int delivery = 0; delivery < 20; ++delivery)
                for (std::size_t index = 0; index < statements().size(); ++index) bytes += raw.run(index, space);
        });
    benchmark::DoNotOptimize(bytes);
}

// One item of the space changes: each call writes a generation it never wrote before (the benchmark runs each
// function several times), so every write changes what the publisher sends.
std::string updateItem() {
    static std::int64_t generation = 1'000'000;
    return "UPDATE items SET generation = " + std::to_string(++generation) + " WHERE id = 'item" +
           std::string(19, '0') + "7';";
}

// The write alone, for telling its cost apart from the re-delivery in both runs below.
void writeOnly(benchmark::State& state) {
    fixture();
    for (auto _ : state) fixture().database->write(updateItem());
}

void rawRedelivery(benchmark::State& state) {
    Raw raw(fixture().path);
    const auto space = spaceID(observedSpace);
    std::size_t bytes = 0;
    for (auto _ : state) {
        fixture().database->write(updateItem());
        bytes += raw.run(statements().size() - 1, space);  // only the items query reads the changed table
    }
    benchmark::DoNotOptimize(bytes);
}

void oursRedelivery(benchmark::State& state) {
    Received received;
    auto subscription = subscribe(received);
    received.waitFor(1);
    std::size_t expected = 1;
    for (auto _ : state) {
        fixture().database->write(updateItem());
        received.waitFor(++expected);
    }
}

BENCHMARK(pairedFirstDelivery)->Iterations(31)->Unit(benchmark::kMillisecond);
BENCHMARK(rawFirstDelivery)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(oursFirstDelivery)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(writeOnly)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(rawRedelivery)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(oursRedelivery)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
