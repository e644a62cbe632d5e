#include "ApplicationStore/Commands/SignInSetUp.hpp"

#include "ApplicationStore/Helpers/ValueHelpers.hpp"
#include "ApplicationStore/Workflows/AccountSpace.hpp"
#include "ApplicationStore/Workflows/WorkflowFrame.hpp"
#include "Database/Database.hpp"
#include "Database/Tables/SpaceKeyPairTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Encryption/PasswordHash.hpp"
#include "Encryption/PublicBox.hpp"
#include "Encryption/PublicSignature.hpp"
#include "Encryption/Symmetric.hpp"
#include "LocalEnvironment/BuildSettings.hpp"
#include "Localization/Localization.hpp"
#include "Models/Accounts/AccountMetadata.hpp"
#include "Models/OutgoingActivities/OutgoingDeviceActivity.hpp"
#include "Phoenix/PhoenixError.hpp"

namespace quoril::ApplicationStore {

using Localization::localized;
using Models::OutgoingDeviceActivity;

namespace {

const char* signInCaseName(SignInError::Case errorCase) {
    switch (errorCase) {
        case SignInError::Case::invalidAccountKey: return "invalidAccountKey";
        case SignInError::Case::accountNotFound: return "accountNotFound";
        case SignInError::Case::invalidEmailCode: return "invalidEmailCode";
        case SignInError::Case::invalidEmailFormat: return "invalidEmailFormat";
        case SignInError::Case::invalidSignInWithAppleResponse: return "invalidSignInWithAppleResponse";
        case SignInError::Case::invalidRequestCodeToEmailResponse: return "invalidRequestCodeToEmailResponse";
    }
    return "unknown";
}

Data bytesOf(const std::string& text) {
    return Data(text.begin(), text.end());
}

std::string textOf(const Data& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Both private keys opened with keys derived from the account key; any failure here means the key does not
// fit this account.
std::pair<Data, Data> openPrivateKeys(const Models::RemoteCurrentAccount& remote,
                                      const Models::AccountKey& accountKey) {
    try {
        Data sealingPrivateKey =
            Encryption::Symmetric::decrypt(remote.encryptedSealingPrivateKey, key(accountKey, remote.salt));
        Data signingPrivateKey =
            Encryption::Symmetric::decrypt(remote.encryptedSigningPrivateKey, key(accountKey, remote.salt));
        return {std::move(sealingPrivateKey), std::move(signingPrivateKey)};
    } catch (const std::exception&) {
        throw SignInError::invalidAccountKey(remote);
    }
}

// The server's account must be the one this device made: same identifier, salt and public keys. Anything
// else would have the user sign and seal for keys the server chose.
bool isAccountSent(const Models::RemoteCurrentAccount& returned, const Models::CurrentAccount& sent) {
    return returned.id == sent.id && returned.salt == sent.salt &&
           returned.sealingPublicKey == sent.sealingKeyPair.publicKey &&
           returned.signingPublicKey == sent.signingKeyPair.publicKey;
}

bool isAnswer(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const Phoenix::PhoenixError& refusal) {
        return refusal.phoenixCase() == Phoenix::PhoenixError::Case::channelErrorWithResponse;
    } catch (const SignInError&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

SignInError::SignInError(Case errorCase, std::optional<Models::RemoteCurrentAccount> account)
    : Error("SignInError", static_cast<std::int64_t>(errorCase), signInCaseName(errorCase)),
      case_(errorCase),
      account_(std::move(account)) {}

std::optional<std::string> SignInError::errorDescription() const {
    if (case_ == Case::invalidEmailCode) return localized("invalid_email_code_error_description");
    return localized("sign_in_with_apple_error_description");
}

std::optional<std::string> SignInError::recoverySuggestion() const {
    if (case_ == Case::invalidEmailCode) return localized("invalid_email_code_recovery_suggestion");
    return localized("sign_in_with_apple_recovery_suggestion");
}

namespace Command {

Task<Models::CurrentAccount> decryptWithAccountKey(Models::RemoteCurrentAccount remote, Models::AccountKey accountKey) {
    auto [sealingPrivateKey, signingPrivateKey] = openPrivateKeys(remote, accountKey);
    Data opened = Encryption::PublicBox::open(remote.encryptedMetadata, remote.sealingPublicKey, sealingPrivateKey);
    auto metadata = Models::AccountEncryptedMetadata::fromJSON(JSON::decode(textOf(opened)));
    co_return Models::CurrentAccount::fromRemote(remote, std::move(sealingPrivateKey), std::move(signingPrivateKey),
                                                 std::nullopt, std::nullopt, std::move(metadata), std::nullopt);
}

Task<Models::CurrentAccount> makeNewAccount(std::string name, Models::CurrentDevice device, Identifier timelineID) {
    const Date now = Workflow::now();
    Models::CurrentAccount account{
        .id = Workflow::newIdentifier(),
        .activityOffset = 0,
        .name = std::move(name),
        .salt = Encryption::PasswordHash::makeSalt(),
        .shareCode = std::nullopt,
        .sealingKeyPair = Models::KeyPair(Encryption::PublicBox::makeKeyPair()),
        .signingKeyPair = Models::KeyPair(Encryption::PublicSignature::makeKeyPair()),
        .metadata = Models::AccountMetadata::randomEmojiAndColor(),
        .encryptedMetadata = Models::AccountEncryptedMetadata::empty(),
        .devices = {Models::Device{device.id, device.name, device.color, device.iconName,
                                   device.sealingKeyPair.publicKey, device.signingKeyPair.publicKey}},
        .emails = {},
        .generation = 0,
        .createdAt = now,
        .updatedAt = now,
        .timelineID = std::move(timelineID),
        .compareBase = std::nullopt};
    co_return account;
}

void insertAccountSpace(const Models::Timeline& timeline, const Models::SpaceKeyPair& spaceKeyPair,
                        const Models::Space& space, const Models::CurrentAccount& account,
                        SQLite::DatabaseProtocol& database) {
    Database::TimelineTable::insert(timeline, database);
    Database::SpaceKeyPairTable::insert(spaceKeyPair, database);
    Database::SpaceTable::insert(space, database);
    Database::SpaceTable::addAccountsWithIDs({account.id}, space.id, database);
}

Task<Models::CurrentAccount> createAccount(SignInMethod method, Models::AccountKey accountKey,
                                           Models::CurrentDevice device, std::string name, Phoenix::Channel channel,
                                           LocalEnvironment::SecureStore secureStore,
                                           std::shared_ptr<Database::Database> database) {
    Task<Models::CurrentAccount> making = makeNewAccount(name, device, Workflow::newIdentifier());
    Models::CurrentAccount local = co_await std::move(making);

    Data encryptedMetadata =
        Encryption::PublicBox::seal(bytesOf(local.encryptedMetadata.toJSON().encode()), local.sealingKeyPair.publicKey);
    Data encryptedSealingPrivateKey =
        Encryption::Symmetric::encrypt(local.sealingKeyPair.privateKey, key(accountKey, local.salt));
    Data encryptedSigningPrivateKey =
        Encryption::Symmetric::encrypt(local.signingKeyPair.privateKey, key(accountKey, local.salt));
    Models::RemoteCurrentAccount remote = local.remote(
        std::move(encryptedMetadata), std::move(encryptedSealingPrivateKey), std::move(encryptedSigningPrivateKey));

    const Workflow::NewAccountSpace created = Workflow::newAccountSpace(name, local.id);
    const Models::Space& space = created.space;
    const Models::SpaceKeyPair& keyPair = created.keyPair;
    const Models::Timeline& timeline = created.timeline;
    const Identifier& spaceID = space.id;
    Data sealedPrivateKey = Encryption::PublicBox::seal(keyPair.privateKey, local.sealingKeyPair.publicKey);

    using CreateTimeline = OutgoingDeviceActivity::CreateTimeline;
    CreateTimeline createTimeline{
        CreateTimeline::Timeline{timeline.id},
        CreateTimeline::Space{spaceID, name, std::string(space.theme.rawValue()), std::nullopt},
        CreateTimeline::PublicKey{keyPair.id, keyPair.publicKey, 0},
        CreateTimeline::EncryptedPrivateKey{Workflow::newIdentifier(), keyPair.id, std::move(sealedPrivateKey)}};
    OutgoingDeviceActivity::CreateAccount::Method wireMethod =
        std::holds_alternative<SignInMethod::Apple>(method.value)
            ? OutgoingDeviceActivity::CreateAccount::Method(OutgoingDeviceActivity::CreateAccount::Apple{
                  std::get<SignInMethod::Apple>(method.value).tokenIdentifier})
            : OutgoingDeviceActivity::CreateAccount::Method(OutgoingDeviceActivity::CreateAccount::Email{
                  std::get<SignInMethod::Email>(method.value).id, std::get<SignInMethod::Email>(method.value).code});
    OutgoingDeviceActivity activity(device.id,
                                    OutgoingDeviceActivity::Type{OutgoingDeviceActivity::CreateAccount(
                                        std::move(wireMethod), std::move(remote), std::move(createTimeline))});
    JSON payload = activity.json();
    JSON accountTimeline = *payload.find("account_timeline");
    accountTimeline.set("invite_code", JSON(std::string(LocalEnvironment::BuildSettings::inviteCode)));
    payload.set("account_timeline", std::move(accountTimeline));

    // The key exists nowhere else yet: a secure store that cannot keep it stops the sign-up here, before
    // the server holds an account that nobody could open.
    secureStore.setAccountKeyForAccountID(accountKey, local.id);
    std::optional<Identifier> storedUnder = local.id;
    try {
        Task<JSON> joining = channel.join();
        JSON joined = co_await std::move(joining);
        (void)joined;
        Task<JSON> requesting = channel.request("create_account", std::move(payload));
        JSON reply = co_await std::move(requesting);
        if (!reply.isObject()) throw SignInError(SignInError::Case::invalidSignInWithAppleResponse);
        Models::RemoteCurrentAccount returned = Models::RemoteCurrentAccount::fromWire(reply);
        if (!isAccountSent(returned, local)) throw SignInError(SignInError::Case::invalidSignInWithAppleResponse);
        Task<Models::CurrentAccount> opening = decryptWithAccountKey(std::move(returned), accountKey);
        Models::CurrentAccount account = co_await std::move(opening);
        storedUnder = std::nullopt;
        database->inTransaction([&](SQLite::DatabaseProtocol& transaction) {
            insertAccountSpace(timeline, keyPair, space, account, transaction);
        });
        co_return account;
    } catch (...) {
        // Only an answer shows that the server holds no account of this key: after a refusal or a reply
        // that is not this account the copy goes; after a lost reply the account may exist, and it stays.
        if (storedUnder && isAnswer(std::current_exception())) {
            try {
                secureStore.setAccountKeyForAccountID(std::nullopt, *storedUnder);
            } catch (const std::exception&) {
                // The copy stays; the error that ended the sign-up is the one to report.
            }
        }
        throw;
    }
}

}  // namespace Command

}  // namespace quoril::ApplicationStore
