#include "HTTPClient/Transfers/DownloadDecoder.hpp"

#include "Encryption/Chunk.hpp"

#include <utility>

namespace quoril::HTTPClient {
namespace {

// A fixed-width field of a record, or nothing when the file ends inside it: a file cut short is the record's
// fault, reported as its invalidChunk, not as the stream's own error.
template <std::integral T>
Task<std::optional<T>> readField(std::shared_ptr<AsyncExtensions::AsyncInputStream> stream) {
    try {
        auto read = stream->read<T>();
        co_return co_await std::move(read);
    } catch (const AsyncExtensions::AsyncInputStreamError& error) {
        if (error.errorCase() != AsyncExtensions::AsyncInputStreamError::Case::couldNotReadFixedWidthInteger) throw;
    }
    co_return std::nullopt;
}

}  // namespace

DownloadDecoderError::DownloadDecoderError(Case errorCase, const char* name, std::string payload)
    : Error(domain, static_cast<std::int64_t>(errorCase), name), case_(errorCase), payload_(std::move(payload)) {}

DownloadDecoderError DownloadDecoderError::missingDownloadURL(const Identifier& downloadID) {
    return {Case::missingDownloadURL, "missingDownloadURL", downloadID.description()};
}

DownloadDecoderError DownloadDecoderError::missingFile(const Identifier& attachmentID) {
    return {Case::missingFile, "missingFile", attachmentID.description()};
}

DownloadDecoderError DownloadDecoderError::invalidChunk(std::int64_t index) {
    return {Case::invalidChunk, "invalidChunk", std::to_string(index)};
}

DownloadDecoder::DownloadDecoder(Models::Download download, std::filesystem::path sourceURL,
                                 Models::Attachment attachment, Models::AttachmentFile file,
                                 std::shared_ptr<Encryption::AsyncStreamDecrypter> decrypter)
    : download_(std::move(download)),
      sourceURL_(std::move(sourceURL)),
      attachment_(std::move(attachment)),
      file_(std::move(file)),
      decrypter_(std::move(decrypter)) {}

std::shared_ptr<DownloadDecoder> DownloadDecoder::make(Models::Download download, Models::Attachment attachment,
                                                       const ExpandPath& expandPath) {
    if (!download.relativePath) throw DownloadDecoderError::missingDownloadURL(download.id);
    auto sourceURL = expandPath(*download.relativePath);
    if (!attachment.file) throw DownloadDecoderError::missingFile(attachment.id);
    auto file = *attachment.file;
    auto decrypter = Encryption::AsyncStreamDecrypter::make(attachment.key, file.header, file.maxChunkSize);
    return std::shared_ptr<DownloadDecoder>(new DownloadDecoder(
        std::move(download), std::move(sourceURL), std::move(attachment), std::move(file), std::move(decrypter)));
}

DownloadDecoder::AsyncIterator::AsyncIterator(std::shared_ptr<const DownloadDecoder> decoder)
    : decoder_(std::move(decoder)) {}

Task<std::optional<Data>> DownloadDecoder::AsyncIterator::next() {
    const auto& file = decoder_->file_;
    const auto chunkCount = file.chunkCount;
    if (index_ >= chunkCount) {
        // No records stand for no content only: a file with bytes but no chunks was cut off entirely.
        if (index_ == 0 && file.size > 0) throw DownloadDecoderError::invalidChunk(0);
        co_return std::nullopt;
    }
    TaskBase::checkCancellation();
    if (!stream_) stream_ = AsyncExtensions::AsyncInputStream::file(decoder_->sourceURL_);
    auto stream = stream_;
    const auto index = index_;

    auto readMarker = readField<std::uint8_t>(stream);
    const auto marker = co_await std::move(readMarker);
    if (!marker || *marker != 0x2A) throw DownloadDecoderError::invalidChunk(index);
    auto readIndex = readField<std::uint32_t>(stream);
    const auto recordIndex = co_await std::move(readIndex);
    if (!recordIndex || *recordIndex != index) throw DownloadDecoderError::invalidChunk(index);

    auto readTag = stream->read(7);
    auto tagBytes = co_await std::move(readTag);
    if (!tagBytes) throw DownloadDecoderError::invalidChunk(index);
    auto tag = Encryption::tagFromBytes(*tagBytes);
    if (!tag) throw DownloadDecoderError::invalidChunk(index);
    auto readLength = readField<std::uint32_t>(stream);
    const auto lengthField = co_await std::move(readLength);
    // Checked before anything is allocated: a hostile length must not make us reserve gigabytes.
    if (!lengthField || *lengthField == 0 || *lengthField > static_cast<std::uint64_t>(file.maxChunkSize)) {
        throw DownloadDecoderError::invalidChunk(index);
    }
    const std::uint32_t length = *lengthField;
    // The secret stream's final tag tells a whole file from a cut one. Content whose size is a whole number of
    // full slices ends without it; its last record is then a full chunk, and the slices add up to the size.
    if (index + 1 == chunkCount && *tag != Encryption::Chunk::Tag::final) {
        const auto sliceSize = file.maxChunkSize - 17;
        const bool endsOnAFullSlice = static_cast<std::int64_t>(length) == file.maxChunkSize &&
                                      chunkCount <= file.size / sliceSize && chunkCount * sliceSize == file.size;
        if (!endsOnAFullSlice) throw DownloadDecoderError::invalidChunk(index);
    }
    // The stream hands over the whole record in one piece unless the file is cut: that piece is the ciphertext,
    // taken as it is rather than copied.
    Data cipher;
    while (cipher.size() < length) {
        auto readCipher = stream->read(static_cast<std::int64_t>(length - cipher.size()), std::exchange(spare_, {}));
        auto piece = co_await std::move(readCipher);
        if (!piece || piece->empty()) throw DownloadDecoderError::invalidChunk(index);
        if (cipher.empty()) {
            cipher = std::move(*piece);
        } else {
            cipher.insert(cipher.end(), piece->begin(), piece->end());
        }
    }

    index_ += 1;
    if (index_ == chunkCount) stream_.reset();
    auto decrypt = decoder_->decrypter_->decrypt(Encryption::Chunk{std::move(cipher), *tag});
    auto plain = co_await std::move(decrypt);
    co_return std::move(plain.data);
}

}  // namespace quoril::HTTPClient
