#pragma once

#include "Identifier/Identifier.hpp"
#include "Models/Spaces/DayDate.hpp"
#include "Models/Coding/Hashing.hpp"

#include <string>

namespace quoril::Models {

// A space as shown on one day of the timeline. The day and the space are its identity; whether it is the
// account's own space is part of the value but not of the identity.
struct DaySpace {
    struct ID {
        DayDate day;
        Identifier spaceID;

        friend bool operator==(const ID&, const ID&) = default;
        std::size_t hash() const noexcept { return hashFields(day, spaceID); }
    };

    ID id;
    bool isAccountSpace = false;

    DaySpace(DayDate day, Identifier spaceID, bool isAccountSpace)
        : id{day, std::move(spaceID)}, isAccountSpace(isAccountSpace) {}

    const DayDate& day() const noexcept { return id.day; }
    const Identifier& spaceID() const noexcept { return id.spaceID; }

    // "day:2024-03-07, space:<identifier>, isAccountSpace:true"
    std::string description() const;

    friend bool operator==(const DaySpace&, const DaySpace&) = default;
    std::size_t hash() const noexcept { return hashFields(id.day, id.spaceID, isAccountSpace); }
};

}  // namespace quoril::Models
