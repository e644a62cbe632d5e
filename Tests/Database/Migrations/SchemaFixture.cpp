#include "Database/Migrations/SchemaFixture.hpp"

#include "SQLite/SQLiteValue.hpp"

namespace quoril::Database::schema {

namespace {

using SQLite::optionalValue;
using SQLite::Rows;

std::string text(const SQLite::Row& row, std::string_view column) {
    return optionalValue<std::string>(row, column).value_or("");
}

std::int64_t integer(const SQLite::Row& row, std::string_view column) {
    return optionalValue<std::int64_t>(row, column).value_or(0);
}

std::string quoted(const std::string& name) {
    return SQLite::sqlLiteral(name);
}

std::string objectSQL(SQLite::DatabaseProtocol& database, const std::string& type, const std::string& name) {
    auto rows = database.read("SELECT sql FROM sqlite_master WHERE type = " + quoted(type) +
                              " AND name = " + quoted(name) + ";");
    return rows.empty() ? std::string() : normalized(text(rows.front(), "sql"));
}

// The declared default as the fixture writes it: none for no default and for DEFAULT NULL alike.
std::optional<std::string> reportedDefault(const SQLite::Row& row) {
    auto value = optionalValue<std::string>(row, "dflt_value");
    if (!value || *value == "NULL") return std::nullopt;
    return value;
}

std::string describe(const std::optional<std::string>& value) {
    return value ? *value : "none";
}

void compareColumns(SQLite::DatabaseProtocol& database, const Table& expected,
                    const std::set<std::string>& allowAnywhere, std::vector<std::string>& out) {
    const auto rows = database.read("SELECT * FROM pragma_table_xinfo(" + quoted(expected.name) + ");");
    const auto sql = objectSQL(database, "table", expected.name);
    std::vector<ColumnSpec> wanted;
    for (const auto& column : expected.columns) wanted.push_back(parseColumn(column));

    std::vector<std::string> wantedOrder;
    std::vector<std::string> actualOrder;
    for (const auto& column : wanted) {
        if (!allowAnywhere.contains(column.name)) wantedOrder.push_back(column.name);
    }
    std::map<std::string, const SQLite::Row*> actual;
    for (const auto& row : rows) {
        const auto name = text(row, "name");
        actual[name] = &row;
        if (!allowAnywhere.contains(name)) actualOrder.push_back(name);
    }
    if (wantedOrder != actualOrder) {
        std::string line = expected.name + ": column order";
        for (const auto& name : actualOrder) line += " " + name;
        line += " (expected";
        for (const auto& name : wantedOrder) line += " " + name;
        out.push_back(line + ")");
    }
    for (const auto& column : wanted) {
        const auto where = expected.name + "." + column.name;
        const auto found = actual.find(column.name);
        if (found == actual.end()) {
            out.push_back(where + ": missing");
            continue;
        }
        const auto& row = *found->second;
        if (text(row, "type") != column.type) out.push_back(where + ": type " + text(row, "type"));
        if (integer(row, "pk") != column.primaryKey) {
            out.push_back(where + ": primary key position " + std::to_string(integer(row, "pk")) + " (expected " +
                          std::to_string(column.primaryKey) + ")");
        }
        if ((integer(row, "notnull") != 0) != column.notNull) {
            out.push_back(where + (column.notNull ? ": NOT NULL missing" : ": NOT NULL unexpected"));
        }
        if (!allowAnywhere.contains(column.name) && reportedDefault(row) != column.defaultValue) {
            out.push_back(where + ": default " + describe(reportedDefault(row)) + " (expected " +
                          describe(column.defaultValue) + ")");
        }
        if (!column.check.empty() && sql.find(normalized(column.check)) == std::string::npos) {
            out.push_back(where + ": constraint " + column.check + " missing");
        }
    }
    for (const auto& [name, row] : actual) {
        const bool named =
            std::any_of(wanted.begin(), wanted.end(), [&](const ColumnSpec& column) { return column.name == name; });
        if (!named) out.push_back(expected.name + "." + name + ": unexpected column");
    }
}

void compareForeignKeys(SQLite::DatabaseProtocol& database, const Table& expected, std::vector<std::string>& out) {
    std::multiset<std::string> actual;
    for (const auto& row : database.read("SELECT * FROM pragma_foreign_key_list(" + quoted(expected.name) + ");")) {
        std::string line = text(row, "from") + " -> " + text(row, "table") + "." + text(row, "to") + " ON DELETE " +
                           text(row, "on_delete");
        if (text(row, "on_update") != "NO ACTION") line += " ON UPDATE " + text(row, "on_update");
        actual.insert(line);
    }
    const std::multiset<std::string> wanted(expected.foreignKeys.begin(), expected.foreignKeys.end());
    for (const auto& key : wanted) {
        if (!actual.contains(key)) out.push_back(expected.name + ": foreign key missing: " + key);
    }
    for (const auto& key : actual) {
        if (!wanted.contains(key)) out.push_back(expected.name + ": unexpected foreign key: " + key);
    }
}

void compareIndexes(SQLite::DatabaseProtocol& database, const Table& expected, std::vector<std::string>& out) {
    std::map<std::string, SQLite::Row> actual;
    for (auto& row : database.read("SELECT * FROM pragma_index_list(" + quoted(expected.name) + ");")) {
        // The primary key's and UNIQUE constraints' own indexes are the columns' business.
        if (text(row, "origin") == "c") actual.emplace(text(row, "name"), std::move(row));
    }
    for (const auto& index : expected.indexes) {
        const auto where = expected.name + ": index " + index.name;
        const auto found = actual.find(index.name);
        if (found == actual.end()) {
            out.push_back(where + " missing");
            continue;
        }
        if ((integer(found->second, "unique") != 0) != index.unique) {
            out.push_back(where + (index.unique ? " is not UNIQUE" : " is UNIQUE"));
        }
        const auto sql = objectSQL(database, "index", index.name);
        std::vector<std::string> keys;
        for (const auto& row : database.read("SELECT * FROM pragma_index_xinfo(" + quoted(index.name) +
                                             ") WHERE key = 1 ORDER BY seqno;")) {
            auto key = integer(row, "cid") == -2 ? std::string("<expression>") : text(row, "name");
            if (integer(row, "desc") != 0) key += " DESC";
            keys.push_back(key);
        }
        std::vector<std::string> wantedKeys;
        for (const auto& key : index.keys) {
            if (key.front() != '<') {
                wantedKeys.push_back(key);
                continue;
            }
            const auto rest = key.find('>');
            const auto expression = key.substr(1, rest - 1);
            wantedKeys.push_back("<expression>" + key.substr(rest + 1));
            if (sql.find(normalized(expression)) == std::string::npos) {
                out.push_back(where + ": expression " + expression + " missing");
            }
        }
        if (keys != wantedKeys) {
            std::string line = where + ": keys";
            for (const auto& key : keys) line += " [" + key + "]";
            out.push_back(line);
        }
        const bool partial = integer(found->second, "partial") != 0;
        if (partial != !index.where.empty()) {
            out.push_back(where + (partial ? " is partial" : " is not partial"));
        } else if (partial) {
            const auto at = sql.rfind(" WHERE ");
            auto condition = at == std::string::npos ? std::string() : sql.substr(at + 7);
            while (!condition.empty() && (condition.back() == ';' || condition.back() == ' ')) condition.pop_back();
            if (condition != normalized(index.where)) out.push_back(where + ": condition " + condition);
        }
        actual.erase(found);
    }
    for (const auto& [name, row] : actual) out.push_back(expected.name + ": unexpected index " + name);
}

}  // namespace

std::vector<std::string> differences(SQLite::DatabaseProtocol& database, const Table& expected,
                                     const std::set<std::string>& allowAnywhere) {
    std::vector<std::string> out;
    if (objectSQL(database, "table", expected.name).empty()) return {expected.name + ": table missing"};
    compareColumns(database, expected, allowAnywhere, out);
    compareForeignKeys(database, expected, out);
    compareIndexes(database, expected, out);
    return out;
}

std::vector<std::string> triggerDifferences(SQLite::DatabaseProtocol& database) {
    std::vector<std::string> out;
    for (const auto& trigger : triggers()) {
        auto rows = database.read("SELECT tbl_name, sql FROM sqlite_master WHERE type = 'trigger' AND name = " +
                                  quoted(trigger.name) + ";");
        if (rows.empty()) {
            out.push_back("trigger " + trigger.name + " missing");
            continue;
        }
        if (text(rows.front(), "tbl_name") != trigger.table) {
            out.push_back("trigger " + trigger.name + " on " + text(rows.front(), "tbl_name"));
        }
        if (normalized(text(rows.front(), "sql")).find(normalized(trigger.body)) == std::string::npos) {
            out.push_back("trigger " + trigger.name + " does not run " + trigger.body);
        }
    }
    return out;
}

std::vector<std::string> unexpectedObjects(SQLite::DatabaseProtocol& database) {
    std::set<std::string> known;
    for (const auto& table : tables()) {
        known.insert("table " + table.name);
        for (const auto& index : table.indexes) known.insert("index " + index.name);
    }
    for (const auto& trigger : triggers()) known.insert("trigger " + trigger.name);
    std::vector<std::string> out;
    for (const auto& row : database.read("SELECT type, name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%';")) {
        const auto object = text(row, "type") + " " + text(row, "name");
        if (!known.contains(object)) out.push_back("unexpected " + object);
    }
    return out;
}

}  // namespace quoril::Database::schema
