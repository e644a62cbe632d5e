// Adding 1,000 stored items to a space on one day through AddItemsToSpaceWorkflow::run (reads, one sealed
// item key and one sealed reaction list per item, the queued add_item_to_space rows, the memberships and
// their day, in one transaction), beside raw sqlite3 and libsodium doing the same crypto_box_seal calls and
// inserting the same rows (activity with its JSON text, membership with its days, day row) in one
// transaction, on a copy of the same file. The two sides run in pairs in one process and alternate which
// goes first.
// Counters: "ratio" = our wall time / raw wall time as the median of the pairs (goal: at most 2), with
// "ratio_low" and "ratio_high" as spread; "cpu_ratio" the same for the process's CPU time; the medians of
// both sides in milliseconds; and "load_average" (one minute) when the run ended.
#include "ApplicationStore/Workflows/CreateSpaceWorkflow.hpp"
#include "ApplicationStore/Workflows/ItemMembershipWorkflows.hpp"
#include "Database/ApplicationDatabase.hpp"
#include "Database/KeyMaterial.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Database/Tables/SpaceKeyPairTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Encryption/PublicBox.hpp"
#include "Encryption/PublicSignature.hpp"
#include "Encryption/Symmetric.hpp"
#include "LocalEnvironment/SecureStore.hpp"
#include "SQLite/SQLiteDatabase.hpp"

#include "DatabaseFiles.hpp"

#include <benchmark/benchmark.h>
#include <sodium.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace quoril;
using Clock = std::chrono::steady_clock;

constexpr int itemCount = 1'000;
const char* const dayText = "2026-12-17";

using bench::benchDirectory;

struct Fixture {
    Identifier spaceID = Identifier::random(16);
    std::optional<Identifier> timelineID;
    std::optional<Models::SpaceKeyPair> target;
    std::vector<Models::Item> items;
    std::filesystem::path file;
};

