#include "ApplicationStore/Sync/AccountMerge.hpp"

#include "ApplicationStore/Helpers/KeyPairCheck.hpp"
#include "Encryption/PublicBox.hpp"
#include "Encryption/Symmetric.hpp"

#include <sodium.h>

#include <set>
#include <string_view>

namespace quoril::ApplicationStore::Merge {

using Models::AccountEncryptedMetadata;
using Models::AccountMetadata;
using Models::CurrentAccount;
using Models::ExposedMac;
using Models::IntegrationCredential;

namespace {

std::string errorCaseName(AccountMergeErrorCode errorCase) {
    switch (errorCase) {
        case AccountMergeErrorCode::publicKeyChanged: return "publicKeyChanged";
        case AccountMergeErrorCode::privateKeyMismatch: return "privateKeyMismatch";
    }
    return "unknown";
}

// Derived from the seed, not read from the key's public half, which is only a copy the key's maker wrote.
bool signingKeyMatches(const Data& privateKey, const Data& publicKey) {
    if (privateKey.size() != crypto_sign_SECRETKEYBYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES) return false;
    Data seed(crypto_sign_SEEDBYTES);
    crypto_sign_ed25519_sk_to_seed(seed.data(), privateKey.data());
    Data derivedPublic(crypto_sign_PUBLICKEYBYTES);
    Data derivedSecret(crypto_sign_SECRETKEYBYTES);
    int failed = crypto_sign_seed_keypair(derivedPublic.data(), derivedSecret.data(), seed.data());
    sodium_memzero(seed.data(), seed.size());
    sodium_memzero(derivedSecret.data(), derivedSecret.size());
    return failed == 0 && sodium_memcmp(derivedPublic.data(), publicKey.data(), derivedPublic.size()) == 0;
}

std::string_view nameOf(const IntegrationCredential& credential) {
    return credential.type().rawValue();
}

std::map<std::string, IntegrationCredential, std::less<>> byType(const std::vector<IntegrationCredential>& list) {
    std::map<std::string, IntegrationCredential, std::less<>> index;
    for (const auto& credential : list)
        index.emplace(std::string(nameOf(credential)), credential);  // the first of a type counts
    return index;
}

const IntegrationCredential& chooseCredential(const IntegrationCredential& local, const IntegrationCredential& remote) {
    if (local.error()) return remote;
    if (remote.error()) return local;
    const auto& localExpiry = local.data()->expiresAt;
    const auto& remoteExpiry = remote.data()->expiresAt;
    return localExpiry && remoteExpiry && *localExpiry > *remoteExpiry ? local : remote;
}

const ExposedMac& later(const ExposedMac& local, const ExposedMac& remote) {
    return local.lastSeenAt < remote.lastSeenAt ? remote : local;
}

template <typename T>
const T* find(const auto& map, const auto& key) {
    auto found = map.find(key);
    return found == map.end() ? nullptr : &found->second;
}

// Three sides of one keyed entry: a removal against an unchanged other side stays, a change beats a removal, and
// where both changed `conflict` picks.
template <typename T, typename Conflict>
std::optional<T> entry(const T* base, const T* local, const T* remote, Conflict conflict) {
    if (!local && !remote) return std::nullopt;
    if (!local) return base && *remote == *base ? std::nullopt : std::optional<T>(*remote);
    if (!remote) return base && *local == *base ? std::nullopt : std::optional<T>(*local);
    if (base && *remote == *base) return *local;
    if (base && *local == *base) return *remote;
    return conflict(*local, *remote);
}

bool sameCredentials(const std::vector<IntegrationCredential>& left, const std::vector<IntegrationCredential>& right) {
    auto contains = [](const auto& list, const auto& credential) {
        return std::find(list.begin(), list.end(), credential) != list.end();
    };
    for (const auto& credential : left)
        if (!contains(right, credential)) return false;
    for (const auto& credential : right)
        if (!contains(left, credential)) return false;
    return true;
}

bool colorsEqual(const std::optional<Models::AccountColor>& left, const std::optional<Models::AccountColor>& right) {
    if (!left || !right) return left.has_value() == right.has_value();
    return left->stringValue() == right->stringValue();
}

bool metadataDiffers(const AccountMetadata& merged, const AccountMetadata& remote) {
    auto mergedPinned = merged.pinnedSpaceIDs();
    auto remotePinned = remote.pinnedSpaceIDs();
    if (std::set<Identifier>(mergedPinned.begin(), mergedPinned.end()) !=
        std::set<Identifier>(remotePinned.begin(), remotePinned.end()))
        return true;
    if (!colorsEqual(merged.color(), remote.color())) return true;
    return merged.emoji() != remote.emoji();
}

bool encryptedMetadataDiffers(const AccountEncryptedMetadata& merged, const AccountEncryptedMetadata& remote) {
    return !sameCredentials(merged.allCredentials(), remote.allCredentials()) ||
           merged.ignoredSuggestionRawValues() != remote.ignoredSuggestionRawValues() ||
           merged.lastSmartDocumentProvider() != remote.lastSmartDocumentProvider() ||
           merged.lastSearchProvider() != remote.lastSearchProvider() ||
           merged.smartRenameProvider() != remote.smartRenameProvider() ||
           merged.isAdvancedAIModeEnabled() != remote.isAdvancedAIModeEnabled() ||
           merged.customSystemPrompt() != remote.customSystemPrompt() || merged.exposedMacs() != remote.exposedMacs();
}

}  // namespace

AccountMergeError::AccountMergeError(AccountMergeErrorCode errorCase)
    : CaseError("AccountMergeError", errorCase, errorCaseName(errorCase)) {}

std::vector<IntegrationCredential> credentials(const std::vector<IntegrationCredential>& base,
                                               const std::vector<IntegrationCredential>& local,
                                               const std::vector<IntegrationCredential>& remote) {
    auto b = byType(base), l = byType(local), r = byType(remote);
    std::set<std::string, std::less<>> types;
    for (const auto* index : {&b, &l, &r})
        for (const auto& [type, credential] : *index) types.insert(type);
    std::vector<IntegrationCredential> merged;
    for (const auto& type : types) {
        auto chosen = entry(find<IntegrationCredential>(b, type), find<IntegrationCredential>(l, type),
                            find<IntegrationCredential>(r, type), chooseCredential);
        if (chosen) merged.push_back(std::move(*chosen));
    }
    return merged;
}

std::map<Identifier, ExposedMac> exposedMacs(const std::map<Identifier, ExposedMac>& base,
                                             const std::map<Identifier, ExposedMac>& local,
                                             const std::map<Identifier, ExposedMac>& remote) {
    std::set<Identifier> devices;
    for (const auto* map : {&base, &local, &remote})
        for (const auto& [device, mac] : *map) devices.insert(device);
    std::map<Identifier, ExposedMac> merged;
    for (const auto& device : devices) {
        const auto* l = find<ExposedMac>(local, device);
        const auto* r = find<ExposedMac>(remote, device);
        // Unlike credentials, a removal on one side never removes what the other side still holds.
        if (!l && !r) continue;
        const auto* b = find<ExposedMac>(base, device);
        const ExposedMac& chosen = !l ? *r : !r ? *l : *entry(b, l, r, later);
        merged.emplace(device, chosen);
    }
    return merged;
}

AccountEncryptedMetadata accountEncryptedMetadata(const std::optional<AccountEncryptedMetadata>& base,
                                                  const AccountEncryptedMetadata& local,
                                                  const AccountEncryptedMetadata& remote) {
    AccountEncryptedMetadata merged = remote;
    merged.setCredentials(credentials(base ? base->allCredentials() : std::vector<IntegrationCredential>{},
                                      local.allCredentials(), remote.allCredentials()));

    auto suggestions = [](const std::optional<AccountEncryptedMetadata>& metadata) {
        auto values = metadata ? metadata->ignoredSuggestionRawValues() : std::set<std::string>{};
        return std::vector<std::string>(values.begin(), values.end());
    };
    auto ignored = set(suggestions(base), suggestions(local), suggestions(remote));
    merged.setIgnoredSuggestionRawValues(std::set<std::string>(ignored.begin(), ignored.end()));

    using Provider = std::optional<Models::SmartDocument::Provider>;
    auto provider = [&](Provider (AccountEncryptedMetadata::*read)() const) {
        Provider baseValue = base ? (*base.*read)() : std::nullopt;
        return optionalField(baseValue, (local.*read)(), (remote.*read)());
    };
    merged.setLastSmartDocumentProvider(provider(&AccountEncryptedMetadata::lastSmartDocumentProvider));
    merged.setLastSearchProvider(provider(&AccountEncryptedMetadata::lastSearchProvider));
    merged.setSmartRenameProvider(provider(&AccountEncryptedMetadata::smartRenameProvider));

    bool advanced = base ? field<bool>(base->isAdvancedAIModeEnabled(), local.isAdvancedAIModeEnabled(),
                                       remote.isAdvancedAIModeEnabled())
                         : local.isAdvancedAIModeEnabled() || remote.isAdvancedAIModeEnabled();
    merged.setAdvancedAIModeEnabled(advanced);

    merged.setCustomSystemPrompt(optionalField(base ? base->customSystemPrompt() : std::nullopt,
                                               local.customSystemPrompt(), remote.customSystemPrompt()));
    merged.setExposedMacs(exposedMacs(base ? base->exposedMacs() : std::map<Identifier, ExposedMac>{},
                                      local.exposedMacs(), remote.exposedMacs()));
    return merged;
}

AccountMetadata accountMetadata(const std::optional<AccountMetadata>& base, const AccountMetadata& local,
                                const AccountMetadata& remote) {
    AccountMetadata merged = remote;
    merged.setPinnedSpaceIDs(set(base ? base->pinnedSpaceIDs() : std::vector<Identifier>{}, local.pinnedSpaceIDs(),
                                 remote.pinnedSpaceIDs()));
    auto sameColor = [](const Models::AccountColor& left, const Models::AccountColor& right) {
        return left.stringValue() == right.stringValue();
    };
    merged.setColor(optionalField(base ? base->color() : std::nullopt, local.color(), remote.color(), sameColor));
    merged.setEmoji(optionalField(base ? base->emoji() : std::nullopt, local.emoji(), remote.emoji()));
    return merged;
}

Merged<CurrentAccount> accounts(const CurrentAccount& local, const Models::RemoteCurrentAccount& remote,
                                const Data& accountKey) {
    Data sealingPrivateKey = Encryption::Symmetric::decrypt(remote.encryptedSealingPrivateKey, accountKey);
    // The sealed metadata is opened only with a pair whose halves belong together.
    if (!isMatchingBoxKeyPair(remote.sealingPublicKey, sealingPrivateKey))
        throw AccountMergeError(AccountMergeErrorCode::privateKeyMismatch);
    Data opened = Encryption::PublicBox::open(remote.encryptedMetadata, remote.sealingPublicKey, sealingPrivateKey);
    auto remoteEncryptedMetadata = AccountEncryptedMetadata::fromJSON(
        JSON::decode(std::string_view(reinterpret_cast<const char*>(opened.data()), opened.size())));
    Data signingPrivateKey = Encryption::Symmetric::decrypt(remote.encryptedSigningPrivateKey, accountKey);
    return accounts(local, remote, sealingPrivateKey, signingPrivateKey, remoteEncryptedMetadata);
}

Merged<CurrentAccount> accounts(const CurrentAccount& local, const Models::RemoteCurrentAccount& remote,
                                const Data& sealingPrivateKey, const Data& signingPrivateKey,
                                const AccountEncryptedMetadata& remoteEncryptedMetadata) {
    if (remote.sealingPublicKey != local.sealingKeyPair.publicKey ||
        remote.signingPublicKey != local.signingKeyPair.publicKey)
        throw AccountMergeError(AccountMergeErrorCode::publicKeyChanged);
    if (!isMatchingBoxKeyPair(remote.sealingPublicKey, sealingPrivateKey) ||
        !signingKeyMatches(signingPrivateKey, remote.signingPublicKey))
        throw AccountMergeError(AccountMergeErrorCode::privateKeyMismatch);

    AccountMetadata remoteMetadata(remote.metadata);
    const auto& base = local.compareBase;
    std::string name = base ? field<std::string>(base->name, local.name, remote.name) : remote.name;
    auto encryptedMetadata = accountEncryptedMetadata(base ? std::optional(base->encryptedMetadata) : std::nullopt,
                                                      local.encryptedMetadata, remoteEncryptedMetadata);
    auto metadata =
        accountMetadata(base ? std::optional(base->metadata) : std::nullopt, local.metadata, remoteMetadata);

    bool changed = name != remote.name || metadataDiffers(metadata, remoteMetadata) ||
                   encryptedMetadataDiffers(encryptedMetadata, remoteEncryptedMetadata);
    CurrentAccount::CompareBase compareBase{remote.name, remoteMetadata, remoteEncryptedMetadata};
    auto merged = CurrentAccount::fromRemote(remote, sealingPrivateKey, signingPrivateKey, std::move(name),
                                             std::move(metadata), std::move(encryptedMetadata), std::move(compareBase));
    return {std::move(merged), changed};
}

}  // namespace quoril::ApplicationStore::Merge
