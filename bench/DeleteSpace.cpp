// Deleting a space of 1,000 items with one attachment each from a shared database file: the store's
// delete-space command (the space, its keys and timeline and the queued announcement in one transaction, then
// each item that no other space holds purged in a transaction of its own, with its directory), beside raw
// sqlite3 running the same deletes in the same transactions on a copy of the same file.
// The two sides run in pairs in one process and alternate which goes first.
// Counters: "ratio" = raw time / our time as the median of the pairs (goal: at least 0.5, within twice the raw
// time), "ratio_low" and "ratio_high" as spread, "ours_ms" and "raw_ms" (medians, wall time as the user
// waits), "ours_cpu_ms" (process CPU time of our side, median) and "load_average" (one minute) at the end.
#include "ApplicationStore/Actions/iOSAppActionCases.hpp"
#include "ApplicationStore/Commands/RemoveSpace.hpp"
#include "ApplicationStore/Errors/CommandError.hpp"
#include "ApplicationStore/Workflows/CreateSpaceWorkflow.hpp"
#include "ApplicationStore/Workflows/ItemMembershipWorkflows.hpp"
#include "Database/ApplicationDatabase.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Encryption/PublicBox.hpp"
#include "Encryption/PublicSignature.hpp"
#include "Encryption/Symmetric.hpp"
#include "HTTPClient/HTTPClientLog.hpp"
#include "LocalEnvironment/SecureStore.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "SQLite/SQLiteDatabase.hpp"

#include "DatabaseFiles.hpp"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace quoril;
using Clock = std::chrono::steady_clock;

constexpr int itemCount = 1'000;

using bench::benchDirectory;

Models::CurrentDevice device() {
    return Models::CurrentDevice{Identifier::random(16),
                                 "Office",
                                 Models::DeviceColor{Models::DeviceColor::V1::teal},
                                 std::nullopt,
                                 Models::KeyPair(Encryption::PublicBox::makeKeyPair()),
                                 Models::KeyPair(Encryption::PublicSignature::makeKeyPair()),
                                 Models::CurrentDevice::RegistrationState::registered(),
                                 ""};
}

struct Template {
    std::filesystem::path file;
    Identifier spaceID;
    std::vector<Identifier> itemIDs;
    Models::CurrentDevice device;
};

