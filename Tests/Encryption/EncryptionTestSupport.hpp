#pragma once

#include "Shared/EncryptionError.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quoril::testing {

using ByteString = std::vector<std::uint8_t>;

inline ByteString hexBytes(std::string_view hex) {
    ByteString bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return bytes;
}

inline ByteString textBytes(std::string_view text) {
    return ByteString(text.begin(), text.end());
}

// Known answers computed by other implementations (see Data/make_fixtures.py).
inline const nlohmann::json& fixtures() {
    static const nlohmann::json loaded = [] {
        std::ifstream file(std::string(QUORIL_TEST_DATA) + "/fixtures.json");
        return nlohmann::json::parse(file);
    }();
    return loaded;
}

inline ByteString fixtureBytes(const nlohmann::json& value) {
    return hexBytes(value.get<std::string>());
}

// The EncryptionError the call throws, or a failure when it throws none.
inline Shared::EncryptionError thrownError(const std::function<void()>& call) {
    try {
        call();
    } catch (const Shared::EncryptionError& error) {
        return error;
    }
    ADD_FAILURE() << "no EncryptionError thrown";
    return Shared::EncryptionError(Shared::EncryptionErrorCase::invalidPointerValue);
}

}  // namespace quoril::testing

namespace quoril::Shared {
inline void PrintTo(const EncryptionError& error, std::ostream* out) {
    *out << error.caseName() << "(" << error.index() << ", " << error.count() << ")";
}
}  // namespace quoril::Shared
