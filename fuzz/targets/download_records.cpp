// The download decoder on a content file from outside, under the secret stream of the encryption tests (fixed key
// and header, records of at most 64 cipher bytes). The first byte is the attachment record's side: its low three
// bits the chunk count, and bit 3 a size of whole 47-byte slices (else the 26 bytes of the genuine content); the
// rest is the file. Refusals are only the decoder's invalidChunk, at the very record being read, or the
// decryption errors; a chunk handed out is the genuine chunk of its index; a read that ends has handed out
// exactly the record's chunk count, and the stream's final chunk unless the size is whole slices.
#include "Bytes/Bytes.hpp"
#include "FuzzSupport.hpp"
#include "HTTPClient/Transfers/DownloadDecoder.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Shared/EncryptionError.hpp"

#include <unistd.h>

#include <fstream>

using namespace quoril;
using namespace quoril::HTTPClient;

namespace {

const Data key = Bytes::fromHexEncoded("202122232425262728292a2b2c2d2e2f303132333435363738393a3b3c3d3e3f").rawValue();
const Data header = Bytes::fromHexEncoded("28736b72b37e1fbcd1ff016e363d3d3ae7803cb7c7fa33a2").rawValue();
const Data genuinePlain[] = {
    Bytes::fromHexEncoded("666972737420736c696365206f66207369787465656e").rawValue(),
    Bytes::fromHexEncoded("6c617374").rawValue(),
};
constexpr std::int64_t maxChunkSize = 64;

Identifier identifier(const char* text) {
    return Identifier::fromBase64URLEncoded(text);
}

const std::filesystem::path& folder() {
    static const std::filesystem::path path = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-download-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        return std::filesystem::path(pattern);
    }();
    return path;
}

Models::Attachment attachment(std::int64_t chunkCount, std::int64_t size) {
    Models::AttachmentFile file{identifier("YXR0"),
                                UTTypeExtensions::UTType("public.data"),
                                size,
                                Models::AttachmentFile::State::complete,
                                header,
                                maxChunkSize,
                                chunkCount,
                                std::nullopt,
                                Date()};
    return Models::Attachment{identifier("YXR0"),
                              identifier("aXRlbQ"),
                              identifier("ZGV2"),
                              std::nullopt,
                              std::nullopt,
                              std::nullopt,
                              std::nullopt,
                              0,
                              key,
                              Models::AttachmentMetadata(2, Models::AttachmentMetadata::AttachmentType::Case::file,
                                                         std::nullopt, std::nullopt, std::nullopt),
                              Models::AttachmentEncryptedMetadata::file("a"),
                              Models::Attachment::UploadEncodingState::finished,
                              Date(),
                              Date(),
                              std::nullopt,
                              false,
                              std::move(file),
                              std::nullopt,
                              1,
                              {}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::int64_t chunkCount = data[0] & 7;
    const bool wholeSlices = data[0] & 8;
    const std::int64_t contentSize = wholeSlices ? chunkCount * (maxChunkSize - 17) : 26;
    std::ofstream(folder() / "content", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));

    auto record = attachment(chunkCount, contentSize);
    Models::Download download{identifier("ZG93bg"), record.id, record.itemID, "content", Date()};
    auto decoder = DownloadDecoder::make(download, record, [](const std::string& name) { return folder() / name; });
    auto iterator = decoder->makeAsyncIterator();
    std::int64_t handedOut = 0;
    try {
        while (auto chunk = MainLoop::runUntilComplete(iterator.next())) {
            FUZZ_REQUIRE(handedOut < chunkCount);
            // Only the genuine stream decrypts, chunk by chunk in its order.
            FUZZ_REQUIRE(handedOut < 2 && *chunk == genuinePlain[handedOut]);
            ++handedOut;
        }
    } catch (const DownloadDecoderError& error) {
        FUZZ_REQUIRE(error.errorCase() == DownloadDecoderError::Case::invalidChunk);
        FUZZ_REQUIRE(error.payload() == std::to_string(handedOut));
        return 0;
    } catch (const Shared::EncryptionError&) {
        return 0;
    }
    FUZZ_REQUIRE(handedOut == chunkCount);
    // Without whole slices, the content ends with the stream's final chunk, the second one.
    if (!wholeSlices) FUZZ_REQUIRE(handedOut == 2);
    return 0;
}
