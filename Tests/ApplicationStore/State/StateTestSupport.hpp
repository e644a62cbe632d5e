#pragma once

#include "Models/Accounts/AccountKey.hpp"
#include "Models/Accounts/CurrentAccount.hpp"
#include "Models/Accounts/CurrentDevice.hpp"
#include "Models/Accounts/Email.hpp"
#include "Models/ModelTestSupport.hpp"
#include "Models/Spaces/DayDate.hpp"

namespace quoril::ApplicationStore::Testing {

inline Identifier id(const char* text) {
    return Identifier::fromBase64URLEncoded(text);
}

inline Models::CurrentDevice device() {
    return Models::CurrentDevice{id("ZGV2"),
                                 "Phone",
                                 Models::DeviceColor{Models::DeviceColor::V1::red},
                                 std::nullopt,
                                 Models::KeyPair(Data{1}, Data{2}),
                                 Models::KeyPair(Data{3}, Data{4}),
                                 Models::CurrentDevice::RegistrationState::registered(),
                                 ""};
}

inline Models::CurrentAccount account() {
    return Models::CurrentAccount{id("YWNj"),
                                  0,
                                  "Ada",
                                  std::nullopt,
                                  std::nullopt,
                                  Models::KeyPair(Data{5}, Data{6}),
                                  Models::KeyPair(Data{7}, Data{8}),
                                  Models::AccountMetadata::empty(),
                                  Models::AccountEncryptedMetadata::empty(),
                                  {},
                                  {},
                                  1,
                                  Models::Testing::dateAt(0),
                                  Models::Testing::dateAt(0),
                                  std::nullopt,
                                  std::nullopt};
}

// Sixteen bytes 0x00..0x0f: "A1AA-AQEA-YEAU-DAOC-AJBI-FQYD-IOB4".
inline Models::AccountKey accountKey() {
    return Models::AccountKey(Data{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                              Models::AccountKeyVersion::one);
}

inline Models::Email email() {
    return Models::Email{id("ZW1haWw"), std::nullopt, "ada@example.org"};
}

inline Models::DayDate day(const char* text) {
    return Models::DayDate::fromString(text);
}

}  // namespace quoril::ApplicationStore::Testing
