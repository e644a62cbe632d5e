#include "SQLiteTestSupport.hpp"

#include <gtest/gtest.h>

namespace quoril::SQLite {
namespace {

TEST(CollationTests, BuiltInOrdersOfNames) {
    auto database = testing::openInMemory();
    database->execute("CREATE TABLE names(name TEXT);");
    for (const char* name : {"file10", "Zebra", "éclair", "file2", "apple", "File1", "eclair"}) {
        database->write("INSERT INTO names(name) VALUES (:name);", {{"name", SQLiteValue::text(name)}});
    }
    const auto ordered = [&](const std::string& collation) {
        std::vector<std::string> result;
        for (const auto& row : database->read("SELECT name FROM names ORDER BY name COLLATE " + collation + ";")) {
            result.push_back(value<std::string>(row, "name"));
        }
        return result;
    };
    using Names = std::vector<std::string>;
    EXPECT_EQ(ordered(SQLiteDatabase::unicodeCompare),
              (Names{"File1", "Zebra", "apple", "eclair", "file10", "file2", "éclair"}));
    EXPECT_EQ(ordered(SQLiteDatabase::caseInsensitiveCompare),
              (Names{"apple", "eclair", "File1", "file10", "file2", "Zebra", "éclair"}));
    EXPECT_EQ(ordered(SQLiteDatabase::localizedCompare),
              (Names{"apple", "eclair", "éclair", "File1", "file10", "file2", "Zebra"}));
    EXPECT_EQ(ordered(SQLiteDatabase::localizedCaseInsensitiveCompare),
              (Names{"apple", "eclair", "éclair", "File1", "file10", "file2", "Zebra"}));
    EXPECT_EQ(ordered(SQLiteDatabase::localizedStandardCompare),
              (Names{"apple", "eclair", "éclair", "File1", "file2", "file10", "Zebra"}));

    const auto equal = [&](const std::string& collation, const char* left, const char* right) {
        return database
                   ->read("SELECT :left = :right COLLATE " + collation + " AS same;",
                          {{"left", SQLiteValue::text(left)}, {"right", SQLiteValue::text(right)}})
                   .front()
                   .at("same") == SQLiteValue::integer(1);
    };
    EXPECT_TRUE(equal(SQLiteDatabase::localizedStandardCompare, "FILE", "file"));
    EXPECT_FALSE(equal(SQLiteDatabase::localizedStandardCompare, "eclair", "éclair"));
    EXPECT_TRUE(equal(SQLiteDatabase::caseInsensitiveCompare, "STRASSE", "strasse"));
    EXPECT_FALSE(equal(SQLiteDatabase::localizedCompare, "FILE", "file"));
}

TEST(CollationTests, CallersCollationsAreRegisteredOnEveryConnection) {
    CollationSequences collations{{"reversed", [](std::string_view left, std::string_view right) {
                                       return left < right   ? ComparisonResult::orderedDescending
                                              : left > right ? ComparisonResult::orderedAscending
                                                             : ComparisonResult::orderedSame;
                                   }}};
    auto database = SQLiteDatabase::open(":memory:", 5, collations);
    const auto rows = database->read(
        "SELECT group_concat(x, '') AS joined FROM (SELECT column1 AS x FROM (VALUES ('a'), ('c'), ('b')) "
        "ORDER BY x COLLATE reversed);");
    EXPECT_EQ(rows.front().at("joined"), SQLiteValue::text("cba"));
}

}  // namespace
}  // namespace quoril::SQLite
