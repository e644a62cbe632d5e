#pragma once

#include "Platform/Error/Error.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Reactive/AnyPublisher.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <variant>

namespace quoril::CombineExtensions {

enum class InputStreamErrorCase : std::int64_t { couldNotLoadFileAtURL, unknownError };

class InputStreamError : public CaseError<InputStreamErrorCase> {
public:
    static constexpr const char* domain = "CombineExtensions.InputStreamError";
    static InputStreamError couldNotLoadFileAtURL(std::filesystem::path url);
    static InputStreamError unknownError();
    const std::filesystem::path& url() const noexcept { return url_; }

private:
    InputStreamError(InputStreamErrorCase errorCase, std::filesystem::path url);
    std::filesystem::path url_;
};

// A publisher of the bytes of a buffer or a file, read on demand: within each request, one slice (what one
// read returns, at most maxChunkSize bytes) per unit of demand. The end of the source finishes it; a failed
// read fails it with the file's error. Each subscriber reads the source from its start.
class InputStreamPublisher final : public Publisher<Data, std::exception_ptr> {
public:
    using Source = std::variant<Data, std::filesystem::path>;

    InputStreamPublisher(Source source, std::size_t maxChunkSize);
    void receive(std::shared_ptr<Subscriber<Data, std::exception_ptr>> subscriber) override;

private:
    Source source_;
    std::size_t maxChunkSize_;
};

// Data.publisher(maxChunkSize:) and URL.publisher(maxChunkSize:).
AnyPublisher<Data, std::exception_ptr> publisher(Data data, std::size_t maxChunkSize);
AnyPublisher<Data, std::exception_ptr> publisher(const std::filesystem::path& url, std::size_t maxChunkSize);

}  // namespace quoril::CombineExtensions
