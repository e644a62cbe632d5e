#pragma once

#include "ApplicationStore/Workflows/WorkflowFrame.hpp"
#include "Models/Accounts/CurrentUser.hpp"
#include "Models/OutgoingActivities/OutgoingTimelineActivity.hpp"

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
    // the user: the account when one is signed in, else this device) in one transaction. Every other member
    // that stays (accounts, and devices without an account) gets the new private key sealed for its own key
    // in an add_account or add_device queued after the removal, which the server takes as a delivery of keys
    // to an existing member. A device that is not in the space changes nothing.
    static void run(const Identifier& deviceID, const Identifier& spaceID, const Models::CurrentUser& user,
                    SQLite::DatabaseProtocol& database);

    // The server refused the rotation because another device started that generation first. Undoes it here,
    // in one transaction, so that the winner's generation can take its place: the refused key pair goes, the
    // device is a member again, queued keys of that generation leave their key lists (an add left with none
    // leaves the queue), and queued item keys, membership metadata and space metadata sealed for it are sealed
    // again for the newest remaining generation. Returns the device, to be removed again once the winner's generation has
    // been pulled (if it is still a member then). A second call for the same refusal changes nothing.
    static Identifier revertRefusedRotation(const Identifier& timelineID,
                                            const Models::OutgoingTimelineActivity::RemoveDeviceFromSpace& refused,
                                            SQLite::DatabaseProtocol& database);
};

}  // namespace quoril::ApplicationStore
