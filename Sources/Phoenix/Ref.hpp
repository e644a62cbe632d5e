#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <string>

namespace quoril::Phoenix {

// The reference number of a frame. The socket hands out refs from 0 to 2^53 - 1 only, so every ref the
// system writes is exact as a JSON number.
struct Ref {
    static constexpr std::uint64_t maximumWritten = (std::uint64_t{1} << 53) - 1;

    std::uint64_t rawValue = 0;

    constexpr Ref() = default;
    constexpr Ref(std::uint64_t value) : rawValue(value) {}

    // The ref after this one: up to 2^53 - 1, then 0 again.
    constexpr Ref successor() const noexcept { return rawValue < maximumWritten ? Ref(rawValue + 1) : Ref(0); }
    std::string description() const { return std::to_string(rawValue); }
    friend constexpr auto operator<=>(Ref, Ref) = default;
};

}  // namespace quoril::Phoenix

template <>
struct std::hash<quoril::Phoenix::Ref> {
    std::size_t operator()(quoril::Phoenix::Ref ref) const noexcept { return std::hash<std::uint64_t>()(ref.rawValue); }
};
