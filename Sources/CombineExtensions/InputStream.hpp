#pragma once

#include "Platform/Foundation/Data.hpp"
#include "Platform/Reactive/Publisher.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <variant>

namespace quoril::CombineExtensions {

namespace Publishers {

// Publishes the bytes of a buffer or a file as chunks of at most maxChunkSize bytes, reading one chunk
// per unit of demand and nothing ahead. Every subscriber reads from the beginning. A file that cannot be
// opened or read fails with its POSIXError.
class InputStream final : public Publisher<Data, std::exception_ptr> {
public:
    // A maxChunkSize below 1 throws std::invalid_argument.
    InputStream(Data data, std::int64_t maxChunkSize);
    // Every subscriber reads the one shared buffer, which must not change meanwhile.
    InputStream(std::shared_ptr<const Data> data, std::int64_t maxChunkSize);
    InputStream(std::filesystem::path url, std::int64_t maxChunkSize);

    void receive(std::shared_ptr<Subscriber<Data, std::exception_ptr>> subscriber) override;

private:
    std::variant<std::shared_ptr<const Data>, std::filesystem::path> streamType_;
    std::size_t maxChunkSize_;
};

}  // namespace Publishers

Publishers::InputStream publisher(Data data, std::int64_t maxChunkSize);
Publishers::InputStream publisher(std::shared_ptr<const Data> data, std::int64_t maxChunkSize);
Publishers::InputStream publisher(std::filesystem::path url, std::int64_t maxChunkSize);

}  // namespace quoril::CombineExtensions
