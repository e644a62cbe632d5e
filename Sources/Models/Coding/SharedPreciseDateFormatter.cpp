#include "Models/Coding/SharedPreciseDateFormatter.hpp"

namespace quoril::Models {

const PreciseISO8601DateFormatter& sharedPreciseDateFormatter() {
    static const PreciseISO8601DateFormatter formatter;
    return formatter;
}

}  // namespace quoril::Models
