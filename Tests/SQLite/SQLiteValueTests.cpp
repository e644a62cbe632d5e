#include "SQLite/SQLiteError.hpp"
#include "SQLite/SQLiteValue.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace quoril::SQLite {
namespace {

const Row sampleRow{
    {"text", SQLiteValue::text("12")},
    {"integer", SQLiteValue::integer(3)},
    {"zero", SQLiteValue::integer(0)},
    {"real", SQLiteValue::real(2.5)},
    {"null", SQLiteValue::null()},
    {"blob", SQLiteValue::data({})},
    {"date", SQLiteValue::text("2024-03-05T14:07:09.123456Z")},
};

bool isMismatch(const std::function<void()>& read) {
    try {
        read();
    } catch (const SQLiteError& error) {
        return error == SQLiteError::mismatch;
    }
    return false;
}

TEST(SQLiteValueTests, ReadersAcceptOnlyTheirOwnCase) {
    EXPECT_EQ(value<std::string>(sampleRow, "text"), "12");
    EXPECT_EQ(value<std::int64_t>(sampleRow, "integer"), 3);
    EXPECT_TRUE(value<bool>(sampleRow, "integer"));
    EXPECT_FALSE(value<bool>(sampleRow, "zero"));
    EXPECT_EQ(value<double>(sampleRow, "real"), 2.5);
    EXPECT_EQ(value<Data>(sampleRow, "blob"), Data{});

    // No widening, no parsing, no null or missing column for a mandatory read.
    EXPECT_TRUE(isMismatch([] { value<double>(sampleRow, "integer"); }));
    EXPECT_TRUE(isMismatch([] { value<std::int64_t>(sampleRow, "text"); }));
    EXPECT_TRUE(isMismatch([] { value<std::string>(sampleRow, "null"); }));
    EXPECT_TRUE(isMismatch([] { value<std::string>(sampleRow, "missing"); }));
    EXPECT_TRUE(isMismatch([] { value<std::string>(Row{}, "text"); }));
    EXPECT_TRUE(isMismatch([] { value<Date>(sampleRow, "text"); }));

    EXPECT_EQ(optionalValue<double>(sampleRow, "integer"), std::nullopt);
    EXPECT_EQ(optionalValue<std::string>(sampleRow, "missing"), std::nullopt);
    EXPECT_EQ(value<std::optional<std::string>>(sampleRow, "null"), std::nullopt);
    EXPECT_EQ(value<std::optional<Date>>(sampleRow, "text"), std::nullopt);
    EXPECT_EQ(value<std::optional<std::int64_t>>(sampleRow, "integer"), 3);
}

TEST(SQLiteValueTests, DatesRoundTripThroughTheirText) {
    const auto date = value<Date>(sampleRow, "date");
    EXPECT_EQ(sqliteValue(date), SQLiteValue::text("2024-03-05T14:07:09.123456Z"));
    EXPECT_EQ(PreciseDateFormatter::date("2024-03-05T14:07:09Z"), std::nullopt);
    EXPECT_EQ(PreciseDateFormatter::date("2024-03-05T14:07:09.123456+01:00"), std::nullopt);
}

TEST(SQLiteValueTests, Encodings) {
    EXPECT_EQ(sqliteValue(true), SQLiteValue::integer(1));
    EXPECT_EQ(sqliteValue(std::optional<std::string>()), SQLiteValue::null());
    EXPECT_EQ(sqliteValue(Data{}), SQLiteValue::data({}));
    EXPECT_NE(sqliteValue(Data{}), SQLiteValue::null());
    EXPECT_EQ(sqliteValue(std::numeric_limits<std::int64_t>::min()),
              SQLiteValue::integer(std::numeric_limits<std::int64_t>::min()));
    EXPECT_EQ(sqliteValue(std::uint64_t{std::numeric_limits<std::int64_t>::max()}),
              SQLiteValue::integer(std::numeric_limits<std::int64_t>::max()));
    EXPECT_THROW(sqliteValue(std::numeric_limits<std::uint64_t>::max()), SQLiteError);
}

TEST(SQLiteValueTests, EqualityAndHashing) {
    const std::hash<SQLiteValue> hash;
    EXPECT_EQ(SQLiteValue::real(0.0), SQLiteValue::real(-0.0));
    EXPECT_EQ(hash(SQLiteValue::real(0.0)), hash(SQLiteValue::real(-0.0)));
    const auto nan = SQLiteValue::real(std::nan(""));
    EXPECT_NE(nan, nan);
    EXPECT_NE(SQLiteValue::integer(1), SQLiteValue::real(1.0));
    EXPECT_NE(SQLiteValue::text(""), SQLiteValue::data({}));
    EXPECT_EQ(SQLiteValue::text("a"), SQLiteValue::text("a"));
}

TEST(SQLiteErrorTests, PatternRuleAndPredicates) {
    struct Case {
        SQLiteError error;
        bool isBusy, isInterrupt, isDatabaseClosed;
    };
    const Case cases[] = {
        {SQLiteError(5), true, false, false},
        {SQLiteError::busySnapshot, false, false, false},
        {SQLiteError::abortRollback, false, true, false},
        {SQLiteError::misuse, false, false, true},
        {SQLiteError::interrupt, false, true, true},
        {SQLiteError::abort, false, true, true},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.error.rawValue());
        EXPECT_EQ(item.error.isBusy(), item.isBusy);
        EXPECT_EQ(item.error.isInterrupt(), item.isInterrupt);
        EXPECT_EQ(item.error.isDatabaseClosed(), item.isDatabaseClosed);
    }
    EXPECT_EQ(SQLiteError::busySnapshot.rawValue(), 517);
    EXPECT_TRUE(SQLiteError::busy.matches(SQLiteError::busySnapshot));
    EXPECT_TRUE(SQLiteError::constraint.matches(std::make_exception_ptr(SQLiteError::constraintUnique)));
    EXPECT_FALSE(SQLiteError::constraintForeignkey.matches(SQLiteError::constraint));
    EXPECT_TRUE(SQLiteError::constraintForeignkey.matches(SQLiteError(787)));
    EXPECT_FALSE(SQLiteError::constraint.matches(std::runtime_error("19")));
    EXPECT_FALSE(SQLiteError::constraint.matches(std::exception_ptr()));
    EXPECT_EQ(std::hash<SQLiteError>()(SQLiteError(2067)), std::hash<SQLiteError>()(SQLiteError::constraintUnique));
    EXPECT_EQ(SQLiteError::constraintUnique.description(), "constraint failed");
    EXPECT_FALSE(SQLiteError(123456).description().empty());
}

