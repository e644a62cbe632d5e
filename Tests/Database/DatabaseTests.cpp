#include "Database/Database.hpp"
#include "Database/RowHelpers.hpp"

#include "JSON/JSON.hpp"
#include "Platform/Reactive/Just.hpp"
#include "Platform/Reactive/Sink.hpp"
#include "SQLite/SQLiteError.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

namespace quoril::Database {
namespace {

using SQLite::Row;
using SQLite::SQLiteError;
using SQLite::SQLiteValue;

Row rowWith(const char* column, SQLiteValue value) {
    return Row{{column, std::move(value)}};
}

template <typename Body>
bool throwsMismatch(Body&& body) {
    try {
        body();
    } catch (const SQLiteError& error) {
        return error == SQLiteError::mismatch;
    }
    return false;
}

TEST(DatabaseTests, TableNamesAreExactRawValues) {
    EXPECT_EQ(Database::table("timeline_links"), Database::Table::timelineLinks);
    EXPECT_EQ(Database::table("Spaces"), std::nullopt);
    EXPECT_EQ(Database::table(""), std::nullopt);
    for (int index = 0; index <= static_cast<int>(Database::Table::uploads); ++index) {
        const auto table = static_cast<Database::Table>(index);
        EXPECT_EQ(Database::table(Database::rawValue(table)), table);
    }
    EXPECT_EQ(Database::rawValue(Database::Table::attachmentsNeedingProcessing), "attachments_needing_processing");
    EXPECT_EQ(Database::localizedStandardCollation(), SQLite::SQLiteDatabase::localizedStandardCompare);
}

TEST(DatabaseTests, ForwardsTheSQLSurfaceToItsConnection) {
    auto sqlite = SQLite::SQLiteDatabase::open(":memory:", 5, {});
    sqlite->setEnforcesForeignKeyConstraints(false);
    auto database = Database::make(sqlite);
    EXPECT_TRUE(database->sqlite()->enforcesForeignKeyConstraints());
    DatabaseProtocol& handle = *database;
    handle.execute("CREATE TABLE spaces(id TEXT PRIMARY KEY, name TEXT);");
    const auto id = Identifier::random(16);
    handle.inTransaction([&](DatabaseProtocol& db) {
        db.write("INSERT INTO spaces(id, name) VALUES (:id, :name);",
                 {{"id", SQLite::sqliteValue(id)}, {"name", SQLiteValue::text("b")}});
    });
    EXPECT_EQ(
        mapIDs(handle.read("SELECT id FROM spaces ORDER BY name COLLATE " + Database::localizedStandardCollation()),
               "id"),
        std::vector<Identifier>{id});

    quoril::testing::TemporaryDirectory directory;
    const auto copy = (directory.path() / "copy.db").string();
    database->copy(copy);
    EXPECT_EQ(SQLite::SQLiteDatabase::open(copy, 1, {})->read("SELECT * FROM spaces;").size(), 1u);
    database->close();
}

TEST(RowHelperTests, IdentifiersOutOfResultSets) {
    const auto id = Identifier::random(16);
    EXPECT_TRUE(mapIDs({}, "id").empty());
    EXPECT_TRUE(throwsMismatch([] { mapIDs({rowWith("id", SQLiteValue::null())}, "id"); }));
    try {
        mapIDs({rowWith("id", SQLiteValue::text("not base64!"))}, "id");
        ADD_FAILURE() << "expected an identifier error";
    } catch (const Identifier::Error& error) {
        EXPECT_EQ(error.errorCase(), Identifier::Error::Case::invalidBase64URLEncodedString);
        EXPECT_EQ(error.text(), "not base64!");
    }

    const SQLite::Rows rows{rowWith("id", SQLiteValue::integer(1)), rowWith("id", SQLite::sqliteValue(id)), Row{}};
    EXPECT_EQ(compactMapIDs(rows, "id"), std::vector<Identifier>{id});

    std::vector<std::vector<Identifier>> emitted;
    auto subscription = compactMapIDs(AnyPublisher<SQLite::Rows>(Just<SQLite::Rows>(rows)), "id") |
                        sink([](const Completion<std::exception_ptr>&) {},
                             [&](std::vector<Identifier> ids) { emitted.push_back(std::move(ids)); });
    EXPECT_EQ(emitted, std::vector<std::vector<Identifier>>{{id}});
    emitted.clear();
    auto none = compactMapIDs(AnyPublisher<SQLite::Rows>(Just<SQLite::Rows>({Row{}})), "id") |
                sink([](const Completion<std::exception_ptr>&) {},
                     [&](std::vector<Identifier> ids) { emitted.push_back(std::move(ids)); });
    EXPECT_TRUE(emitted.empty());

    std::exception_ptr failure;
    auto failing = tryMapIDs(AnyPublisher<SQLite::Rows>(Just<SQLite::Rows>(rows)), "id") |
                   sink(
                       [&](const Completion<std::exception_ptr>& completion) {
                           if (completion.error) failure = *completion.error;
                       },
                       [](std::vector<Identifier>) { ADD_FAILURE(); });
    EXPECT_TRUE(SQLiteError::mismatch.matches(failure));
}

TEST(RowHelperTests, TypedColumnReaders) {
    using UTType = UTTypeExtensions::UTType;
    EXPECT_EQ(SQLite::optionalValue<UTType>(Row{}, "type"), std::nullopt);
    EXPECT_EQ(SQLite::optionalValue<UTType>(rowWith("type", SQLiteValue::text("public.png")), "type"), UTType::png());
    EXPECT_EQ(SQLite::optionalValue<Identifier>(rowWith("id", SQLiteValue::text("a'b")), "id"), std::nullopt);

    using Blobs = std::vector<Data>;
    EXPECT_EQ(SQLite::value<Blobs>(rowWith("keys", SQLiteValue::text("[]")), "keys"), Blobs{});
    EXPECT_EQ(SQLite::value<Blobs>(rowWith("keys", SQLiteValue::text(R"(["AAE","_w"])")), "keys"),
              (Blobs{{0, 1}, {0xFF}}));
    for (const char* text : {"[1,2]", R"({"a":"AAE"})", R"(["not base64!"])"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(throwsMismatch([&] { SQLite::value<Blobs>(rowWith("keys", SQLiteValue::text(text)), "keys"); }));
        EXPECT_EQ(SQLite::optionalValue<Blobs>(rowWith("keys", SQLiteValue::text(text)), "keys"), std::nullopt);
    }
    EXPECT_THROW(SQLite::value<Blobs>(rowWith("keys", SQLiteValue::text("not json")), "keys"), JSON::Error);
    EXPECT_EQ(SQLite::optionalValue<Blobs>(rowWith("keys", SQLiteValue::text("not json")), "keys"), std::nullopt);
    EXPECT_TRUE(throwsMismatch([] { SQLite::value<Blobs>(Row{}, "keys"); }));
}

TEST(RowHelperTests, ComparatorAndDays) {
    const auto a = Identifier::fromBase64URLEncoded("AAAA");
    const auto b = Identifier::fromBase64URLEncoded("AAAB");
    const IdentifierSortComparator forward;
    const IdentifierSortComparator reverse{IdentifierSortComparator::Order::reverse};
    EXPECT_EQ(forward.compare(a, b), ComparisonResult::orderedAscending);
    EXPECT_EQ(reverse.compare(a, b), ComparisonResult::orderedDescending);
    EXPECT_EQ(reverse.compare(a, a), ComparisonResult::orderedSame);
    EXPECT_NE(forward, reverse);

    // 2024-03-01T00:30:00+01:00 is still 29 February in UTC.
    const auto date = *SQLite::PreciseDateFormatter::date("2024-02-29T23:30:00.000000Z");
    EXPECT_EQ(databaseDayComponents(date), (DayComponents{2024, 2, 29}));
    EXPECT_EQ(databaseDayComponents(Date{}), (DayComponents{1970, 1, 1}));
    EXPECT_EQ(databaseDayComponents(Date{} - std::chrono::nanoseconds(1)), (DayComponents{1969, 12, 31}));
}

}  // namespace
}  // namespace quoril::Database
