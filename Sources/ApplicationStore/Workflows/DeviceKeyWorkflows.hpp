#pragma once

#include "ApplicationStore/Workflows/WorkflowFrame.hpp"
#include "Models/Accounts/CurrentUser.hpp"

#include <string_view>

// A device's keys: answering the server's challenge, and rotating a space's key when a device leaves it.
namespace quoril::ApplicationStore {

struct HandleDeviceChallengeWorkflow {
    // Opens the challenge with the device's sealing key pair and signs its plaintext with the device's
    // signing key; returns the detached signature. A challenge sealed for another key throws.
    static Data run(const Models::CurrentDevice::Challenge& challenge, const Models::CurrentDevice& device);
};

struct RemoveDeviceFromSpaceWorkflowErrorTraits {
    enum class Case { missingDependencies, invalidSpaceKeyPairGeneration };
    static constexpr std::string_view domain = "RemoveDeviceFromSpaceWorkflowError";
    static std::string_view caseName(Case errorCase) noexcept;
};
using RemoveDeviceFromSpaceWorkflowError = WorkflowError<RemoveDeviceFromSpaceWorkflowErrorTraits>;

struct RemoveDeviceFromSpaceWorkflow {
    // Takes the device out of the space and starts the space's next key generation: the new key pair, the
    // removal and the queued remove_device (every private key of the space, the new one first, sealed for
    // the user: the account when one is signed in, else this device) in one transaction. A device that is
    // not in the space changes nothing.
    static void run(const Identifier& deviceID, const Identifier& spaceID, const Models::CurrentUser& user,
                    SQLite::DatabaseProtocol& database);
};

}  // namespace quoril::ApplicationStore
