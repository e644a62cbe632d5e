#include "Models/Spaces/SpaceKeyPair.hpp"

namespace quoril::Models {

ComparisonResult SpaceKeyPair::Comparator::compare(const SpaceKeyPair& first,
                                                   const SpaceKeyPair& second) const noexcept {
    if (first.generation == second.generation) return ComparisonResult::orderedSame;
    bool ascending = first.generation < second.generation;
    if (order == Order::reverse) ascending = !ascending;
    return ascending ? ComparisonResult::orderedAscending : ComparisonResult::orderedDescending;
}

}  // namespace quoril::Models
