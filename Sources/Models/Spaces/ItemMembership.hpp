#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/Spaces/DayDate.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/Spaces/ItemReaction.hpp"
#include "Platform/Error/Error.hpp"
#include "Platform/Foundation/Date.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace quoril::Models {

// An item's belonging to one space: the days of the space's timeline it stands on, the reactions to it in
// that space, and a snapshot of the metadata as the server last sent it.
struct ItemMembership {
    // The per-space metadata: one JSON object with typed views of "version", "dates" and
    // "encrypted_reactions" (held opened here). Every typed write goes into the object at once, so members
    // no view names survive. Equality and hashing are the object's.
    class Metadata {
    public:
        class CodingError : public Error {
        public:
            enum class Case { missingVersion, invalidJSON };
            explicit CodingError(Case errorCase);
            Case errorCase() const noexcept { return errorCase_; }
            friend bool operator==(const CodingError& left, const CodingError& right) noexcept {
                return left.errorCase_ == right.errorCase_;
            }

        private:
            Case errorCase_;
        };

        // Reads a metadata object. "version" must be a number (CodingError(missingVersion)). The days come
        // from "dates" when it holds strings only, else from an older "days" array of strings, which is then
        // moved to "dates". "encrypted_reactions" that is no array becomes []. A reaction that does not read
        // throws its error; then a day text that does not read throws DayDate::InitializationError.
        explicit Metadata(const JSON& value);
        // Exactly "version", "dates", "encrypted_reactions" and "unstable" (an object, else {}).
        static Metadata make(std::int64_t version, const std::vector<DayDate>& days,
                             const std::vector<ItemReaction>& encryptedReactions, const JSON& unstable);
        // A new membership's: version 1, no days, no reactions, an empty "unstable".
        static Metadata empty();
        // A new membership on the given days: "version" 1 and, only for a non-empty list, "dates".
        static Metadata forDays(const std::vector<DayDate>& days);

        const JSON& json() const noexcept { return json_; }
        std::int64_t version() const noexcept { return version_; }
        void setVersion(std::int64_t version);
        const std::vector<DayDate>& days() const noexcept { return days_; }
        // Writes "dates" as the days' texts; an older "days" member is left alone.
        void setDays(std::vector<DayDate> days);
        const std::vector<ItemReaction>& encryptedReactions() const noexcept { return reactions_; }
        void setEncryptedReactions(std::vector<ItemReaction> reactions);
        // "unstable", or an empty object when missing.
        JSON unstable() const;
        void setUnstable(JSON unstable);

        // Coded form: the object itself; anything but an object fails with "Expected JSON object".
        JSON toJSON() const { return json_; }
        static Metadata fromJSON(const JSON& value);

        friend bool operator==(const Metadata& left, const Metadata& right) noexcept {
            return left.json_ == right.json_;
        }
        std::size_t hash() const noexcept { return json_.hash(); }

    private:
        JSON json_;
        std::int64_t version_ = 0;
        std::vector<DayDate> days_;
        std::vector<ItemReaction> reactions_;
    };

    // The metadata as the server last sent it.
    struct CompareBase {
        Metadata metadata;

        // Coded form {"metadata": <object>}; an older stored form holds the object as JSON text.
        JSON toJSON() const;
        static CompareBase fromJSON(const JSON& value);

        friend bool operator==(const CompareBase&, const CompareBase&) = default;
        std::size_t hash() const noexcept { return metadata.hash(); }
    };

    Identifier spaceID;
    Identifier itemID;
    std::int64_t generation = 0;
    Metadata metadata;
    Date localCreatedAt;
    std::optional<Date> createdAt;
    std::optional<CompareBase> compareBase;
    std::int64_t uiVersion = 0;

    // True without a compare base; otherwise whether the two metadata objects differ.
    bool hasLocalChanges() const { return !compareBase || compareBase->metadata.json() != metadata.json(); }

    friend bool operator==(const ItemMembership&, const ItemMembership&) = default;
};

// A membership as the server holds it, its "encrypted_" metadata values sealed.
struct RemoteItemMembership {
    Identifier spaceID;
    Identifier itemID;
    std::int64_t generation = 0;
    std::optional<JSON> metadata;
    Date insertedAt;

    // Coded form {"space_id", "item_id", "generation", "metadata" (only when present), "inserted_at"}.
    JSON toJSON() const;
    static RemoteItemMembership fromJSON(const JSON& value);

    friend bool operator==(const RemoteItemMembership&, const RemoteItemMembership&) = default;
    std::size_t hash() const noexcept { return hashFields(spaceID, itemID, generation, metadata, insertedAt); }
};

}  // namespace quoril::Models
