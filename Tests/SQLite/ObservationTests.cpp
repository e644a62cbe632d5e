#include "SQLiteTestSupport.hpp"

#include "Platform/Reactive/Sink.hpp"

#include <gtest/gtest.h>

#include <map>

namespace quoril::SQLite {
namespace {

using testing::Inbox;
using testing::openInMemory;

const char* const schema = R"(
CREATE TABLE parents(id INTEGER PRIMARY KEY, name TEXT);
CREATE TABLE children(id INTEGER PRIMARY KEY, parent_id INTEGER NOT NULL REFERENCES parents(id) ON DELETE CASCADE);
CREATE TABLE items(id INTEGER PRIMARY KEY);
CREATE TABLE audit(id INTEGER PRIMARY KEY AUTOINCREMENT, note TEXT);
CREATE TABLE unrelated(id INTEGER PRIMARY KEY);
CREATE TRIGGER items_audit AFTER INSERT ON items BEGIN INSERT INTO audit(note) VALUES ('item'); END;
INSERT INTO parents(id, name) VALUES (1, 'one'), (2, 'two');
INSERT INTO children(id, parent_id) VALUES (10, 1);
INSERT INTO items(id) VALUES (100);
)";

// Which query each commit wakes, through the observation registry itself: no waiting involved.
TEST(ObservationTests, CommitsWakeExactlyTheQueriesWhoseTablesChanged) {
    const std::map<std::string, std::string> queries{
        {"parents", "SELECT name FROM parents ORDER BY id;"},
        {"children", "SELECT count(*) AS n FROM children;"},
        {"items", "SELECT * FROM items;"},
        {"audit", "SELECT note FROM audit;"},
        {"joined", "SELECT p.name FROM parents AS p JOIN children AS c ON c.parent_id = p.id;"},
    };
    struct Case {
        const char* name;
        std::function<void(SQLiteDatabase&)> change;
        std::set<std::string> woken;
    };
    const auto raw = [](const char* sql) { return [sql](SQLiteDatabase& db) { db.write(sql); }; };
    const Case cases[] = {
        {"insert", raw("INSERT INTO parents(id, name) VALUES (3, 'three');"), {"parents", "joined"}},
        {"update", raw("UPDATE parents SET name = 'uno' WHERE id = 1;"), {"parents", "joined"}},
        {"update of no row", raw("UPDATE parents SET name = 'x' WHERE id = 99;"), {}},
        {"delete all", raw("DELETE FROM items;"), {"items"}},
        {"trigger", raw("INSERT INTO items(id) VALUES (101);"), {"items", "audit"}},
        {"cascade", raw("DELETE FROM parents WHERE id = 1;"), {"parents", "children", "joined"}},
        {"unrelated", raw("INSERT INTO unrelated(id) VALUES (1);"), {}},
        {"raw statements",
         [](SQLiteDatabase& db) { db.execute("DELETE FROM children; DELETE FROM audit;"); },
         {"children", "joined", "audit"}},
        {"rollback",
         [](SQLiteDatabase& db) {
             try {
                 db.inTransaction([](DatabaseProtocol& tx) {
                     tx.write("INSERT INTO parents(id) VALUES (5);");
                     throw std::runtime_error("undo");
                 });
             } catch (const std::runtime_error&) {
             }
         },
         {}},
        {"savepoint rollback",
         [](SQLiteDatabase& db) {
             db.inTransaction([](DatabaseProtocol& tx) {
                 tx.write("INSERT INTO items(id) VALUES (102);");
                 try {
                     tx.inTransaction([](DatabaseProtocol& nested) {
                         nested.write("INSERT INTO parents(id) VALUES (6);");
                         throw std::runtime_error("undo");
                     });
                 } catch (const std::runtime_error&) {
                 }
             });
         },
         {"items", "audit"}},
        {"released savepoint",
         [](SQLiteDatabase& db) {
             db.inTransaction([](DatabaseProtocol& tx) {
                 tx.inTransaction([](DatabaseProtocol& nested) { nested.write("DELETE FROM children;"); });
             });
         },
         {"children", "joined"}},
        {"schema change", [](SQLiteDatabase& db) { db.execute("DROP TABLE audit;"); }, {"audit"}},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        auto database = openInMemory();
        database->execute(schema);
        std::set<std::string> woken;
        for (const auto& [name, sql] : queries) {
            database->observe(database->region(sql), [&woken, name = name] { woken.insert(name); });
        }
        item.change(*database);
        EXPECT_EQ(woken, item.woken);
    }
}

class QueryPublisherTests : public ::testing::Test {
protected:
    void SetUp() override {
        database = openInMemory();
        database->execute(schema);
    }
    std::shared_ptr<SQLiteDatabase> database;
};

std::vector<std::string> names(const Rows& rows) {
    std::vector<std::string> result;
    for (const auto& row : rows) result.push_back(value<std::string>(row, "name"));
    return result;
}

TEST_F(QueryPublisherTests, DeliversCurrentRowsAtOnceAndReRunsAfterRelevantCommits) {
    auto publisher = database->publisher("SELECT name FROM parents ORDER BY id;");
    Inbox<std::vector<std::string>> received;
    auto subscription =
        publisher | sink([](const Completion<std::exception_ptr>&) {}, [&](Rows rows) { received.put(names(rows)); });
    ASSERT_EQ(received.values().size(), 1u);  // delivered inside subscribe, no change needed
    EXPECT_EQ(received.values()[0], (std::vector<std::string>{"one", "two"}));

    database->write("INSERT INTO unrelated(id) VALUES (1);");  // not read by the query: no re-run
    database->write("INSERT INTO parents(id, name) VALUES (3, 'three');");
    database->write("UPDATE parents SET name = 'tres' WHERE id = 3;");
    ASSERT_TRUE(received.waitForCount(3));
    database->touch();
    ASSERT_TRUE(received.waitForCount(4));
    testing::drain(database->publisherQueue());
    const auto values = received.values();
    ASSERT_EQ(values.size(), 4u);
    // Each commit re-runs the query once; a re-run fetched after both commits shows both.
    ASSERT_EQ(values[1].size(), 3u);
    EXPECT_TRUE(values[1][2] == "three" || values[1][2] == "tres");
    EXPECT_EQ(values[2], (std::vector<std::string>{"one", "two", "tres"}));
    EXPECT_EQ(values[3], (std::vector<std::string>{"one", "two", "tres"}));
}

TEST_F(QueryPublisherTests, ASubscriptionKeepsThePublisherAliveUntilCancelled) {
    Inbox<std::size_t> received;
    AnyCancellable subscription;
    {
        auto publisher = database->publisher("SELECT name FROM parents;");
        subscription = publisher | sink([](const Completion<std::exception_ptr>&) {},
                                        [&](Rows rows) { received.put(rows.size()); });
    }
    database->write("INSERT INTO parents(id, name) VALUES (3, 'three');");
    ASSERT_TRUE(received.waitForCount(2));
    EXPECT_EQ(received.values().back(), 3u);

    subscription.cancel();
    database->write("INSERT INTO parents(id, name) VALUES (4, 'four');");
    database->touch();
    testing::drain(database->publisherQueue());
    EXPECT_EQ(received.values().size(), 2u);
}

TEST_F(QueryPublisherTests, AFailingQueryFailsThePublisherForEverySubscriber) {
    auto publisher = database->publisher("SELECT * FROM missing;");
    for (int subscriber = 0; subscriber < 2; ++subscriber) {
        std::exception_ptr failure;
        auto subscription = publisher | sink(
                                            [&](const Completion<std::exception_ptr>& completion) {
                                                if (completion.error) failure = *completion.error;
                                            },
                                            [](Rows) { ADD_FAILURE() << "no rows expected"; });
        EXPECT_TRUE(SQLiteError::error.matches(failure));
    }
}

struct Item {
    std::int64_t id;
    static Item fromRow(const Row& row) { return {value<std::int64_t>(row, "id")}; }
};

TEST_F(QueryPublisherTests, TypedPublishersAndOneShotPublishers) {
    Inbox<std::size_t> typed;
    auto subscription =
        database->publisher<Item>("SELECT id FROM items;") |
        sink([](const Completion<std::exception_ptr>&) {}, [&](std::vector<Item> items) { typed.put(items.size()); });
    EXPECT_EQ(typed.values(), std::vector<std::size_t>{1});

    // One-shot publishers do nothing until subscribed, then deliver once and finish.
    auto write = database->writePublisher("INSERT INTO items(id) VALUES (:id);", {{"id", SQLiteValue::integer(7)}});
    EXPECT_EQ(database->read("SELECT * FROM items WHERE id = 7;").size(), 0u);
    Inbox<bool> finished;
    auto writing =
        write | sink([&](const Completion<std::exception_ptr>& completion) { finished.put(completion.isFinished()); },
                     [](Event) {});
    ASSERT_TRUE(finished.waitForCount(1));
    EXPECT_TRUE(finished.values()[0]);
    ASSERT_TRUE(typed.waitForCount(2));

    Inbox<std::int64_t> sum;
    auto transaction = database->inTransactionPublisher([](DatabaseProtocol& db) {
        return value<std::int64_t>(db.read("SELECT sum(id) AS total FROM items;").front(), "total");
    }) | sink([](const Completion<std::exception_ptr>&) {}, [&](std::int64_t total) { sum.put(total); });
    ASSERT_TRUE(sum.waitForCount(1));
    EXPECT_EQ(sum.values()[0], 107);

    Inbox<bool> failed;
    auto reading = database->readPublisher<Item>("SELECT 'x' AS id;") |
                   sink(
                       [&](const Completion<std::exception_ptr>& completion) {
                           failed.put(SQLiteError::mismatch.matches(completion.error.value_or(nullptr)));
                       },
                       [](std::vector<Item>) {});
    ASSERT_TRUE(failed.waitForCount(1));
    EXPECT_TRUE(failed.values()[0]);
}

}  // namespace
}  // namespace quoril::SQLite