TEST(SQLiteValueTests, LiteralsDoubleEveryQuote) {
    EXPECT_EQ(sqlLiteral("plain"), "'plain'");
    EXPECT_EQ(sqlLiteral("it's'; DROP TABLE t; --"), "'it''s''; DROP TABLE t; --'");
    EXPECT_EQ(sqlLiteral(""), "''");
}

TEST(RowTests, ReadsLikeAMapByName) {
    const Row row{{"a", SQLiteValue::integer(1)}, {"b", SQLiteValue::text("x")}, {"a", SQLiteValue::integer(9)}};
    // Of a name given twice the first value is kept, as in a map built from the same list.
    EXPECT_EQ(row.size(), 2u);
    EXPECT_EQ(row.at("a"), SQLiteValue::integer(1));
    EXPECT_EQ(row.find("b")->second, SQLiteValue::text("x"));
    EXPECT_EQ(row.find("b")->first, "b");
    EXPECT_EQ(row.find("c"), row.end());
    EXPECT_EQ(row.count("a"), 1u);
    EXPECT_EQ(row.count("c"), 0u);
    EXPECT_TRUE(row.contains("b"));
    EXPECT_FALSE(row.contains(""));
    EXPECT_THROW(row.at("c"), std::out_of_range);
    const Row empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(empty.begin(), empty.end());
    EXPECT_EQ(empty.find("a"), empty.end());
    EXPECT_FALSE(empty.contains("a"));

    std::vector<std::string> names;
    for (const auto& [name, value] : row) names.push_back(name + "=" + (value.isNull() ? "null" : "set"));
    EXPECT_EQ(names, (std::vector<std::string>{"a=set", "b=set"}));
}

TEST(RowTests, EqualWhateverTheColumnOrder) {
    const Row row{{"a", SQLiteValue::integer(1)}, {"b", SQLiteValue::null()}};
    struct Case {
        Row other;
        bool equal;
    };
    const Case cases[] = {
        {Row{{"b", SQLiteValue::null()}, {"a", SQLiteValue::integer(1)}}, true},
        {Row{{"a", SQLiteValue::integer(1)}, {"b", SQLiteValue::null()}}, true},
        {Row{{"a", SQLiteValue::integer(1)}}, false},
        {Row{{"a", SQLiteValue::integer(1)}, {"c", SQLiteValue::null()}}, false},
        {Row{{"a", SQLiteValue::integer(2)}, {"b", SQLiteValue::null()}}, false},
        {Row{{"a", SQLiteValue::real(1)}, {"b", SQLiteValue::null()}}, false},
        {Row{}, false},
    };
    for (const auto& item : cases) {
        EXPECT_EQ(row == item.other, item.equal);
        EXPECT_EQ(item.other == row, item.equal);
    }
    EXPECT_EQ(Row{}, Row{});
}

TEST(RowTests, ChangesStayInTheirOwnRow) {
    const Row original{{"id", SQLiteValue::integer(1)}, {"rowid", SQLiteValue::integer(7)}};
    auto changed = original;
    changed["created_at"] = SQLiteValue::text("now");
    EXPECT_EQ(changed.erase("rowid"), 1u);
    EXPECT_EQ(changed.erase("rowid"), 0u);
    changed.at("id") = SQLiteValue::integer(2);
    EXPECT_FALSE(changed.emplace("id", SQLiteValue::integer(3)).second);
    EXPECT_TRUE(changed.insert_or_assign("n", SQLiteValue::integer(4)).second);
    EXPECT_EQ(changed, (Row{{"id", SQLiteValue::integer(2)},
                            {"created_at", SQLiteValue::text("now")},
                            {"n", SQLiteValue::integer(4)}}));
    EXPECT_TRUE(changed["missing"].isNull());
    EXPECT_EQ(changed.size(), 4u);
    // The copy it was made from shares nothing it can see.
    EXPECT_EQ(original, (Row{{"id", SQLiteValue::integer(1)}, {"rowid", SQLiteValue::integer(7)}}));
    EXPECT_FALSE(original.contains("created_at"));
}

}  // namespace
}  // namespace quoril::SQLite
