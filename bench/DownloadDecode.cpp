// Decoding a fetched 64 MiB attachment (4 MiB chunks) into its file through the download process (the decoder,
// the fresh partial file, fsync, rename, the bookkeeping transaction) beside raw libsodium secretstream pull
// with one write per chunk, in one run, alternating which goes first. Setup of each side is not timed.
#include "ApplicationStore/Processes/DownloadProcess.hpp"
#include "Database/ApplicationDatabase.hpp"
#include "Database/Tables/AttachmentFileNeedingDownloadTable.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Database/Tables/TransferTables.hpp"
#include "Encryption/Symmetric.hpp"
#include "LocalEnvironment/SecureStore.hpp"
#include "Paired.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Foundation/FileDescriptor.hpp"

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <vector>

namespace quoril {
namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t fileSize = 64 * 1024 * 1024;
constexpr std::size_t sliceSize = 4 * 1024 * 1024;
constexpr std::size_t cipherSize = sliceSize + crypto_secretstream_xchacha20poly1305_ABYTES;

double cpuSeconds() {
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    return double(cpu.tv_sec) + double(cpu.tv_nsec) * 1e-9;
}

void putU32(Data& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

struct Fixture {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("download-decode-bench-" + std::to_string(::getpid()));
    Data key = Data(crypto_secretstream_xchacha20poly1305_KEYBYTES);
    Data header = Data(crypto_secretstream_xchacha20poly1305_HEADERBYTES);
    std::filesystem::path source = folder / "source.records";
    std::int64_t chunkCount = 0;
    LocalEnvironment::SecureStore store = LocalEnvironment::SecureStore::inMemory();
    std::shared_ptr<Database::Database> database;
    FileSystem fileSystem{folder / "container"};
    std::shared_ptr<ApplicationStore::DownloadProcess> process;
    std::optional<Models::Attachment> attachment;

    Fixture() {
        if (sodium_init() < 0) std::abort();
        std::filesystem::create_directories(folder);
        Data plaintext(fileSize);
        randombytes_buf(plaintext.data(), plaintext.size());
        crypto_secretstream_xchacha20poly1305_keygen(key.data());
        crypto_secretstream_xchacha20poly1305_state state;
        crypto_secretstream_xchacha20poly1305_init_push(&state, header.data(), key.data());
        std::ofstream out(source, std::ios::binary);
        Data cipher(cipherSize);
        for (std::size_t offset = 0; offset < fileSize; offset += sliceSize, ++chunkCount) {
            const bool last = offset + sliceSize >= fileSize;
            crypto_secretstream_xchacha20poly1305_push(
                &state, cipher.data(), nullptr, plaintext.data() + offset, sliceSize, nullptr, 0,
                last ? crypto_secretstream_xchacha20poly1305_TAG_FINAL : crypto_secretstream_xchacha20poly1305_TAG_MESSAGE);
            Data record{0x2A};
            putU32(record, static_cast<std::uint32_t>(chunkCount));
            const std::string_view tag = last ? "final  " : "message";
            record.insert(record.end(), tag.begin(), tag.end());
            putU32(record, static_cast<std::uint32_t>(cipher.size()));
            out.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
            out.write(reinterpret_cast<const char*>(cipher.data()), static_cast<std::streamsize>(cipher.size()));
        }
        out.close();

        std::filesystem::create_directories(folder / "db");
        database = Database::ApplicationDatabase::open(folder / "db", store);
        Models::Item item{.id = Identifier::random(16),
                          .createdByDeviceID = Identifier::random(16),
                          .createdByAccountID = std::nullopt,
                          .generation = 0,
                          .key = Encryption::Symmetric::makeKey(),
                          .encryptedMetadata = Models::ItemEncryptedMetadata::empty(),
                          .localCreatedAt = Date{},
                          .createdAt = std::nullopt,
                          .updatedAt = std::nullopt,
                          .compareBase = std::nullopt,
                          .uiVersion = 1};
        Database::ItemTable::insert(item, *database);
        attachment.emplace(Models::Attachment{
            Identifier::random(16), item.id, item.createdByDeviceID, std::nullopt, std::nullopt, std::nullopt,
            std::nullopt, 1, key,
            Models::AttachmentMetadata(2, Models::AttachmentMetadata::AttachmentType::Case::file, std::nullopt,
                                       std::nullopt, std::nullopt),
            Models::AttachmentEncryptedMetadata::file("movie.bin"), Models::Attachment::UploadEncodingState::finished,
            Date{}, Date{}, std::nullopt, false, std::nullopt, std::nullopt, 1, {}});
        attachment->file = Models::AttachmentFile{attachment->id, UTTypeExtensions::UTType("public.data"),
                                                 static_cast<std::int64_t>(fileSize), Models::AttachmentFile::State::complete,
                                                 header, static_cast<std::int64_t>(cipherSize), chunkCount,
                                                 std::nullopt, Date{}};
        Database::AttachmentTable::insert(*attachment, *database);
        process = ApplicationStore::DownloadProcess::make(
            {.database = database,
             .fileSystem = fileSystem,
             .focus = FocusClient::production(),
             .runningState = ApplicationStore::RunningState::noop(),
             .perform = [](ApplicationStore::UIAction) {},
             .application = ApplicationClient::ApplicationClient::alwaysActive(),
             .authentication = Authentication::Authentication::temporary(),
             .delay = []() -> Task<void> { co_return; }});
    }
    ~Fixture() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // What the HTTP side effect leaves: the fetched file in the in-progress place and a download naming it.
    Models::Download fetched() {
        Database::AttachmentFileNeedingDownloadTable::insertOrOverwrite({attachment->id, 1, Date{}}, *database);
        Models::Download download{Identifier::random(16), attachment->id, attachment->itemID, std::nullopt, Date{}};
        const auto id = download.id.base64URLEncodedString();
        fileSystem.createDirectoryForInProgressDownload(id);
        const auto place = fileSystem.urlForInProgressDownload(id);
        std::filesystem::copy_file(source, place.path(), std::filesystem::copy_options::overwrite_existing);
        download.relativePath = fileSystem.relativePath(place);
        Database::DownloadTable::insert(download, *database);
        return download;
    }

    // With `durable`, the reference also flushes its file to the disk before closing it, as the process must before
    // its file takes the attachment's place.
    void rawDecode(bool durable) const {
        UniqueFd input(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
        UniqueFd output(::open((folder / "raw.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
        if (!input || !output) std::abort();
        crypto_secretstream_xchacha20poly1305_state state;
        if (crypto_secretstream_xchacha20poly1305_init_pull(&state, header.data(), key.data()) != 0) std::abort();
        Data record(16 + cipherSize);
        Data plain(sliceSize);
        for (std::int64_t index = 0; index < chunkCount; ++index) {
            if (readFully(input.get(), record) != static_cast<ssize_t>(record.size())) std::abort();
            unsigned long long length = 0;
            unsigned char tag = 0;
            if (crypto_secretstream_xchacha20poly1305_pull(&state, plain.data(), &length, &tag, record.data() + 16,
                                                           cipherSize, nullptr, 0) != 0)
                std::abort();
            if (writeAll(output.get(), std::span(plain).first(length)) != 0) std::abort();
        }
        if (durable && ::fsync(output.get()) != 0) std::abort();
    }
};

void BM_DownloadProcessDecode(benchmark::State& state) {
    Fixture fixture;
    std::vector<double> wall, cpu;
    for (auto _ : state) {
        double spent[2] = {0, 0};
        double spentCPU[2] = {0, 0};
        const bool oursFirst = wall.size() % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            const int side = (turn == 0) == oursFirst ? 0 : 1;
            std::optional<Models::Download> download;
            if (side == 0) download = fixture.fetched();
            const auto start = Clock::now();
            const auto cpuStart = cpuSeconds();
            if (side == 0) {
                MainLoop::runUntilComplete(fixture.process->decode(*download));
            } else {
                fixture.rawDecode(state.range(0) == 1);
            }
            spent[side] = std::chrono::duration<double>(Clock::now() - start).count();
            spentCPU[side] = cpuSeconds() - cpuStart;
        }
        if (Database::DownloadTable::getForFileAttachmentID(fixture.attachment->id, *fixture.database)) std::abort();
        state.SetIterationTime(spent[0]);
        wall.push_back(spent[0] / spent[1]);
        cpu.push_back(spentCPU[0] / spentCPU[1]);
    }
    bench::reportRatios(state, "wall", std::move(wall));
    // The process's CPU time: the decoder's work runs on the decrypter's queue as well as on this thread.
    bench::reportRatios(state, "cpu", std::move(cpu));
    double load[1] = {0};
    if (getloadavg(load, 1) == 1) state.counters["load"] = load[0];
}

}  // namespace
}  // namespace quoril

// Argument 0: the reference writes without flushing (the goal's reference); 1: it flushes its file too.
BENCHMARK(quoril::BM_DownloadProcessDecode)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);
BENCHMARK_MAIN();
