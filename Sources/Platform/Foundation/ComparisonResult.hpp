#pragma once

namespace quoril {

// The order of two values, as comparison functions report it.
enum class ComparisonResult { orderedAscending = -1, orderedSame = 0, orderedDescending = 1 };

}  // namespace quoril
