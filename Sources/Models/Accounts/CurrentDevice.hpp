#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/Accounts/Device.hpp"
#include "Models/Accounts/DeviceColor.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/Accounts/KeyPair.hpp"
#include "Models/Coding/ModelErrors.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quoril::Models {

// This installation's own device: its public description plus both key pairs in the clear, its
// registration with the server and the invitation code it carries at sign-up.
struct CurrentDevice {
    // The server's challenge to a registering device: data sealed to the device's sealing key, which the
    // device opens and signs to prove it holds its private keys.
    struct Challenge {
        Identifier id;
        Data encryptedData;

        // Coded form {"id", "encrypted_data"}; "id" is the identifier's text, read back unchanged.
        JSON toJSON() const;
        static Challenge fromJSON(const JSON& value);

        friend bool operator==(const Challenge&, const Challenge&) = default;
        std::size_t hash() const noexcept { return hashFields(id, encryptedData); }
    };

    class RegistrationState {
    public:
        struct DecodingErrorTraits {
            static constexpr const char* errorDomain = "CurrentDevice.RegistrationState.DecodingError";
            static constexpr const char* caseName = "invalidType";
        };
        using DecodingError = RefusedTextError<DecodingErrorTraits>;

        static RegistrationState awaitingChallenge(Challenge challenge) {
            return RegistrationState(std::move(challenge));
        }
        static RegistrationState registered() { return RegistrationState(Registered{}); }
        static RegistrationState unregistered() { return RegistrationState(Unregistered{}); }

        const Challenge* challenge() const noexcept { return std::get_if<Challenge>(&value_); }
        bool isRegistered() const noexcept { return std::holds_alternative<Registered>(value_); }
        bool isUnregistered() const noexcept { return std::holds_alternative<Unregistered>(value_); }

        // "awaitingChallenge", "registered" or "unregistered": the description and the coded "type".
        std::string_view description() const noexcept;

        // Coded form {"type"[, "challenge"]}; an unknown type throws DecodingError carrying it.
        JSON toJSON() const;
        static RegistrationState fromJSON(const JSON& value);

        friend bool operator==(const RegistrationState&, const RegistrationState&) = default;
        std::size_t hash() const noexcept;

    private:
        struct Registered {
            friend bool operator==(Registered, Registered) = default;
        };
        struct Unregistered {
            friend bool operator==(Unregistered, Unregistered) = default;
        };
        template <typename State>
        explicit RegistrationState(State state) : value_(std::move(state)) {}

        std::variant<Challenge, Registered, Unregistered> value_;
    };

    // The invitation code a stored device without one takes: a setting of the build.
    static constexpr std::string_view defaultInviteCode = "";

    Identifier id;
    std::string name;
    DeviceColor color;
    std::optional<std::string> iconName;
    KeyPair sealingKeyPair;
    KeyPair signingKeyPair;
    RegistrationState registrationState;
    std::string inviteCode;

    // The public face of the device, as the account's device list shows it.
    Device device() const;

    // "<id> <name> <colour> <state>": nothing of the keys, challenge or invitation code.
    std::string description() const;

    // Coded form (the database's current-user record): nested key pairs; "icon_name" only when present;
    // "invite_code" always written, optional when read.
    JSON toJSON() const;
    static CurrentDevice fromJSON(const JSON& value);

    friend bool operator==(const CurrentDevice&, const CurrentDevice&) = default;
    std::size_t hash() const noexcept;
};

}  // namespace quoril::Models
