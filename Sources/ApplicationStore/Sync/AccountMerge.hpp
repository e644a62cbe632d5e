#pragma once

#include "Models/Accounts/AccountEncryptedMetadata.hpp"
#include "Models/Accounts/AccountMetadata.hpp"
#include "Models/Accounts/CurrentAccount.hpp"
#include "Models/Accounts/RemoteCurrentAccount.hpp"
#include "Platform/Error/Error.hpp"

#include "ApplicationStore/Sync/Merge.hpp"

// The signed-in account: the server's form reconciled with the one on this device, field by field.
namespace quoril::ApplicationStore::Merge {

enum class AccountMergeErrorCode {
    publicKeyChanged = 0,    // the server's public keys are not this account's
    privateKeyMismatch = 1,  // a decrypted private key does not belong to its public key
};

class AccountMergeError : public CaseError<AccountMergeErrorCode> {
public:
    explicit AccountMergeError(AccountMergeErrorCode errorCase);
};

// Opens the server's private keys with the account key and its sealed metadata with the sealing pair, then merges.
Merged<Models::CurrentAccount> accounts(const Models::CurrentAccount& local, const Models::RemoteCurrentAccount& remote,
                                        const Data& accountKey);
// The same for a caller that already holds the opened keys and metadata. Refuses a server form whose public keys
// differ from the local pair, or whose private keys do not match its public keys: a server must not be able to
// swap the keys this device seals its own data to.
Merged<Models::CurrentAccount> accounts(const Models::CurrentAccount& local, const Models::RemoteCurrentAccount& remote,
                                        const Data& sealingPrivateKey, const Data& signingPrivateKey,
                                        const Models::AccountEncryptedMetadata& remoteEncryptedMetadata);

Models::AccountEncryptedMetadata accountEncryptedMetadata(const std::optional<Models::AccountEncryptedMetadata>& base,
                                                          const Models::AccountEncryptedMetadata& local,
                                                          const Models::AccountEncryptedMetadata& remote);
Models::AccountMetadata accountMetadata(const std::optional<Models::AccountMetadata>& base,
                                        const Models::AccountMetadata& local, const Models::AccountMetadata& remote);

// One credential per integration type: removals against an unchanged other side stay; where both sides changed,
// a usable credential beats a failed one, and of two usable ones the strictly later expiry wins (else remote).
std::vector<Models::IntegrationCredential> credentials(const std::vector<Models::IntegrationCredential>& base,
                                                       const std::vector<Models::IntegrationCredential>& local,
                                                       const std::vector<Models::IntegrationCredential>& remote);
// Per device: an entry goes only when neither side holds it; both changed, the later lastSeenAt (ties local).
std::map<Identifier, Models::ExposedMac> exposedMacs(const std::map<Identifier, Models::ExposedMac>& base,
                                                     const std::map<Identifier, Models::ExposedMac>& local,
                                                     const std::map<Identifier, Models::ExposedMac>& remote);

}  // namespace quoril::ApplicationStore::Merge
