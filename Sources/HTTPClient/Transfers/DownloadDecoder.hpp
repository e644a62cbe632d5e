#pragma once

#include "AsyncExtensions/AsyncInputStream.hpp"
#include "Encryption/AsyncStreamDecrypter.hpp"
#include "Identifier/Identifier.hpp"
#include "Models/Attachments/Attachment.hpp"
#include "Models/Attachments/AttachmentTransfers.hpp"
#include "Platform/Async/Task.hpp"
#include "Platform/Error/Error.hpp"
#include "Platform/Foundation/Data.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quoril::HTTPClient {

class DownloadDecoderError : public Error {
public:
    enum class Case : std::int64_t { missingDownloadURL, missingFile, invalidChunk };
    static constexpr const char* domain = "HTTPClient.DownloadDecoderError";

    static DownloadDecoderError missingDownloadURL(const Identifier& downloadID);
    static DownloadDecoderError missingFile(const Identifier& attachmentID);
    static DownloadDecoderError invalidChunk(std::int64_t index);

    Case errorCase() const noexcept { return case_; }
    // The download's or the attachment's identifier; the index as text for invalidChunk.
    const std::string& payload() const noexcept { return payload_; }

private:
    DownloadDecoderError(Case errorCase, const char* name, std::string payload);
    Case case_;
    std::string payload_;
};

// Turns a downloaded content file (chunk records of the attachment's secret stream) back into plaintext, one
// decrypted chunk per step. The last record must carry the final tag, so a file cut short is refused; only content
// of a whole number of full slices, which the stream encrypter ends without one, may end on a full message chunk.
class DownloadDecoder : public std::enable_shared_from_this<DownloadDecoder> {
public:
    using ExpandPath = std::function<std::filesystem::path(const std::string&)>;

    // Throws missingDownloadURL, missingFile, or the decrypter's errors for a bad key, header or chunk size.
    static std::shared_ptr<DownloadDecoder> make(Models::Download download, Models::Attachment attachment,
                                                 const ExpandPath& expandPath);

    class AsyncIterator {
    public:
        // The next plaintext chunk, or nothing after the last record.
        Task<std::optional<Data>> next();
        // Hands back a chunk the caller is done with: the next record's ciphertext is read into its storage.
        void recycle(Data chunk) { spare_ = std::move(chunk); }

    private:
        friend DownloadDecoder;
        AsyncIterator(std::shared_ptr<const DownloadDecoder> decoder);

        std::shared_ptr<const DownloadDecoder> decoder_;
        std::int64_t index_ = 0;
        std::shared_ptr<AsyncExtensions::AsyncInputStream> stream_;
        Data spare_;
    };
    AsyncIterator makeAsyncIterator() const { return AsyncIterator(shared_from_this()); }

    const Models::Download& download() const noexcept { return download_; }
    const std::filesystem::path& sourceURL() const noexcept { return sourceURL_; }
    const Models::AttachmentFile& file() const noexcept { return file_; }

private:
    DownloadDecoder(Models::Download download, std::filesystem::path sourceURL, Models::Attachment attachment,
                    Models::AttachmentFile file, std::shared_ptr<Encryption::AsyncStreamDecrypter> decrypter);

    Models::Download download_;
    std::filesystem::path sourceURL_;
    Models::Attachment attachment_;
    Models::AttachmentFile file_;
    std::shared_ptr<Encryption::AsyncStreamDecrypter> decrypter_;
};

}  // namespace quoril::HTTPClient
