// The server's upload session on the frames of a body from outside, for one device, over a fresh store. Only
// TransferRefused with a status the server answers, or UploadFormatError; a chunk is accepted only on a joined
// upload, as the next index, and with the final flag only as the record's last chunk; a body is accepted only at a
// frame boundary with every chunk of a joined upload; what the store keeps is exactly the chunks accepted.
#include "FuzzSupport.hpp"
#include "Server/BinaryTransfers.hpp"

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <map>
#include <set>

using namespace quoril;
using namespace quoril::Server;

namespace {

constexpr std::string_view deviceID = "AAECAwQFBgcICQoLDA0ODw";

const std::filesystem::path& base() {
    static const std::filesystem::path path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-upload-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return std::filesystem::path(pattern);
    }();
    return path;
}

Data fileBytes(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return Data(std::istreambuf_iterator<char>(file), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto root = base() / "store";
    std::filesystem::remove_all(root);
    BinaryStore store(root);
    UploadSession session(store, std::string(deviceID));
    UploadFrameParser parser({4096, 4096});
    // The chunks accepted, by attachment and index.
    std::map<std::pair<std::string, std::uint32_t>, Data> accepted;
    bool refused = false;
    try {
        parser.feed(fuzz::bytes(data, size), [&](UploadFrame& frame) {
            auto chunk = frame.isJSON ? std::nullopt : UploadChunk::parse(frame.payload);
            const std::string attachment = frame.topic.starts_with("uploads:") ? frame.topic.substr(8) : "";
            // The server stores the body's records before the frame that needs them; here they are taken as stored.
            if (session.needsRecordsBefore(frame)) {
                session.takeRecords();
                session.recordsApplied();
            }
            const auto before = frame.isJSON ? std::nullopt : store.file(attachment);
            session.apply(frame);
            if (frame.isJSON) return;
            // Accepted: a well-formed chunk of a known record, the next one, final only as the last.
            FUZZ_REQUIRE(chunk && frame.event == "upload_chunk");
            auto record = store.file(attachment);
            FUZZ_REQUIRE(record && chunk->index < record->chunkCount);
            FUZZ_REQUIRE(before && (chunk->index == 0 || accepted.contains({attachment, chunk->index - 1})));
            FUZZ_REQUIRE(!chunk->isFinal || chunk->index + 1 == record->chunkCount);
            FUZZ_REQUIRE(static_cast<std::int64_t>(chunk->cipher.size()) <= record->maxChunkSize + 17);
            if (chunk->index + 1 == record->chunkCount) FUZZ_REQUIRE(record->complete);
            // Complete content is checked again but never rewritten.
            if (!before->complete)
                accepted[{attachment, chunk->index}] = Data(chunk->cipher.begin(), chunk->cipher.end());
        });
        if (session.hasPendingRecords()) {
            session.takeRecords();
            session.recordsApplied();
        }
        session.finish(parser.atFrameBoundary());
    } catch (const TransferRefused& error) {
        static const std::set<unsigned> statuses = {400, 403, 404, 409, 413};
        FUZZ_REQUIRE(statuses.contains(error.status));
        refused = true;
    } catch (const UploadFormatError&) {
        refused = true;
    }
    if (!refused) FUZZ_REQUIRE(parser.atFrameBoundary());
    // The store holds the chunks accepted, byte for byte, and nothing beside the records.
    std::size_t chunkFiles = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        FUZZ_REQUIRE(!entry.is_symlink());
        if (entry.is_directory() || entry.path().filename() == "record.json") continue;
        const auto attachment = entry.path().parent_path().filename().string();
        const auto name = entry.path().filename().string();
        FUZZ_REQUIRE(entry.path().parent_path().parent_path() == root);
        FUZZ_REQUIRE(!name.empty() && name.find_first_not_of("0123456789") == std::string::npos && name.size() <= 10);
        auto found = accepted.find({attachment, static_cast<std::uint32_t>(std::stoull(name))});
        FUZZ_REQUIRE(found != accepted.end() && fileBytes(entry.path()) == found->second);
        ++chunkFiles;
    }
    FUZZ_REQUIRE(chunkFiles == accepted.size());
    return 0;
}
