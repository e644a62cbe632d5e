#include "Models/OutgoingActivities/OutgoingActivityKind.hpp"

#include <chrono>

namespace quoril::Models::OutgoingActivityKind {

Identifier newIdentifier() {
    return Identifier::random(16);
}

Date now() {
    return std::chrono::time_point_cast<Date::duration>(std::chrono::system_clock::now());
}

}  // namespace quoril::Models::OutgoingActivityKind