// A shared database of the current schema with a space made as the user makes one and the items, made once
// and closed (nothing left in its log).
const Fixture& fixture() {
    static const auto made = [] {
        Fixture result;
        const auto directory = benchDirectory() / "template";
        std::filesystem::create_directories(directory);
        static auto store = LocalEnvironment::SecureStore::inMemory();
        auto database = Database::ApplicationDatabase::open(directory, store);
        const Models::CurrentDevice device{Identifier::random(16),
                                           "Office",
                                           Models::DeviceColor{Models::DeviceColor::V1::teal},
                                           std::nullopt,
                                           Models::KeyPair(Encryption::PublicBox::makeKeyPair()),
                                           Models::KeyPair(Encryption::PublicSignature::makeKeyPair()),
                                           Models::CurrentDevice::RegistrationState::registered(),
                                           ""};
        ApplicationStore::CreateSpaceWorkflow::createLocally(result.spaceID, "Trip", Models::Space::Theme::blue(),
                                                             Models::CurrentUser::device(device), *database);
        result.timelineID = Database::TimelineTable::getIDForSpaceID(result.spaceID, *database);
        result.target = Database::SpaceKeyPairTable::getAllForSpaceID(result.spaceID, *database).front();
        database->write("DELETE FROM outgoing_activities;");
        const Date created(std::chrono::seconds(1'700'000'000));
        database->inTransaction([&](SQLite::DatabaseProtocol& transaction) {
            for (int i = 0; i < itemCount; ++i) {
                Models::Item item{.id = Identifier::random(16),
                                  .createdByDeviceID = device.id,
                                  .createdByAccountID = std::nullopt,
                                  .generation = 0,
                                  .key = Encryption::Symmetric::makeKey(),
                                  .encryptedMetadata = Models::ItemEncryptedMetadata::empty(),
                                  .localCreatedAt = created + std::chrono::seconds(i),
                                  .createdAt = std::nullopt,
                                  .updatedAt = std::nullopt,
                                  .compareBase = std::nullopt,
                                  .uiVersion = 1};
                Database::ItemTable::insert(item, transaction);
                result.items.push_back(std::move(item));
            }
        });
        // The storage key stays loaded: the workflow opens the items' and the space's keys at rest with it.
        database->close();
        result.file = directory / "velmora.db";
        return result;
    }();
    return made;
}

std::string copyOfTemplate(const char* name) {
    const auto path = bench::freshPath(name);
    std::filesystem::copy_file(fixture().file, path);
    return path;
}

struct Times {
    double wall = 0;
    double cpu = 0;
};

// Wall and process CPU time of one run of the body.
template <typename Body>
Times measured(Body&& body) {
    const auto cpuStart = std::clock();
    const auto start = Clock::now();
    body();
    return {std::chrono::duration<double>(Clock::now() - start).count(),
            double(std::clock() - cpuStart) / CLOCKS_PER_SEC};
}

Times oursAdds() {
    auto database = Database::Database::make(SQLite::SQLiteDatabase::open(copyOfTemplate("ours.db"), 1, {}));
    std::vector<Identifier> ids;
    for (const auto& item : fixture().items) ids.push_back(item.id);
    const auto day = Models::DayDate::fromString(dayText);
    const auto times = measured([&] { ApplicationStore::AddItemsToSpaceWorkflow::run(ids, fixture().spaceID, day, *database); });
    if (database->read("SELECT 1 FROM outgoing_activities;").size() != std::size_t(itemCount))
        throw std::runtime_error("ours queued the wrong number of rows");
    return times;
}

void exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
}

sqlite3_stmt* prepared(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    return statement;
}

void bindText(sqlite3_stmt* statement, int index, const std::string& text) {
    sqlite3_bind_text(statement, index, text.data(), int(text.size()), SQLITE_TRANSIENT);
}

void step(sqlite3* db, sqlite3_stmt* statement) {
    if (sqlite3_step(statement) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_reset(statement);
}

std::string base64URL(const unsigned char* bytes, std::size_t size) {
    std::string text(sodium_base64_encoded_len(size, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::string sealedText(const unsigned char* message, std::size_t size, const Data& publicKey) {
    std::vector<unsigned char> box(size + crypto_box_SEALBYTES);
    if (crypto_box_seal(box.data(), message, size, publicKey.data()) != 0) throw std::runtime_error("seal");
    return base64URL(box.data(), box.size());
}

Times rawAdds() {
    const auto path = copyOfTemplate("raw.db");
    const auto& made = fixture();
    const auto spaceText = made.spaceID.base64URLEncodedString();
    const auto timelineText = made.timelineID->base64URLEncodedString();
    const auto targetText = made.target->id.base64URLEncodedString();
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_busy_timeout(db, 1000);
    exec(db, "PRAGMA foreign_keys = ON; PRAGMA journal_mode = WAL;");
    auto* activity = prepared(db,
                              "INSERT INTO outgoing_activities (id, account_id, device_id, timeline_id, type, json, "
                              "attempt_count, is_failed, created_at) VALUES (?1, NULL, NULL, ?2, 'add_item_to_space', "
                              "?3, 0, 0, ?4);");
    auto* membership = prepared(db,
                                "INSERT INTO item_memberships (space_id, item_id, generation, metadata, "
                                "local_created_at, ui_version) VALUES (?1, ?2, 0, ?3, ?4, 1);");
    auto* inDay = prepared(db, "INSERT INTO items_in_days (space_id, item_id, day) VALUES (?1, ?2, ?3);");
    const std::string reactions = "[]";
    std::string membershipMetadata(R"({"dates":[")");
    membershipMetadata.append(dayText).append(R"("],"version":1})");
    const auto times = measured([&] {
        exec(db, "BEGIN IMMEDIATE;");
        int index = 0;
        for (const auto& item : made.items) {
            const auto itemText = item.id.base64URLEncodedString();
            const auto key = sealedText(item.key.data(), item.key.size(), made.target->publicKey);
            const auto sealedReactions = sealedText(reinterpret_cast<const unsigned char*>(reactions.data()),
                                                    reactions.size(), made.target->publicKey);
            unsigned char activityID[16];
            randombytes_buf(activityID, sizeof activityID);
            std::string json;
            json.reserve(512);
            for (const std::string& part :
                 {std::string(R"({"encrypted_item_key":")"), key, std::string(R"(","item_id":")"), itemText,
                  std::string(R"(","metadata":{"dates":[")"), std::string(dayText),
                  std::string(R"("],"encrypted_reactions":")"), sealedReactions,
                  std::string(R"(","version":1},"space_id":")"), spaceText,
                  std::string(R"(","target_public_key_id":")"), targetText, std::string(R"("})")})
                json.append(part);
            std::string createdAt("2026-12-17T12:00:00.");
            createdAt.append(std::to_string(100000 + index++)).append("Z");
            bindText(activity, 1, base64URL(activityID, sizeof activityID));
            bindText(activity, 2, timelineText);
            bindText(activity, 3, json);
            bindText(activity, 4, createdAt);
            step(db, activity);
            bindText(membership, 1, spaceText);
            bindText(membership, 2, itemText);
            bindText(membership, 3, membershipMetadata);
            bindText(membership, 4, createdAt);
            step(db, membership);
            bindText(inDay, 1, spaceText);
            bindText(inDay, 2, itemText);
            bindText(inDay, 3, dayText);
            step(db, inDay);
        }
        exec(db, "COMMIT;");
    });
    sqlite3_finalize(activity);
    sqlite3_finalize(membership);
    sqlite3_finalize(inDay);
    sqlite3_close(db);
    return times;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_AddItemsToSpace(benchmark::State& state) {
    fixture();
    std::vector<Times> ours;
    std::vector<Times> raw;
    for (auto _ : state) {
        const bool oursFirst = ours.size() % 2 == 0;
        Times oursTimes;
        if (oursFirst) oursTimes = oursAdds();
        const auto rawTimes = rawAdds();
        if (!oursFirst) oursTimes = oursAdds();
        ours.push_back(oursTimes);
        raw.push_back(rawTimes);
        state.SetIterationTime(oursTimes.wall);
    }
    if (ours.empty()) return;
    std::vector<double> ratios, cpuRatios, oursWall, rawWall;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        ratios.push_back(ours[i].wall / raw[i].wall);
        cpuRatios.push_back(ours[i].cpu / std::max(raw[i].cpu, 1e-9));
        oursWall.push_back(ours[i].wall * 1000);
        rawWall.push_back(raw[i].wall * 1000);
    }
    state.counters["ratio"] = median(ratios);
    state.counters["ratio_low"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_high"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["cpu_ratio"] = median(cpuRatios);
    state.counters["ours_ms"] = median(oursWall);
    state.counters["raw_ms"] = median(rawWall);
    double load[1] = {0};
    if (::getloadavg(load, 1) == 1) state.counters["load_average"] = load[0];
}

BENCHMARK(BM_AddItemsToSpace)->Iterations(11)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(benchDirectory());
    return 0;
}
