// Applying 10,000 timeline activities (5,000 add_item_to_space + create_attachment pairs) from a fresh shared
// database: drained by the activities client (chunks of 100, follow-up actions included), and applied by the
// continuous processing, beside raw sqlite3 and libsodium doing the same opens (the item key's sealed box, the
// attachment key's and metadata's secret boxes) and row writes (item, membership, attachment, the activity's mark)
// in transactions of 100 activities. The three run in one process, in an order that rotates per iteration.
// Counters: "activities_per_second" (drain), "continuous_activities_per_second", "raw_activities_per_second",
// "ratio" = drain time / raw time and "continuous_ratio" = continuous time / drain time, medians of the
// iterations with "_low"/"_high" spread, "cpu_seconds" of the drains, and "load_average" (one minute).
// Goals: ratio at most 3, continuous_ratio at most 1.5, 20,000 activities per second.
#include "ApplicationStore/Sync/LiveActivitiesClient.hpp"
#include "ApplicationStore/Workflows/CreateSpaceWorkflow.hpp"
#include "Database/ApplicationDatabase.hpp"
#include "Database/KeyMaterial.hpp"
#include "Database/Tables/ActivityTable.hpp"
#include "Database/Tables/SpaceKeyPairTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Encryption/PublicBox.hpp"
#include "Encryption/Symmetric.hpp"
#include "LocalEnvironment/SecureStore.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Async/TaskHandle.hpp"

#include "DatabaseFiles.hpp"

#include <benchmark/benchmark.h>
#include <sodium.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace quoril;
using namespace quoril::ApplicationStore;
using Clock = std::chrono::steady_clock;
using Models::TimelineActivity;

constexpr int pairCount = 5'000;
constexpr int activityCount = 2 * pairCount;

double seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto of = [](const timeval& value) { return double(value.tv_sec) + double(value.tv_usec) / 1e6; };
    return of(usage.ru_utime) + of(usage.ru_stime);
}

Data bytes(const JSON& json) {
    const auto text = json.encode();
    return Data(text.begin(), text.end());
}

Models::CurrentUser benchUser() {
    auto sealing = Encryption::PublicBox::makeKeyPair();
    auto signing = Encryption::PublicBox::makeKeyPair();
    return Models::CurrentUser::device(Models::CurrentDevice{
        Identifier::random(16), "Bench", Models::DeviceColor{Models::DeviceColor::V1::teal}, std::nullopt,
        Models::KeyPair(sealing.publicKey, sealing.privateKey), Models::KeyPair(signing.publicKey, signing.privateKey),
        Models::CurrentDevice::RegistrationState::registered(), ""});
}

Task<void> finished() {
    co_return;
}

// One pair as the server sends it, and what the raw side opens of it.
struct Pair {
    TimelineActivity addItem;
    TimelineActivity createAttachment;
};

// A fresh installation database with a space and the stored, unprocessed pairs of its timeline.
struct Installation {
    std::filesystem::path directory;
    LocalEnvironment::SecureStore store = LocalEnvironment::SecureStore::inMemory();
    std::shared_ptr<Database::Database> database;
    Models::CurrentUser user = benchUser();
    Models::SpaceKeyPair keyPair{Identifier::random(16), Identifier::random(16), 0, Data(), Data()};
    std::vector<Pair> pairs;

