// Storing a new version of a 1 MB smart document through UpdateAttachmentWorkflow::update (read of the
// attachment and its item, the merge over the stored version, the item-key seal of the attachment key, the
// encoded metadata sealed with the attachment key, the local write and the queued update_attachment, in one
// transaction), beside raw libsodium sealing the same encoded bytes with crypto_secretbox_easy and one raw
// sqlite3 UPDATE of the attachment's metadata column, on a copy of the same file. The two sides run in pairs
// in one process and alternate which goes first.
// Counters: "ratio" = our wall time / raw wall time as the median of the pairs (goal: at most 1.5), with
// "ratio_low" and "ratio_high" as spread; "cpu_ratio" the same for the process's CPU time; the medians of
// both sides in milliseconds; and "load_average" (one minute) when the run ended.
#include "ApplicationStore/Workflows/UpdateAttachmentWorkflow.hpp"
#include "Database/ApplicationDatabase.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Encryption/Symmetric.hpp"
#include "LocalEnvironment/SecureStore.hpp"
#include "Models/SmartDocuments/SmartDocumentMessage.hpp"
#include "Models/SmartDocuments/SmartDocumentParticipants.hpp"

#include "DatabaseFiles.hpp"

#include <benchmark/benchmark.h>
#include <sodium.h>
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
using bench::benchDirectory;

const Identifier deviceID = Identifier::fromBase64URLEncoded("ZGV2aWNl");

// One annotation of about a megabyte: the document as the user's edit leaves it, named by the run.
Models::SmartDocument document(int run) {
    std::string content;
    content.reserve(1 << 20);
    while (content.size() < (1 << 20)) content.append("The quick brown fox jumps over the lazy dog. ");
    Models::SmartDocument made;
    made.name = "Plan " + std::to_string(run);
    made.messages.emplace_back(Models::SmartDocument::UserAnnotation{
        Identifier::fromBase64URLEncoded("bm90ZQ"), Models::SmartDocument::User::device(deviceID), std::move(content),
        Date(std::chrono::seconds(1'700'000'000))});
    return made;
}

struct Fixture {
    Identifier attachmentID = Identifier::random(16);
    LocalEnvironment::SecureStore store = LocalEnvironment::SecureStore::inMemory();
    std::shared_ptr<Database::Database> database;
    std::string rawPath;
};

Fixture& fixture() {
    static Fixture made = [] {
        Fixture result;
        const auto directory = benchDirectory() / "ours";
        std::filesystem::create_directories(directory);
        result.database = Database::ApplicationDatabase::open(directory, result.store);
        const Date created(std::chrono::seconds(1'700'000'000));
        const Models::Item item{.id = Identifier::random(16),
                                .createdByDeviceID = deviceID,
                                .createdByAccountID = std::nullopt,
                                .generation = 0,
                                .key = Encryption::Symmetric::makeKey(),
                                .encryptedMetadata = Models::ItemEncryptedMetadata::empty(),
                                .localCreatedAt = created,
                                .createdAt = std::nullopt,
                                .updatedAt = std::nullopt,
                                .compareBase = std::nullopt,
                                .uiVersion = 1};
        Database::ItemTable::insert(item, *result.database);
        const Models::Attachment attachment{
            .id = result.attachmentID,
            .itemID = item.id,
            .createdByDeviceID = deviceID,
            .createdByAccountID = std::nullopt,
            .lastUpdatedByDeviceID = std::nullopt,
            .lastUpdatedByAccountID = std::nullopt,
            .parentID = std::nullopt,
            .generation = 1,
            .key = Encryption::Symmetric::makeKey(),
            .metadata = Models::AttachmentMetadata(2, Models::AttachmentMetadata::AttachmentType::Case::smartDocument,
                                                   std::nullopt, std::nullopt, std::nullopt),
            .encryptedMetadata = Models::AttachmentEncryptedMetadata::smartDocument(document(-1)),
            .createdAt = created,
            .updatedAt = created,
            .localViewedAt = std::nullopt,
            .file = std::nullopt,
            .compareBase = std::nullopt,
            .links = {}};
        Database::AttachmentTable::insert(attachment, *result.database);
        result.database->write("PRAGMA wal_checkpoint(TRUNCATE);");
        result.rawPath = bench::freshPath("raw.db");
        std::filesystem::copy_file(directory / "velmora.db", result.rawPath);
        return result;
    }();
    return made;
}

struct Times {
    double wall = 0;
    double cpu = 0;
};

template <typename Body>
Times measured(Body&& body) {
    const auto cpuStart = std::clock();
    const auto start = Clock::now();
    body();
    return {std::chrono::duration<double>(Clock::now() - start).count(),
            double(std::clock() - cpuStart) / CLOCKS_PER_SEC};
}

Times oursUpdate(int run) {
    auto& made = fixture();
    const auto edited = document(run);
    return measured([&] {
        ApplicationStore::UpdateAttachmentWorkflow::update(edited, made.attachmentID, deviceID, std::nullopt, false,
                                                           *made.database);
    });
}

Times rawUpdate(int run, sqlite3* db, sqlite3_stmt* update) {
    const auto text = Models::AttachmentEncryptedMetadata::smartDocument(document(run)).toJSON().encode();
    std::vector<unsigned char> key(crypto_secretbox_KEYBYTES);
    randombytes_buf(key.data(), key.size());
    return measured([&] {
        std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + text.size());
        randombytes_buf(box.data(), crypto_secretbox_NONCEBYTES);
        crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                              reinterpret_cast<const unsigned char*>(text.data()), text.size(), box.data(),
                              key.data());
        sqlite3_bind_text(update, 1, text.data(), int(text.size()), SQLITE_STATIC);
        sqlite3_bind_blob(update, 2, box.data(), int(box.size()), SQLITE_STATIC);
        if (sqlite3_step(update) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db));
        sqlite3_reset(update);
    });
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_UpdateSmartDocument(benchmark::State& state) {
    auto& made = fixture();
    sqlite3* db = nullptr;
    sqlite3_open_v2(made.rawPath.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    sqlite3_exec(db, "PRAGMA journal_mode = WAL;", nullptr, nullptr, nullptr);
    // One UPDATE of the attachment row: the metadata text, and the sealed bytes in the key column as the stand-in
    // for where our side keeps its sealed copy.
    sqlite3_stmt* update = nullptr;
    if (sqlite3_prepare_v2(db, "UPDATE attachments SET encrypted_metadata = ?1, key = ?2 WHERE rowid = 1;", -1,
                           &update, nullptr) != SQLITE_OK)
        throw std::runtime_error(sqlite3_errmsg(db));
    std::vector<Times> ours;
    std::vector<Times> raw;
    int run = 0;
    for (auto _ : state) {
        const bool oursFirst = ours.size() % 2 == 0;
        Times oursTimes;
        if (oursFirst) oursTimes = oursUpdate(run);
        const auto rawTimes = rawUpdate(run, db, update);
        if (!oursFirst) oursTimes = oursUpdate(run);
        ++run;
        ours.push_back(oursTimes);
        raw.push_back(rawTimes);
        state.SetIterationTime(oursTimes.wall);
    }
    sqlite3_finalize(update);
    sqlite3_close(db);
    if (made.database->read("SELECT 1 FROM outgoing_activities;").size() != 1)
        throw std::runtime_error("ours did not leave one queued update");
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

BENCHMARK(BM_UpdateSmartDocument)->Iterations(11)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(benchDirectory());
    return 0;
}
