#pragma once

#include "Identifier/Identifier.hpp"
#include "Models/Accounts/CurrentAccount.hpp"
#include "Models/Accounts/ExposedMac.hpp"
#include "Models/Attachments/Attachment.hpp"
#include "Models/SmartDocuments/SmartDocumentProvider.hpp"
#include "Models/Spaces/Space.hpp"
#include "Platform/Foundation/Date.hpp"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quoril::ApplicationStore {

class SmartDocumentModalContent;

using Provider = Models::SmartDocument::Provider;
using ExposedMacs = std::map<Identifier, Models::ExposedMac>;

// How long a Mac that offers its models stays listed after its last report.
inline constexpr std::chrono::seconds exposedMacWindow{3600};

// The offered-Mac rule: another device than this one, seen strictly within the last hour.
bool isOfferedMac(const Identifier& key, const Models::ExposedMac& mac, const std::optional<Identifier>& thisDeviceID,
                  Date now);

// Keeps the list's first occurrence of every provider, order otherwise unchanged.
std::vector<Provider> withoutLaterDuplicates(std::vector<Provider> providers);

// The list followed by one remote provider per offered model of each Mac (in identifier order), skipping
// providers the list already holds. The Macs are taken as given: no recency test happens here.
std::vector<Provider> addingRemoteProviders(std::vector<Provider> providers, const ExposedMacs& macs);

// One Mac as the account (held) and a space (space) record it: identity and first models from the newer
// record (a tie keeps the held one), the later time, and each optional member from the newer record when set.
Models::ExposedMac merged(const Models::ExposedMac& held, const Models::ExposedMac& space);

// The providers usable for a space, with the preferred model for new brainstorms.
struct SmartDocumentProviders {
    std::optional<Provider> preferred;
    std::vector<Provider> available;
    ExposedMacs exposedMacs;

    bool isPreferredAvailable() const;
    friend bool operator==(const SmartDocumentProviders&, const SmartDocumentProviders&) = default;
};

// The choices the user made before, as the running state remembers them on this Mac.
struct RememberedProviders {
    std::optional<Provider> defaultModelForNewBrainstorm;
    std::optional<Provider> lastSmartDocumentProvider;
    std::optional<Provider> lastSearchProvider;
};

// A rename provider and, when it cannot read images, the first later candidate that can.
struct RenameChoice {
    Provider provider;
    std::optional<Provider> fallbackProvider;
    friend bool operator==(const RenameChoice&, const RenameChoice&) = default;
};

// The providers that may rename items, most preferred first: model servers and on-device models of this
// machine, then the same kinds on other Macs, then the cheapest models of the maker's service. Never the
// cloud families used with the user's keys, nor the system's built-in model.
std::vector<Provider> renameCandidates(const std::vector<Provider>& providers);
std::optional<RenameChoice> selectRenameProvider(const std::vector<Provider>& providers);

// Which AI providers can answer on this installation, from what the store's dependencies report at the time
// of the call. Nothing is cached: build one for each question.
class ProviderQueries {
public:
    struct Sources {
        std::optional<Models::CurrentAccount> account;
        std::optional<Identifier> currentDeviceID;
        Date now;
        // Names of the downloaded model folders, in the file system's order.
        std::vector<std::string> localModelNames;
        bool systemModelAvailable = false;
        std::vector<Models::LMStudioModel> lmStudioModels;
        std::vector<Models::OllamaModel> ollamaModels;
        RememberedProviders remembered;
        // Database reads for the space-aware answers; each may throw, which counts as nothing found.
        std::function<std::optional<Models::Space>(const Identifier&)> space;
        std::function<std::vector<Models::Device>(const std::vector<Identifier>&)> devices;
    };

    explicit ProviderQueries(Sources sources) : sources_(std::move(sources)) {}

    bool hasOpenAIToken() const;
    bool hasPerplexityToken() const;
    bool hasClaudeToken() const;
    bool hasGeminiToken() const;
    bool hasMistralToken() const;
    bool canAccessVelmoraAI() const { return sources_.account.has_value(); }
    // Any downloaded model folder, known or not; the system's model does not count.
    bool canAccessLocalLLMs() const { return !sources_.localModelNames.empty(); }
    bool supportsSmartDocument() const { return !supportedSmartDocumentProviders().empty(); }
    bool supportsSmartDocument(Provider::Kind kind) const;

    std::vector<Provider> supportedSmartDocumentProviders() const;
    std::vector<Provider> supportedLocalLLMs() const;
    std::vector<Provider> supportedVelmoraAIProviders() const;
    std::vector<Provider> supportedLMStudioModels() const;
    std::vector<Provider> supportedOllamaModels() const;
    std::vector<Provider> supportedRemoteProviders() const;

    // The account's Macs, merged with the space's own records (not the account space's), before and after
    // the offered-Mac rule.
    ExposedMacs unfilteredExposedMacs(const std::optional<Identifier>& spaceID) const;
    ExposedMacs mergingSpaceExposedMacs(const Identifier& spaceID, ExposedMacs macs) const;
    ExposedMacs exposedMacs(const std::optional<Identifier>& spaceID) const;
    // The record's icon, else the account's device list, else the stored devices; Macs known nowhere are left out.
    std::map<Identifier, std::string> exposedMacIconNames(const ExposedMacs& macs) const;
    SmartDocumentProviders supportedSmartDocumentProviders(const std::optional<Identifier>& spaceID) const;

    // The provider to answer a conversation: the document's own last turn, the default for new brainstorms,
    // the last one used on this Mac, then the maker's service and the list's fallback.
    Provider bestSmartDocumentProvider(const std::optional<Models::SmartDocument>& document,
                                       const std::vector<Provider>& availableProviders) const;
    Provider bestSmartDocumentProvider(const SmartDocumentModalContent& content,
                                       const std::vector<Provider>& availableProviders) const;
    Provider bestSmartDocumentProvider(const std::optional<Models::SmartDocument>& document) const;
    Provider bestSmartDocumentProvider(const std::optional<Models::Attachment>& attachment) const;
    Provider bestSmartDocumentProvider(const SmartDocumentModalContent& content) const;
    // The provider for AI search; none when no supported provider can search.
    std::optional<Provider> bestSmartDocumentProviderForSearch() const;

    std::optional<RenameChoice> bestSmartDocumentProviderForSmartRename(const std::optional<Identifier>& spaceID) const;

private:
    // Every usable provider but the other Macs', in the fixed order.
    std::vector<Provider> providersOfThisInstallation() const;

    Sources sources_;
};

// Whether an attachment's content is at hand for a model: links, notes, local files, and pictures whose
// default thumbnail is on this device. The thumbnail is looked up by the caller's function (a throwing read
// counts as none).
bool canProcessAttachmentWithAI(
    const Models::Attachment& attachment,
    const std::function<std::optional<Models::Attachment>(const Models::Attachment&)>& defaultThumbnail);

}  // namespace quoril::ApplicationStore
