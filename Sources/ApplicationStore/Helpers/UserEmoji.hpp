#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quoril::ApplicationStore {

// The small pictures that decorate a device's name, or a user's own emoji.
class UserEmoji {
public:
    // Table order: random draws the case at a uniform index 0 (billiardsBall) to 15 (palmTree).
    enum class Case {
        billiardsBall,
        chicken,
        dog,
        cat,
        bear,
        lion,
        panda,
        mouse,
        koala,
        dinosaur,
        shark,
        dophin,
        sun,
        star,
        rainbow,
        palmTree,
    };

    UserEmoji(Case plain) : plain_(plain) {}  // NOLINT: cases read as values
    static UserEmoji custom(std::string text);
    // One of the sixteen plain cases, from the secure random source; never custom.
    static UserEmoji random();

    std::optional<Case> plainCase() const noexcept { return plain_; }
    std::string stringValue() const;

    // Plain cases by case; custom texts by canonical equivalence; custom never equals a plain case.
    friend bool operator==(const UserEmoji& left, const UserEmoji& right);

private:
    UserEmoji() = default;

    std::optional<Case> plain_;
    std::string custom_;
};

}  // namespace quoril::ApplicationStore
