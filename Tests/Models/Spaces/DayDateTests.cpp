#include "Models/ModelTestSupport.hpp"
#include "Models/Spaces/DayDate.hpp"
#include "Models/Spaces/DaySpace.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace quoril::Models {
namespace {

using namespace Testing;

std::optional<DayDate::InitializationError> parseFailure(const std::string& text) {
    return thrownError<DayDate::InitializationError>([&] { DayDate::fromString(text); });
}

TEST(DayDate, ReadsTheIntegerPartsBetweenHyphens) {
    const struct {
        const char* text;
        DayDate day;
    } readable[] = {
        {"2024-03-07", {2024, 3, 7}},     {"2024-3-7", {2024, 3, 7}},
        {"+2024-03-07", {2024, 3, 7}},    {"-2024-03-07", {2024, 3, 7}},
        {"2024--03-07", {2024, 3, 7}},    {"2024-03-07-", {2024, 3, 7}},
        {"day-2024-03-07", {2024, 3, 7}}, {"2024-13-45", {2024, 13, 45}},
        {"2024-+03-+7", {2024, 3, 7}},    {"9223372036854775807-1-1", {INT64_MAX, 1, 1}},
    };
    for (const auto& [text, day] : readable) EXPECT_EQ(DayDate::fromString(text), day) << text;

    for (const char* text : {"2024-03", "2024-03-07-01", "2024/03/07", "", " 2024-03-07", "2024-03-07 ", "++2024-03-07",
                             "2024-0x3-07", "99999999999999999999-03-07", "2024-03-+"}) {
        auto error = parseFailure(text);
        ASSERT_TRUE(error) << text;
        EXPECT_EQ(error->errorCase(), DayDate::InitializationError::Case::invalidFormat);
        EXPECT_EQ(error->text(), text);
    }
}

TEST(DayDate, WritesAtLeastFourTwoAndTwoDigits) {
    EXPECT_EQ(DayDate::fromString("2024-3-7").stringValue(), "2024-03-07");
    EXPECT_EQ((DayDate{5, 1, 2}).stringValue(), "0005-01-02");
    EXPECT_EQ((DayDate{12345, 10, 31}).stringValue(), "12345-10-31");
    EXPECT_EQ((DayDate{INT64_MAX, INT64_MAX, INT64_MAX}).stringValue(),
              "9223372036854775807-9223372036854775807-9223372036854775807");
    EXPECT_EQ((DayDate{-5, 1, 2}).stringValue(), "-005-01-02");
}

TEST(DayDate, OrdersHashesAndCodesAsOneString) {
    EXPECT_LT((DayDate{2023, 12, 31}), (DayDate{2024, 1, 1}));
    EXPECT_LT((DayDate{2024, 2, 29}), (DayDate{2024, 3, 1}));
    EXPECT_EQ(std::hash<DayDate>()(DayDate{2024, 3, 7}), std::hash<DayDate>()(DayDate::fromString("2024-3-7")));

    DayDate day{2024, 3, 7};
    EXPECT_EQ(day.toJSON(), JSON("2024-03-07"));
    EXPECT_EQ(DayDate::fromJSON(day.toJSON()), day);
    auto error = thrownError<DayDate::InitializationError>([] { DayDate::fromJSON("garbage"); });
    EXPECT_TRUE(error && error->text() == "garbage");
    EXPECT_TRUE(isDecodingError(thrownError<DecodingError>([] { DayDate::fromJSON(20240307); }),
                                DecodingError::Case::typeMismatch));
}

TEST(DaySpace, IdentityIsDayAndSpaceButTheFlagCounts) {
    Identifier space = Identifier::fromBase64URLEncoded("c3BhY2U");
    DaySpace account(DayDate{2024, 3, 7}, space, true);
    DaySpace other(DayDate{2024, 3, 7}, space, false);
    EXPECT_EQ(account.id, other.id);
    EXPECT_NE(account, other);
    EXPECT_EQ(std::unordered_set<DaySpace::ID>({account.id, other.id}).size(), 1u);
    EXPECT_EQ(account.description(), "day:2024-03-07, space:c3BhY2U, isAccountSpace:true");
    EXPECT_EQ(other.description(), "day:2024-03-07, space:c3BhY2U, isAccountSpace:false");
}

}  // namespace
}  // namespace quoril::Models