    explicit Installation(const char* name) : directory(bench::benchDirectory() / name) {
        std::filesystem::remove_all(directory);
        std::filesystem::create_directories(directory);
        database = Database::ApplicationDatabase::open(directory, store);
        const auto spaceID = Identifier::random(16);
        CreateSpaceWorkflow::createLocally(spaceID, "Bench", Models::Space::Theme::blue(), user, *database);
        keyPair = Database::SpaceKeyPairTable::getAllForSpaceID(spaceID, *database).front();
        const auto timelineID = *Database::TimelineTable::getIDForSpaceID(spaceID, *database);
        Database::TimelineTable::update(true, false, timelineID, *database);
        const Date now{std::chrono::seconds(1'750'000'000)};
        const auto noteMetadata = bytes(Models::AttachmentEncryptedMetadata::note("Plan", "Text").toJSON());
        database->inTransaction([&](SQLite::DatabaseProtocol& transaction) {
            for (int i = 0; i < pairCount; ++i) {
                const auto itemKey = Encryption::Symmetric::makeKey();
                const auto attachmentKey = Encryption::Symmetric::makeKey();
                const Models::RemoteItem item{
                    Identifier::random(16), user.device().id, std::nullopt, std::nullopt, 1, now, std::nullopt};
                TimelineActivity addItem{
                    Identifier::random(16),
                    {TimelineActivity::AddItemToSpace{
                        item, spaceID, Models::RemoteItemMembership{spaceID, item.id, 1, std::nullopt, now},
                        Encryption::PublicBox::seal(itemKey, keyPair.publicKey), keyPair.id}},
                    2 * i + 1,
                    timelineID,
                    now,
                    std::nullopt,
                    false};
                const Models::RemoteAttachment attachment{
                    .id = Identifier::random(16),
                    .itemID = item.id,
                    .createdByDeviceID = user.device().id,
                    .createdByAccountID = std::nullopt,
                    .parentID = std::nullopt,
                    .generation = 1,
                    .encryptedKey = Encryption::Symmetric::encrypt(attachmentKey, itemKey),
                    .metadata = JSON::decode(R"({"version":2,"type":"note"})"),
                    .encryptedMetadata = Encryption::Symmetric::encrypt(noteMetadata, attachmentKey),
                    .file = std::nullopt,
                    .insertedAt = now,
                    .updatedAt = now,
                    .deletedAt = std::nullopt,
                    .links = {}};
                TimelineActivity createAttachment{Identifier::random(16),
                                                  {TimelineActivity::CreateAttachment{attachment}},
                                                  2 * i + 2,
                                                  timelineID,
                                                  now,
                                                  std::nullopt,
                                                  false};
                Database::ActivityTable::insert(Models::Activity(addItem), transaction);
                Database::ActivityTable::insert(Models::Activity(createAttachment), transaction);
                pairs.push_back({std::move(addItem), std::move(createAttachment)});
            }
        });
    }

    // afterBatch runs where the processing asks for the deletion of processed activities: after each batch.
    std::shared_ptr<ActivityProcessor> processor(std::function<void()> afterBatch = {}) const {
        return ActivityProcessor::make(ActivityProcessor::Dependencies{
            .authentication = Authentication::Authentication::temporary(),
            .database = database,
            .downloadAttachmentPolicy = {[] { return true; }, std::chrono::seconds(604800),
                                         [] { return Date(std::chrono::seconds(1'750'000'000)); }},
            .fileSystem = FileSystem(directory),
            .formatter = Formatter::uncached(),
            .spotlightDelete = [](std::vector<Identifier>) {},
            .onAddDevicesToAccount = [](std::vector<Models::Device>) {},
            .onCompleteFile = [](Identifier) {},
            .onDeleteAttachment = [](Models::Attachment) {},
            .onDeleteSpace = [](Identifier, std::vector<Identifier>) {},
            .onRemoveDevicesFromAccount = [](std::vector<Identifier>) {},
            .onRemoveItemFromSpace = [](Identifier) {},
            .onUpdateCurrentAccount = [](Models::CurrentAccount) {},
            .onUpdateCurrentDevice = [](Models::CurrentDevice) {},
            .scheduleDeleteProcessedActivities =
                [afterBatch] {
                    if (afterBatch) afterBatch();
                    return finished();
                },
            .shouldEnqueueBackgroundSmartRename = [] { return true; },
            .queue = nullptr});
    }

    void requireAllApplied() const {
        if (Database::ActivityTable::getUnprocessedCount(*database) != 0) throw std::runtime_error("left unapplied");
    }
};

double drain(double& cpu) {
    Installation installation("drain");
    const auto processor = installation.processor();
    const auto bound = Database::ActivityTable::getMaxRowID(*installation.database).value_or(0);
    const auto cpuStart = cpuSeconds();
    const auto start = Clock::now();
    MainLoop::runUntilComplete(LiveActivitiesClient::processTimelineActivities(processor, installation.user, bound));
    const auto elapsed = seconds(Clock::now() - start);
    cpu += cpuSeconds() - cpuStart;
    installation.requireAllApplied();
    return elapsed;
}

// Timed until the batch that leaves nothing unprocessed has run its follow-up actions, as the drain is; told by
// the processing itself rather than by polling the table, whose reads would compete with what is measured.
double continuous() {
    Installation installation("continuous");
    struct Signal {
        std::mutex mutex;
        std::condition_variable condition;
        bool drained = false;
    };
    // Shared with the callback, which the cancelled task may still hold after this returns.
    const auto signal = std::make_shared<Signal>();
    const auto processor = installation.processor([signal, database = installation.database] {
        if (Database::ActivityTable::getUnprocessedCount(*database) != 0) return;
        std::lock_guard lock(signal->mutex);
        signal->drained = true;
        signal->condition.notify_all();
    });
    const auto start = Clock::now();
    auto running = startTask(LiveActivitiesClient::startProcessingAllActivities, processor, installation.user);
    {
        std::unique_lock lock(signal->mutex);
        if (!signal->condition.wait_for(lock, std::chrono::minutes(10), [&] { return signal->drained; })) {
            throw std::runtime_error("continuous processing did not finish");
        }
    }
    const auto elapsed = seconds(Clock::now() - start);
    running.cancel();
    installation.requireAllApplied();
    return elapsed;
}

void exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
}

sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    return statement;
}

void run(sqlite3* db, sqlite3_stmt* statement) {
    if (sqlite3_step(statement) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
    sqlite3_reset(statement);
}

Data secretOpen(const Data& box, const Data& key) {
    Data message(box.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES);
    if (crypto_secretbox_open_easy(message.data(), box.data() + crypto_secretbox_NONCEBYTES,
                                   box.size() - crypto_secretbox_NONCEBYTES, box.data(), key.data()) != 0)
        throw std::runtime_error("secret box");
    return message;
}

double raw() {
    Installation installation("raw");
    const auto path = (installation.directory / "raw.db").string();
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    exec(db,
         "PRAGMA journal_mode = WAL; PRAGMA foreign_keys = ON;"
         "CREATE TABLE items (id TEXT PRIMARY KEY, key BLOB, metadata TEXT);"
         "CREATE TABLE memberships (item_id TEXT PRIMARY KEY REFERENCES items(id), metadata TEXT);"
         "CREATE TABLE attachments (id TEXT PRIMARY KEY, item_id TEXT REFERENCES items(id), key BLOB, "
         "metadata TEXT);"
         "CREATE TABLE activities (id TEXT PRIMARY KEY, is_processed INTEGER);");
    auto* insertActivity = prepare(db, "INSERT INTO activities (id, is_processed) VALUES (?, 0);");
    exec(db, "BEGIN;");
    std::vector<std::string> ids;
    for (const auto& pair : installation.pairs) {
        for (const auto* activity : {&pair.addItem, &pair.createAttachment}) {
            ids.push_back(activity->id.base64URLEncodedString());
            sqlite3_bind_text(insertActivity, 1, ids.back().data(), int(ids.back().size()), SQLITE_STATIC);
            run(db, insertActivity);
        }
    }
    exec(db, "COMMIT;");
    auto* insertItem = prepare(db, "INSERT INTO items (id, key, metadata) VALUES (?, ?, '{}');");
    auto* insertMembership = prepare(db, "INSERT INTO memberships (item_id, metadata) VALUES (?, '{}');");
    auto* insertAttachment = prepare(db, "INSERT INTO attachments (id, item_id, key, metadata) VALUES (?, ?, ?, ?);");
    auto* mark = prepare(db, "UPDATE activities SET is_processed=1 WHERE id=?;");
    const auto& keys = installation.keyPair;
    const auto start = Clock::now();
    for (std::size_t first = 0; first < installation.pairs.size(); first += 50) {
        exec(db, "BEGIN IMMEDIATE;");
        const auto end = std::min(installation.pairs.size(), first + 50);
        for (std::size_t i = first; i < end; ++i) {
            const auto& add = std::get<TimelineActivity::AddItemToSpace>(installation.pairs[i].addItem.type.value);
            const auto& create =
                std::get<TimelineActivity::CreateAttachment>(installation.pairs[i].createAttachment.type.value);
            Data itemKey(crypto_secretbox_KEYBYTES);
            if (crypto_box_seal_open(itemKey.data(), add.encryptedItemKey.data(), add.encryptedItemKey.size(),
                                     keys.publicKey.data(), keys.privateKey.data()) != 0)
                throw std::runtime_error("sealed box");
            const auto itemID = add.item.id.base64URLEncodedString();
            sqlite3_bind_text(insertItem, 1, itemID.data(), int(itemID.size()), SQLITE_STATIC);
            sqlite3_bind_blob(insertItem, 2, itemKey.data(), int(itemKey.size()), SQLITE_STATIC);
            run(db, insertItem);
            sqlite3_bind_text(insertMembership, 1, itemID.data(), int(itemID.size()), SQLITE_STATIC);
            run(db, insertMembership);
            sqlite3_bind_text(mark, 1, ids[2 * i].data(), int(ids[2 * i].size()), SQLITE_STATIC);
            run(db, mark);

            const auto attachmentKey = secretOpen(create.attachment.encryptedKey, itemKey);
            const auto metadata = secretOpen(create.attachment.encryptedMetadata, attachmentKey);
            const auto attachmentID = create.attachment.id.base64URLEncodedString();
            sqlite3_bind_text(insertAttachment, 1, attachmentID.data(), int(attachmentID.size()), SQLITE_STATIC);
            sqlite3_bind_text(insertAttachment, 2, itemID.data(), int(itemID.size()), SQLITE_STATIC);
            sqlite3_bind_blob(insertAttachment, 3, attachmentKey.data(), int(attachmentKey.size()), SQLITE_STATIC);
            sqlite3_bind_text(insertAttachment, 4, reinterpret_cast<const char*>(metadata.data()), int(metadata.size()),
                              SQLITE_STATIC);
            run(db, insertAttachment);
            sqlite3_bind_text(mark, 1, ids[2 * i + 1].data(), int(ids[2 * i + 1].size()), SQLITE_STATIC);
            run(db, mark);
        }
        exec(db, "COMMIT;");
    }
    const auto elapsed = seconds(Clock::now() - start);
    for (auto* statement : {insertActivity, insertItem, insertMembership, insertAttachment, mark})
        sqlite3_finalize(statement);
    sqlite3_close(db);
    return elapsed;
}

struct Spread {
    double median;
    double low;
    double high;
};

Spread spread(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}

void BM_ApplyTimelineActivities(benchmark::State& state) {
    if (sodium_init() < 0) throw std::runtime_error("sodium");
    std::vector<double> drains;
    std::vector<double> continuousRuns;
    std::vector<double> raws;
    double cpu = 0;
    for (auto _ : state) {
        double drained = 0;
        double continued = 0;
        double rawSeconds = 0;
        switch (drains.size() % 3) {
            case 0:
                drained = drain(cpu);
                continued = continuous();
                rawSeconds = raw();
                break;
            case 1:
                rawSeconds = raw();
                drained = drain(cpu);
                continued = continuous();
                break;
            default:
                continued = continuous();
                rawSeconds = raw();
                drained = drain(cpu);
                break;
        }
        drains.push_back(drained);
        continuousRuns.push_back(continued);
        raws.push_back(rawSeconds);
        state.SetIterationTime(drained);
    }
    if (drains.empty()) return;
    std::vector<double> ratios;
    std::vector<double> continuousRatios;
    for (std::size_t i = 0; i < drains.size(); ++i) {
        ratios.push_back(drains[i] / raws[i]);
        continuousRatios.push_back(continuousRuns[i] / drains[i]);
    }
    const auto ratio = spread(ratios);
    const auto continuousRatio = spread(continuousRatios);
    state.counters["ratio"] = ratio.median;
    state.counters["ratio_low"] = ratio.low;
    state.counters["ratio_high"] = ratio.high;
    state.counters["continuous_ratio"] = continuousRatio.median;
    state.counters["continuous_ratio_low"] = continuousRatio.low;
    state.counters["continuous_ratio_high"] = continuousRatio.high;
    state.counters["activities_per_second"] = activityCount / spread(drains).median;
    state.counters["continuous_activities_per_second"] = activityCount / spread(continuousRuns).median;
    state.counters["raw_activities_per_second"] = activityCount / spread(raws).median;
    state.counters["cpu_seconds"] = cpu / double(drains.size());
    double load[1] = {0};
    if (::getloadavg(load, 1) == 1) state.counters["load_average"] = load[0];
}

BENCHMARK(BM_ApplyTimelineActivities)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The "Library was built as DEBUG" line above the table speaks of the system's benchmark library only; what
    // is measured here is built with the build tree's flags, stated beside it.
#ifdef __OPTIMIZE__
    benchmark::AddCustomContext("quoril_build", "optimized");
#else
    benchmark::AddCustomContext("quoril_build", "NOT optimized: measure in a RelWithDebInfo or Release tree");
#endif
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(quoril::bench::benchDirectory());
    return 0;
}