// A shared database of the current schema with one space of a device-only user holding the items, each with
// one attachment; made once and closed (nothing left in its log).
const Template& databaseTemplate() {
    static const auto made = [] {
        const auto directory = benchDirectory() / "template";
        std::filesystem::create_directories(directory);
        static auto store = LocalEnvironment::SecureStore::inMemory();
        auto database = Database::ApplicationDatabase::open(directory, store);
        Template result{directory / "velmora.db", Identifier::random(16), {}, device()};
        ApplicationStore::CreateSpaceWorkflow::createLocally(result.spaceID, "Space", Models::Space::Theme::blue(),
                                                             Models::CurrentUser::device(result.device), *database);
        const Date created{std::chrono::seconds(1'700'000'000)};
        database->inTransaction([&](SQLite::DatabaseProtocol& transaction) {
            for (int i = 0; i < itemCount; ++i) {
                const Models::Item item{.id = Identifier::random(16),
                                        .createdByDeviceID = result.device.id,
                                        .createdByAccountID = std::nullopt,
                                        .generation = 0,
                                        .key = Encryption::Symmetric::makeKey(),
                                        .encryptedMetadata = Models::ItemEncryptedMetadata::empty(),
                                        .localCreatedAt = created,
                                        .createdAt = std::nullopt,
                                        .updatedAt = std::nullopt,
                                        .compareBase = std::nullopt,
                                        .uiVersion = 1};
                Database::ItemTable::insert(item, transaction);
                Models::Attachment attachment{
                    .id = Identifier::random(16),
                    .itemID = item.id,
                    .createdByDeviceID = result.device.id,
                    .createdByAccountID = std::nullopt,
                    .lastUpdatedByDeviceID = std::nullopt,
                    .lastUpdatedByAccountID = std::nullopt,
                    .parentID = std::nullopt,
                    .generation = 1,
                    .key = Encryption::Symmetric::makeKey(),
                    .metadata = Models::AttachmentMetadata(2, Models::AttachmentMetadata::AttachmentType::Case::file,
                                                           std::nullopt, std::nullopt, std::nullopt),
                    .encryptedMetadata = Models::AttachmentEncryptedMetadata::file("a.pdf"),
                    .createdAt = created,
                    .updatedAt = created,
                    .localViewedAt = std::nullopt,
                    .file = std::nullopt,
                    .compareBase = std::nullopt,
                    .links = {}};
                Database::AttachmentTable::insert(attachment, transaction);
                result.itemIDs.push_back(item.id);
            }
            ApplicationStore::AddItemsToSpaceWorkflow::run(result.itemIDs, result.spaceID,
                                                           Models::DayDate::fromString("2026-12-01"), transaction);
            transaction.write("DELETE FROM outgoing_activities;");
        });
        // Closed, with its storage key left loaded: the attachments of the copies are read through it.
        database->close();
        return result;
    }();
    return made;
}

std::string copyOfTemplate(const char* name) {
    const auto path = bench::freshPath(name);
    std::filesystem::copy_file(databaseTemplate().file, path);
    return path;
}

double seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

double processSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

struct Timing {
    double wall = 0;
    double cpu = 0;
};

Timing oursDeletes() {
    const auto& made = databaseTemplate();
    auto database = Database::Database::make(SQLite::SQLiteDatabase::open(copyOfTemplate("ours.db"), 1, {}));
    const auto container = benchDirectory() / "container";
    std::filesystem::remove_all(container);
    auto authentication = Authentication::Authentication::temporary();
    authentication.setCurrentDevice(made.device);
    std::string failed;
    auto perform = [&failed](ApplicationStore::UIAction action) {
        const auto* window = std::get_if<ApplicationStore::iOSAppAction>(&action);
        if (window && window->kind() == ApplicationStore::iOSAppAction::Kind::showError) {
            try {
                std::rethrow_exception(window->get<ApplicationStore::iOSAppAction::ShowError>().error);
            } catch (const ApplicationStore::CommandError& error) {
                failed = HTTPClient::errorText(error.underlyingError());
            } catch (...) {
                failed = HTTPClient::errorText(std::current_exception());
            }
        }
    };
    const auto cpuStart = processSeconds();
    const auto start = Clock::now();
    MainLoop::runUntilComplete(ApplicationStore::Command::deleteSpace(
        made.spaceID, authentication, database, FileSystem(container), HTTPClient::HTTPClient::noop(),
        ImportClient::ImportClient::noop(), SpotlightClient::SpotlightClient::noop(), perform));
    const Timing timing{seconds(Clock::now() - start), processSeconds() - cpuStart};
    if (!failed.empty()) throw std::runtime_error("ours failed: " + failed);
    if (!database->read("SELECT 1 FROM items LIMIT 1;").empty()) throw std::runtime_error("ours left items");
    return timing;
}

void exec(sqlite3* db, const char* sql) {
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
}

// One prepared statement bound to one text and stepped to its end.
class Statement {
public:
    Statement(sqlite3* db, const char* sql) : db_(db) {
        if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) {
            throw std::runtime_error(std::string(sql) + ": " + sqlite3_errmsg(db));
        }
    }
    ~Statement() { sqlite3_finalize(statement_); }
    void run(const std::string& text) {
        sqlite3_bind_text(statement_, 1, text.data(), int(text.size()), SQLITE_STATIC);
        int code;
        while ((code = sqlite3_step(statement_)) == SQLITE_ROW) {
        }
        if (code != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db_));
        sqlite3_reset(statement_);
    }

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

double rawDeletes() {
    const auto& made = databaseTemplate();
    const auto path = copyOfTemplate("raw.db");
    std::vector<std::string> items;
    for (const auto& id : made.itemIDs) items.push_back(id.base64URLEncodedString());
    const auto space = made.spaceID.base64URLEncodedString();
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_busy_timeout(db, 1000);
    exec(db, "PRAGMA foreign_keys = ON; PRAGMA recursive_triggers = OFF; PRAGMA journal_mode = WAL;");
    double elapsed = 0;
    {
        Statement spaceItems(db, "SELECT item_id FROM item_memberships WHERE space_id=?1;");
        Statement spaceTimeline(db, "SELECT id FROM timelines WHERE space_id=?1;");
        Statement removeKeys(db, "DELETE FROM space_key_pairs WHERE space_id=?1;");
        Statement removeTimeline(db, "DELETE FROM timelines WHERE space_id=?1;");
        Statement removeSpace(db, "DELETE FROM spaces WHERE id=?1;");
        Statement holders(db, "SELECT space_id FROM item_memberships WHERE item_id=?1;");
        Statement attachments(db, "SELECT id FROM attachments WHERE item_id=?1;");
        Statement downloads(db, "SELECT id FROM in_progress_downloads WHERE item_id=?1;");
        Statement uploads(db, "SELECT id FROM in_progress_uploads WHERE item_id=?1;");
        Statement smartUploads(db, "SELECT id FROM in_progress_smart_document_uploads WHERE item_id=?1;");
        Statement removeAttachments(db, "DELETE FROM attachments WHERE item_id=?1;");
        Statement removeItem(db, "DELETE FROM items WHERE id=?1;");
        Statement removeNotifications(db, "DELETE FROM notifications WHERE json_extract(type, '$.item_id')=?1;");
        Statement removeDownloads(db, "DELETE FROM in_progress_downloads WHERE item_id=?1;");
        Statement removeUploads(db, "DELETE FROM in_progress_uploads WHERE item_id=?1;");
        Statement removeSmartUploads(db, "DELETE FROM in_progress_smart_document_uploads WHERE item_id=?1;");
        Statement removeQueuedSmartUploads(db, "DELETE FROM smart_document_uploads WHERE item_id=?1;");
        Statement removeDownloadRecords(db, "DELETE FROM downloads WHERE item_id=?1;");
        Statement removeUploadRecords(db, "DELETE FROM uploads WHERE item_id=?1;");
        const auto start = Clock::now();
        spaceItems.run(space);
        exec(db, "BEGIN IMMEDIATE;");
        spaceTimeline.run(space);
        removeKeys.run(space);
        removeTimeline.run(space);
        removeSpace.run(space);
        exec(db, "COMMIT;");
        for (const auto& item : items) {
            exec(db, "BEGIN IMMEDIATE;");
            holders.run(item);
            attachments.run(item);
            downloads.run(item);
            uploads.run(item);
            smartUploads.run(item);
            removeAttachments.run(item);
            removeItem.run(item);
            removeNotifications.run(item);
            removeDownloads.run(item);
            removeUploads.run(item);
            removeSmartUploads.run(item);
            removeQueuedSmartUploads.run(item);
            removeDownloadRecords.run(item);
            removeUploadRecords.run(item);
            exec(db, "COMMIT;");
        }
        elapsed = seconds(Clock::now() - start);
    }
    sqlite3_close(db);
    return elapsed;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_DeleteSpace(benchmark::State& state) {
    databaseTemplate();
    std::vector<double> ours;
    std::vector<double> oursCPU;
    std::vector<double> raw;
    for (auto _ : state) {
        const bool oursFirst = ours.size() % 2 == 0;
        Timing timing;
        if (oursFirst) timing = oursDeletes();
        const double rawSeconds = rawDeletes();
        if (!oursFirst) timing = oursDeletes();
        ours.push_back(timing.wall);
        oursCPU.push_back(timing.cpu);
        raw.push_back(rawSeconds);
        state.SetIterationTime(timing.wall);
    }
    if (ours.empty()) return;
    std::vector<double> ratios;
    for (std::size_t i = 0; i < ours.size(); ++i) ratios.push_back(raw[i] / ours[i]);
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio"] = ratios[ratios.size() / 2];
    state.counters["ratio_low"] = ratios.front();
    state.counters["ratio_high"] = ratios.back();
    state.counters["ours_ms"] = median(ours) * 1000;
    state.counters["ours_cpu_ms"] = median(oursCPU) * 1000;
    state.counters["raw_ms"] = median(raw) * 1000;
    double load[1] = {0};
    if (::getloadavg(load, 1) == 1) state.counters["load_average"] = load[0];
}

BENCHMARK(BM_DeleteSpace)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(benchDirectory());
    return 0;
}
