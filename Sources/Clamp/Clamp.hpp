#pragma once

#include <concepts>

namespace quoril {

template <typename T>
concept Clampable = std::integral<T> || std::floating_point<T>;

// Brings a value into [lowerBound, upperBound] with exactly two comparisons: value >= lowerBound, then
// upperBound < result. A value equal to a bound stays itself (-0.0 with lower bound +0.0 stays -0.0), NaN
// gives the lower bound, and reversed bounds give the upper bound. The bounds are not compared with each other.
template <Clampable T>
constexpr T clamped(T value, T lowerBound, T upperBound) noexcept {
    T atLeastLower = value >= lowerBound ? value : lowerBound;
    return upperBound < atLeastLower ? upperBound : atLeastLower;
}

template <Clampable T>
constexpr void clamp(T& value, T lowerBound, T upperBound) noexcept {
    value = clamped(value, lowerBound, upperBound);
}

}  // namespace quoril
