#include "LocalAsset/LocalAssetFileMetadata.hpp"

#include "Models/Coding/Hashing.hpp"
#include "Models/Coding/Overloaded.hpp"

namespace quoril {

using Models::hashFields;

std::size_t ImageMetadata::hash() const noexcept {
    return hashFields(size.width, size.height, blurHash);
}

std::size_t VideoMetadata::hash() const noexcept {
    return hashFields(size.width, size.height);
}

std::optional<Size> LocalAssetFileMetadata::size() const {
    return std::visit(Models::Overloaded{
                          [](const None&) -> std::optional<Size> { return std::nullopt; },
                          [](const auto& payload) -> std::optional<Size> { return payload.metadata.size; },
                      },
                      value_);
}

std::size_t LocalAssetFileMetadata::hash() const noexcept {
    auto position = value_.index();
    return std::visit(Models::Overloaded{
                          [&](const None&) { return hashFields(position); },
                          [&](const Thumbnail& payload) {
                              return hashFields(position, payload.metadata.hash(), static_cast<int>(payload.quality));
                          },
                          [&](const auto& payload) { return hashFields(position, payload.metadata.hash()); },
                      },
                      value_);
}

}  // namespace quoril
