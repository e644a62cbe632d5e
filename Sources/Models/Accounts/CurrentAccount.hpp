#pragma once

#include "Identifier/Identifier.hpp"
#include "JSON/JSON.hpp"
#include "Models/Accounts/AccountEncryptedMetadata.hpp"
#include "Models/Accounts/AccountMetadata.hpp"
#include "Models/Accounts/Device.hpp"
#include "Models/Accounts/Email.hpp"
#include "Models/Coding/Hashing.hpp"
#include "Models/Accounts/KeyPair.hpp"
#include "Models/Accounts/RemoteCurrentAccount.hpp"
#include "Platform/Foundation/Data.hpp"
#include "Platform/Foundation/Date.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quoril::Models {

// The account signed in on this device, everything in the clear: both private keys and the opened
// encrypted metadata (unlike the server form, whose `encryptedMetadata` is sealed bytes).
struct CurrentAccount {
    // The server's state of the mergeable fields as last reconciled: the common ancestor of the merge.
    struct CompareBase {
        std::string name;
        AccountMetadata metadata;
        AccountEncryptedMetadata encryptedMetadata;

        // Coded form {"name", "metadata", "encryptedMetadata"}, all required.
        JSON toJSON() const;
        static CompareBase fromJSON(const JSON& value);

        friend bool operator==(const CompareBase&, const CompareBase&) = default;
        std::size_t hash() const noexcept { return hashFields(name, metadata, encryptedMetadata); }
    };

    Identifier id;
    std::int64_t activityOffset = 0;
    std::string name;
    std::optional<Data> salt;
    std::optional<std::string> shareCode;
    KeyPair sealingKeyPair;
    KeyPair signingKeyPair;
    AccountMetadata metadata;
    AccountEncryptedMetadata encryptedMetadata;
    std::vector<Device> devices;
    std::vector<Email> emails;
    std::int64_t generation = 0;
    Date createdAt;
    Date updatedAt;
    std::optional<Identifier> timelineID;
    std::optional<CompareBase> compareBase;

    // The local record of a server form, given the opened private keys and encrypted metadata. Without a
    // metadata argument the server's metadata is read as AccountMetadata, whose error fails the whole build.
    static CurrentAccount fromRemote(const RemoteCurrentAccount& remote, Data sealingPrivateKey, Data signingPrivateKey,
                                     std::optional<std::string> name, std::optional<AccountMetadata> metadata,
                                     AccountEncryptedMetadata encryptedMetadata,
                                     std::optional<CompareBase> compareBase);
    // The server form, given the three ciphertexts.
    RemoteCurrentAccount remote(Data encryptedMetadata, Data encryptedSealingPrivateKey,
                                Data encryptedSigningPrivateKey) const;

    // Whether the features hold "velmora_employee".
    bool isVelmoraEmployee() const;
    // Whether any credential (usable or failed) of the provider's token type is held.
    bool hasOpenAIToken() const { return hasCredential(IntegrationType::openAI); }
    bool hasClaudeToken() const { return hasCredential(IntegrationType::claude); }
    bool hasPerplexityToken() const { return hasCredential(IntegrationType::perplexity); }
    bool hasGeminiToken() const { return hasCredential(IntegrationType::gemini); }
    bool hasMistralToken() const { return hasCredential(IntegrationType::mistral); }

    // Whether the account holds a usable credential for the service behind an integration link (Figma,
    // GitHub or Slack); only the first credential of the service's type is looked at.
    bool hasCredentialsForIntegrationURL(std::string_view url) const;

    // For logs: identifier, name and generation; never a key or the encrypted metadata.
    std::string description() const;

    // Coded form (secure storage, the database): absent salt, share code, timeline identifier and compare
    // base are left out; an identifier text ending in "==" is refused.
    JSON toJSON() const;
    static CurrentAccount fromJSON(const JSON& value);

    friend bool operator==(const CurrentAccount&, const CurrentAccount&) = default;
    std::size_t hash() const noexcept;

private:
    bool hasCredential(IntegrationType type) const;
};

}  // namespace quoril::Models
