#pragma once

#include "JSON/JSON.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quoril::LocalEnvironment {

// What a process knows about itself from its build: its identifier and information keys, one JSON object
// that CMake generates per executable. A key counts as present only when its value is text.
class Bundle {
public:
    // Any JSON value; anything but an object holds no keys.
    explicit Bundle(JSON information);

    // The "CFBundleIdentifier" key.
    std::optional<std::string> bundleIdentifier() const;
    std::optional<std::string> text(std::string_view key) const;

    // The bundle the process registered at start, or an empty one when it registered none.
    static Bundle main();

private:
    JSON information_;
};

// Declared once in each executable's generated bundle source: registers the executable's information before
// main runs. Throws JSON::Error when the text is not JSON (a broken build, not a run-time condition).
struct MainBundleRegistration {
    explicit MainBundleRegistration(std::string_view informationJSON);
};

}  // namespace quoril::LocalEnvironment
