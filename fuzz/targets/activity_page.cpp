// A page of activity log entries: only the page's own errors (a structural error, or an identifier text that
// is not base64url); an accepted page keeps every entry, sorted by offset, each unknown entry giving back
// the object it arrived as; and the page encodes and decodes back equal.
#include "FuzzSupport.hpp"
#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/Coding/ModelErrors.hpp"
#include "Models/IncomingActivities/Activity.hpp"

#include <algorithm>
#include <variant>

using namespace quoril;
using namespace quoril::Models;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    JSON page;
    try {
        page = JSON::decode(fuzz::text(data, size));
    } catch (const JSON::Error&) {
        return 0;
    }
    std::vector<Activity> activities;
    try {
        activities = Activity::decode(page);
    } catch (const RemoteCodingError&) {
        return 0;
    } catch (const Identifier::Error&) {
        return 0;
    }
    const JSON::Array* entries = page.arrayValue();
    FUZZ_REQUIRE(entries != nullptr);
    FUZZ_REQUIRE(activities.size() == entries->size());
    for (std::size_t index = 1; index < activities.size(); ++index)
        FUZZ_REQUIRE(activities[index - 1].offset() <= activities[index].offset());
    for (const Activity& activity : activities) {
        if (!std::holds_alternative<UnknownActivity>(activity.value())) continue;
        JSON kept = activity.json();
        FUZZ_REQUIRE(std::find(entries->begin(), entries->end(), kept) != entries->end());
    }
    JSON encoded = Activity::encode(activities);
    std::vector<Activity> again = Activity::decode(encoded);
    FUZZ_REQUIRE(again == activities);
    return 0;
}
