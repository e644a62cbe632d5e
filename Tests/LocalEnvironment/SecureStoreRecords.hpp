#pragma once

#include "Models/Accounts/CurrentAccount.hpp"
#include "Models/Accounts/CurrentDevice.hpp"
#include "Models/Accounts/KeyPair.hpp"

namespace quoril::LocalEnvironment::Testing {

inline Models::KeyPair keyPair(std::uint8_t first) {
    return Models::KeyPair(Data{first, 0x00}, Data{std::uint8_t(first + 1), 0xEE, 0x00});
}

inline Models::KeyPairs keyPairs(std::uint8_t first) {
    return Models::KeyPairs{keyPair(first), keyPair(first + 2)};
}

inline Models::CurrentDevice sampleDevice() {
    return Models::CurrentDevice{Identifier::fromBase64URLEncoded("ZGV2aWNl"),
                                 "Office",
                                 Models::DeviceColor{Models::DeviceColor::V1::teal},
                                 std::nullopt,
                                 keyPair(1),
                                 keyPair(5),
                                 Models::CurrentDevice::RegistrationState::registered(),
                                 "INVITE"};
}

inline Models::CurrentAccount sampleAccount() {
    Date created(std::chrono::microseconds(1'700'000'000'123'456));
    return Models::CurrentAccount{
        .id = Identifier::fromBase64URLEncoded("YWNjb3VudA"),
        .activityOffset = 3,
        .name = "Ada",
        .salt = Data(16, 0x07),
        .shareCode = std::nullopt,
        .sealingKeyPair = keyPair(9),
        .signingKeyPair = keyPair(11),
        .metadata = Models::AccountMetadata::empty(),
        .encryptedMetadata = Models::AccountEncryptedMetadata::empty(),
        .devices = {},
        .emails = {},
        .generation = 42,
        .createdAt = created,
        .updatedAt = created,
        .timelineID = std::nullopt,
        .compareBase = std::nullopt,
    };
}

}  // namespace quoril::LocalEnvironment::Testing
