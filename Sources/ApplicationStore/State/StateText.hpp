#pragma once

#include "Identifier/Identifier.hpp"
#include "Models/Spaces/DayDate.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The small renderings shared by the texts of the window state and its actions.
namespace quoril::ApplicationStore::StateText {

// The text of an absent value.
inline constexpr std::string_view absent = "nil";

// "[a, b]"
std::string identifiers(const std::vector<Identifier>& values);
std::string optional(const std::optional<Identifier>& value);
std::string optional(const std::optional<Models::DayDate>& value);
// "name" without a payload, else "name(payload)".
std::string withPayload(std::string_view name, const std::string& payload);

}  // namespace quoril::ApplicationStore::StateText
