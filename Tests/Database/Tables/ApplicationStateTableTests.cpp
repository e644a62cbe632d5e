#include "Database/Tables/ApplicationStateTable.hpp"
#include "Database/DatabaseTestSupport.hpp"
#include "SQLite/SQLiteError.hpp"

namespace quoril::Database::testing {
namespace {

using Table = ApplicationStateTable;

class ApplicationStateTableTest : public DatabaseFixture {
protected:
    ApplicationStateTableTest() { Table::createTableAndIndexes(*database); }
};

TEST_F(ApplicationStateTableTest, TheTwoColumnsOfTheOneRowChangeApart) {
    EXPECT_EQ(Table::getMac(*database), std::nullopt);
    Table::deleteMac(*database);
    EXPECT_EQ(Table::get(*database), std::nullopt) << "deleting a column creates no row";

    Table::upsertMac(R"( { "window" : [1, 2] } )", *database);
    Table::upsertiOS(R"({"scene":"a"})", *database);
    EXPECT_EQ(Table::get(*database), (ApplicationState{R"({"window":[1,2]})", R"({"scene":"a"})"}));
    EXPECT_EQ(Table::getAll(*database).size(), 1u);

    // Text that is not JSON fails and keeps the stored value.
    EXPECT_THROW(Table::upsertiOS("{not json", *database), SQLite::SQLiteError);
    EXPECT_EQ(Table::getiOS(*database), R"({"scene":"a"})");

    Table::deleteMac(*database);
    EXPECT_EQ(Table::get(*database), (ApplicationState{std::nullopt, R"({"scene":"a"})"}));
    Table::upsertMac(std::nullopt, *database);
    EXPECT_EQ(Table::getMac(*database), std::nullopt);

    // The observed statements read the same row; creating the table again keeps it.
    Table::createTableAndIndexes(*database);
    EXPECT_EQ(SQLite::optionalValue<std::string>(raw(Table::getiOSSQL()).front(), "ios"), R"({"scene":"a"})");
    EXPECT_EQ(raw(Table::getMacSQL()).size(), 1u);

    EXPECT_THROW(Table::insert({"{}", "{}"}, *database), SQLite::SQLiteError);
    Table::deleteiOS(*database);
    EXPECT_EQ(Table::get(*database), ApplicationState{});
    Table::deleteRow(*database);
    EXPECT_EQ(Table::get(*database), std::nullopt);
    EXPECT_EQ(Table::getiOS(*database), std::nullopt);

    Table::insert({" [ ] ", std::nullopt}, *database);
    EXPECT_EQ(Table::get(*database), (ApplicationState{"[]", std::nullopt}));
    EXPECT_EQ(Table::getForID(ApplicationState::id(), *database), (ApplicationState{"[]", std::nullopt}));
}

TEST(ApplicationStateRows, ValuesThatAreNotTextReadAsNone) {
    const SQLite::Row row{{"mac", SQLite::SQLiteValue::integer(5)}, {"ios", SQLite::SQLiteValue::data(Data{0})}};
    EXPECT_EQ(Table::fromRow(row), ApplicationState{});
    EXPECT_EQ(Table::fromRow({}), ApplicationState{});
}

}  // namespace
}  // namespace quoril::Database::testing
