#pragma once

#include "JSON/JSON.hpp"
#include "Platform/Foundation/Date.hpp"

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

// One way to hash records: each record hashes its fields in declaration order with hashCombine, so that
// hashing agrees with its member-wise equality.
namespace quoril::Models {

// A record that hashes itself; std::hash is provided for every such type below.
template <typename T>
concept SelfHashing = !std::same_as<T, JSON> && requires(const T& value) {
    { value.hash() }
    noexcept->std::same_as<std::size_t>;
};

inline void hashCombine(std::size_t& seed, std::size_t value) noexcept {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// Declared first so that each overload sees the others.
template <typename T>
std::size_t hashOf(const std::optional<T>& value) noexcept;
template <typename T>
std::size_t hashOf(const std::vector<T>& values) noexcept;

template <typename T>
std::size_t hashOf(const T& value) noexcept {
    return std::hash<T>()(value);
}
inline std::size_t hashOf(const std::vector<std::uint8_t>& bytes) noexcept {
    return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}
inline std::size_t hashOf(Date date) noexcept {
    return std::hash<std::int64_t>()(date.time_since_epoch().count());
}
// An absent value hashes as a marker that no present value is likely to produce.
template <typename T>
std::size_t hashOf(const std::optional<T>& value) noexcept {
    if (!value) return 0x51ed270b27f1e2c3ULL;
    std::size_t seed = 1;
    hashCombine(seed, hashOf(*value));
    return seed;
}
template <typename T>
std::size_t hashOf(const std::vector<T>& values) noexcept {
    std::size_t seed = values.size();
    for (const T& value : values) hashCombine(seed, hashOf(value));
    return seed;
}

// The fields' hashes combined in the order given.
template <typename... Fields>
std::size_t hashFields(const Fields&... fields) noexcept {
    std::size_t seed = 0;
    (hashCombine(seed, hashOf(fields)), ...);
    return seed;
}

}  // namespace quoril::Models

template <quoril::Models::SelfHashing T>
struct std::hash<T> {
    std::size_t operator()(const T& value) const noexcept { return value.hash(); }
};
