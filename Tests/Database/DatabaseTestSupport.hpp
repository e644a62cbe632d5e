#pragma once

#include "Database/Database.hpp"
#include "Database/KeyMaterial.hpp"
#include "LocalEnvironment/SecureStore.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

namespace quoril::Database::testing {

inline Identifier id(std::string_view text) {
    return Identifier::fromBase64URLEncoded(text);
}

inline Date date(std::int64_t microseconds) {
    return Date(std::chrono::microseconds(microseconds));
}

// A fresh in-memory database, with this process's storage key loaded from an in-memory secure store.
class DatabaseFixture : public ::testing::Test {
protected:
    DatabaseFixture() { KeyMaterial::loadStorageKey(*database, directory.path(), store); }
    ~DatabaseFixture() override { KeyMaterial::unloadStorageKey(); }

    SQLite::Rows raw(const std::string& sql) { return database->read(sql); }

    quoril::testing::TemporaryDirectory directory;
    LocalEnvironment::SecureStore store = LocalEnvironment::SecureStore::inMemory();
    std::shared_ptr<Database> database = Database::make(SQLite::SQLiteDatabase::open(":memory:", 5, {}));
};

// Whether the body throws an error of type E (and, when given, of the case).
template <typename E, typename Body>
bool throwsError(Body&& body) {
    try {
        body();
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
    return false;
}

}  // namespace quoril::Database::testing
