#pragma once

#include "PreciseISO8601DateFormatter/PreciseISO8601DateFormatter.hpp"

namespace quoril::Models {

// The record model's one date formatter, made on first use and shared by every thread.
const PreciseISO8601DateFormatter& sharedPreciseDateFormatter();

}  // namespace quoril::Models
