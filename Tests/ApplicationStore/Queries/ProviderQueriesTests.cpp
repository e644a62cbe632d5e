#include "ApplicationStore/Queries/ProviderQueries.hpp"

#include "Models/Attachments/AttachmentMetadata.hpp"
#include "UTTypeExtensions/UTType.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quoril::ApplicationStore {
namespace {

using namespace std::chrono_literals;
using Models::ClaudeModel;
using Models::CurrentAccount;
using Models::ExposedMac;
using Models::IntegrationCredential;
using Models::IntegrationType;
using Models::LMStudioModel;
using Models::LocalModel;
using Models::OllamaModel;
using Models::OpenAIFamily;
using Models::OpenAIModel;
using Models::PerplexityFamily;
using Models::PerplexityModel;
using Models::VelmoraModel;
using Kind = Provider::Kind;

const Date now = Date(std::chrono::seconds(1'800'000'000));

Identifier id(std::string_view text) {
    return Identifier::fromBase64URLEncoded(text);
}

template <typename Model>
std::vector<Provider> providersOf(const std::vector<Model>& models) {
    return {models.begin(), models.end()};
}

std::vector<Provider> concat(std::initializer_list<std::vector<Provider>> lists) {
    std::vector<Provider> all;
    for (const auto& list : lists) all.insert(all.end(), list.begin(), list.end());
    return all;
}

Provider velmora(OpenAIFamily::Case model) {
    return Provider(VelmoraModel(OpenAIModel(model)));
}

Provider ollama(std::string name, std::vector<std::string> capabilities = {}) {
    return Provider(OllamaModel(std::move(name), std::move(capabilities)));
}

Provider local(LocalModel::Case model) {
    return Provider(LocalModel(model));
}

ExposedMac mac(std::string_view deviceID, std::vector<Provider> models, Date lastSeenAt) {
    return ExposedMac{id(deviceID), "Studio", std::move(models), lastSeenAt, std::nullopt, std::nullopt, std::nullopt};
}

CurrentAccount account(const std::vector<IntegrationCredential>& credentials = {},
                       const ExposedMacs& macs = {}) {
    auto metadata = Models::AccountEncryptedMetadata::empty();
    metadata.setCredentials(credentials);
    metadata.setExposedMacs(macs);
    return CurrentAccount{.id = id("YWNjb3VudA"),
                          .activityOffset = 0,
                          .name = "Ada",
                          .salt = std::nullopt,
                          .shareCode = std::nullopt,
                          .sealingKeyPair = {},
                          .signingKeyPair = {},
                          .metadata = Models::AccountMetadata::empty(),
                          .encryptedMetadata = metadata,
                          .devices = {},
                          .emails = {},
                          .generation = 1,
                          .createdAt = now,
                          .updatedAt = now,
                          .timelineID = std::nullopt,
                          .compareBase = std::nullopt};
}

IntegrationCredential key(IntegrationType type) {
    return IntegrationCredential::Data{.name = type, .accessToken = "sk-test"};
}

ProviderQueries::Sources signedIn(std::vector<IntegrationCredential> credentials = {}, ExposedMacs macs = {}) {
    ProviderQueries::Sources sources;
    sources.account = account(credentials, macs);
    sources.currentDeviceID = id("dGhpcw");
    sources.now = now;
    return sources;
}

TEST(ProviderQueries, ListsEveryUsableProviderInTheFixedOrder) {
    const auto openAI = providersOf(OpenAIModel::supportedCases());
    const auto claude = providersOf(ClaudeModel::supportedCases());
    const auto perplexity = providersOf(PerplexityModel::supportedCases());
    const auto service = providersOf(VelmoraModel::supportedCases());

    EXPECT_EQ(ProviderQueries(signedIn({key(IntegrationType::openAI), key(IntegrationType::claude)}))
                  .supportedSmartDocumentProviders(),
              concat({openAI, claude, service}));
    // Perplexity comes before Claude, unlike the kinds' order; an error credential still counts as a key.
    ProviderQueries withError(signedIn({IntegrationCredential::Error{IntegrationType::claude, "expired"},
                                        key(IntegrationType::perplexity)}));
    EXPECT_TRUE(withError.hasClaudeToken());
    EXPECT_EQ(withError.supportedSmartDocumentProviders(), concat({perplexity, claude, service}));

    // Everything at once: on-device, servers and other Macs follow, in that order.
    auto sources = signedIn({key(IntegrationType::mistral)},
                            {{id("bWFj"), mac("bWFj", {local(LocalModel::Case::qwen3_5__9B)}, now - 10min)}});
    sources.localModelNames = {std::string(LocalModel(LocalModel::Case::qwen3_5__4B).rawValue()), "no such model"};
    sources.lmStudioModels = {LMStudioModel::fromRawValue("studio-model")};
    sources.ollamaModels = {OllamaModel("llama3")};
    EXPECT_EQ(ProviderQueries(sources).supportedSmartDocumentProviders(),
              concat({providersOf(Models::MistralModel::supportedCases()), service,
                      {local(LocalModel::Case::qwen3_5__4B)},
                      {Provider(LMStudioModel::fromRawValue("studio-model"))},
                      {ollama("llama3")},
                      {Provider::remote(id("bWFj"), local(LocalModel::Case::qwen3_5__9B))}}));

    // Nobody signed in: no keys, no service, no remote Macs, whatever the sources hold.
    sources.account.reset();
    ProviderQueries signedOut(sources);
    EXPECT_FALSE(signedOut.canAccessVelmoraAI());
    EXPECT_FALSE(signedOut.supportsSmartDocument(Kind::velmora));
    EXPECT_EQ(signedOut.supportedSmartDocumentProviders(),
              (std::vector<Provider>{local(LocalModel::Case::qwen3_5__4B),
                                     Provider(LMStudioModel::fromRawValue("studio-model")), ollama("llama3")}));
}

TEST(ProviderQueries, OnDeviceModelsCountTheSystemModelAndKnownFoldersOnly) {
    auto sources = signedIn();
    sources.systemModelAvailable = true;
    ProviderQueries systemOnly(sources);
    EXPECT_EQ(systemOnly.supportedLocalLLMs(), std::vector<Provider>{local(LocalModel::Case::foundationModel)});
    EXPECT_FALSE(systemOnly.canAccessLocalLLMs());
    EXPECT_TRUE(systemOnly.supportsSmartDocument(Kind::local));

    sources.systemModelAvailable = false;
    sources.localModelNames = {"a folder of no known model"};
    ProviderQueries unknownFolder(sources);
    EXPECT_TRUE(unknownFolder.supportedLocalLLMs().empty());
    EXPECT_TRUE(unknownFolder.canAccessLocalLLMs());
    EXPECT_FALSE(unknownFolder.supportsSmartDocument(Kind::local));
}

TEST(ProviderQueries, AnswersWhichKindsCanAnswer) {
    auto sources = signedIn({key(IntegrationType::gemini)});
    sources.ollamaModels = {OllamaModel("llama3")};
    ProviderQueries queries(sources);
    const std::vector<std::pair<Kind, bool>> table{
        {Kind::velmora, true},  {Kind::openAI, false},   {Kind::claude, false}, {Kind::perplexity, false},
        {Kind::gemini, true},   {Kind::mistral, false},  {Kind::local, false},  {Kind::lmStudio, false},
        {Kind::ollama, true},   {Kind::remote, false},   {Kind::unsupported, false}};
    for (const auto& [kind, expected] : table) {
        EXPECT_EQ(queries.supportsSmartDocument(kind), expected) << Provider::rawValue(kind);
    }
    EXPECT_TRUE(queries.supportsSmartDocument());
    EXPECT_FALSE(ProviderQueries(ProviderQueries::Sources{}).supportsSmartDocument());
}

TEST(ProviderQueries, OffersMacsSeenWithinTheHourThatAreNotThisDevice) {
    const auto a = local(LocalModel::Case::gemma4_12B);
    const auto b = ollama("llama3");
    const auto c = local(LocalModel::Case::gptOSS);
    ExposedMacs macs{
        {id("dGhpcw"), mac("dGhpcw", {a}, now - 1min)},         // this device
        {id("ZmlmdHk"), mac("ZmlmdHk", {a, b, c}, now - 59min)},  // listed, in its models' order
        {id("c2l4dHk"), mac("c2l4dHk", {a}, now - 60min)},        // exactly an hour: not listed
    };
    // The key names the entry; the provider carries the record's own device identifier.
    macs.emplace(id("a2V5"), mac("cmVjb3Jk", {b}, now - 5min));
    ProviderQueries queries(signedIn({}, macs));
    const auto fifty = id("ZmlmdHk");
    EXPECT_EQ(queries.supportedRemoteProviders(),
              (std::vector<Provider>{Provider::remote(fifty, a), Provider::remote(fifty, b),
                                     Provider::remote(fifty, c), Provider::remote(id("cmVjb3Jk"), b)}));

    // Without a current device, this device's own record passes too.
    auto sources = signedIn({}, macs);
    sources.currentDeviceID.reset();
    EXPECT_EQ(ProviderQueries(sources).exposedMacs(std::nullopt).size(), 3u);
    EXPECT_EQ(queries.exposedMacs(std::nullopt).size(), 2u);

    // A clock at the start of the representable range does not wrap the hour.
    EXPECT_TRUE(isOfferedMac(id("ZmlmdHk"), mac("ZmlmdHk", {}, distantPast + 1s), std::nullopt, distantPast + 2s));
}

TEST(ProviderQueries, MergesAMacsAccountAndSpaceRecords) {
    const auto a = ollama("a");
    const auto b = ollama("b");
    const auto c = ollama("c");
    const Date ten = now - 30min;
    const Date tenThirty = now;

    auto held = mac("bWFj", {a, b}, ten);
    held.deviceName = "Old name";
    held.deviceColor = "teal";
    auto space = mac("bWFj", {b, c}, tenThirty);
    space.deviceName = "New name";
    space.deviceIconName = "laptop";
    space.allowedTools = std::vector<std::string>{"search"};

    auto result = merged(held, space);
    EXPECT_EQ(result.deviceName, "New name");
    EXPECT_EQ(result.models, (std::vector<Provider>{b, c, a}));
    EXPECT_EQ(result.lastSeenAt, tenThirty);
    EXPECT_EQ(result.deviceColor, "teal");
    EXPECT_EQ(result.deviceIconName, "laptop");
    EXPECT_EQ(result.allowedTools, std::vector<std::string>{"search"});

    // A tie keeps the account's record first; no tools on either side stays absent.
    space.lastSeenAt = ten;
    space.allowedTools.reset();
    auto tie = merged(held, space);
    EXPECT_EQ(tie.deviceName, "Old name");
    EXPECT_EQ(tie.models, (std::vector<Provider>{a, b, c}));
    EXPECT_EQ(tie.allowedTools, std::nullopt);
}

TEST(ProviderQueries, SpaceRecordsCountOnlyForTheirOwnSpaceAndNeverForTheAccountSpace) {
    const auto model = ollama("llama3");
    auto spaceWith = [&](bool isAccountSpace) {
        auto metadata = Models::SpaceMetadata::empty();
        auto encrypted = Models::SpaceEncryptedMetadata::empty();
        Models::Space space{id("c3BhY2U"), std::nullopt, 1, "Trip", Models::Space::Theme::purple(), std::nullopt,
                            false, false, isAccountSpace, false, metadata, encrypted,
                            Models::ItemsSortingMode::createdAt, std::nullopt, std::nullopt, std::nullopt, 1};
        space.encryptedMetadata.setExposedMacs({{id("b25seQ"), mac("b25seQ", {model}, now - 10min)}});
        return space;
    };
    auto sources = signedIn({}, {});
    bool accountSpace = false;
    sources.space = [&](const Identifier& spaceID) -> std::optional<Models::Space> {
        if (spaceID == id("c3BhY2U")) return spaceWith(accountSpace);
        if (spaceID == id("YnJva2Vu")) throw std::runtime_error("disk I/O error");
        return std::nullopt;
    };
    ProviderQueries queries(sources);
    EXPECT_EQ(queries.exposedMacs(id("c3BhY2U")).count(id("b25seQ")), 1u);
    EXPECT_TRUE(queries.exposedMacs(id("b3RoZXI")).empty());
    EXPECT_TRUE(queries.exposedMacs(std::nullopt).empty());
    EXPECT_TRUE(queries.exposedMacs(id("YnJva2Vu")).empty());
    accountSpace = true;
    EXPECT_TRUE(queries.exposedMacs(id("c3BhY2U")).empty());

    // The space-aware list replaces the account-wide remote providers with the space's own.
    accountSpace = false;
    auto withDefault = sources;
    withDefault.remembered.defaultModelForNewBrainstorm = model;
    auto providers = ProviderQueries(withDefault).supportedSmartDocumentProviders(id("c3BhY2U"));
    EXPECT_EQ(providers.available.back(), Provider::remote(id("b25seQ"), model));
    EXPECT_EQ(providers.exposedMacs.size(), 1u);
    EXPECT_FALSE(providers.isPreferredAvailable());
    providers.available.push_back(model);
    EXPECT_TRUE(providers.isPreferredAvailable());
}

TEST(ProviderQueries, FindsIconNamesFromRecordsThenAccountDevicesThenStoredDevices) {
    auto withIcon = mac("b25l", {}, now);
    withIcon.deviceIconName = "desktop";
    ExposedMacs macs{{id("b25l"), withIcon},
                     {id("dHdv"), mac("dHdv", {}, now)},
                     {id("dGhyZWU"), mac("dGhyZWU", {}, now)},
                     {id("Zm91cg"), mac("Zm91cg", {}, now)}};
    auto device = [](std::string_view deviceID, std::optional<std::string> icon) {
        return Models::Device{id(deviceID), "Mac", Models::DeviceColor{Models::DeviceColor::V1::blue}, std::move(icon),
                              Data(32, 3), Data(32, 4)};
    };
    auto sources = signedIn();
    sources.account->devices = {device("dHdv", "laptop"), device("b25l", "ignored")};
    std::vector<Identifier> asked;
    sources.devices = [&](const std::vector<Identifier>& ids) {
        asked = ids;
        return std::vector<Models::Device>{device("dGhyZWU", "tower"), device("dHdv", "not this one")};
    };
    EXPECT_EQ(ProviderQueries(sources).exposedMacIconNames(macs),
              (std::map<Identifier, std::string>{
                  {id("b25l"), "desktop"}, {id("dHdv"), "laptop"}, {id("dGhyZWU"), "tower"}}));
    EXPECT_EQ(asked, (std::vector<Identifier>{id("Zm91cg"), id("dGhyZWU")}));

    sources.devices = [](const std::vector<Identifier>&) -> std::vector<Models::Device> {
        throw std::runtime_error("database is locked");
    };
    EXPECT_EQ(ProviderQueries(sources).exposedMacIconNames(macs).size(), 2u);
    EXPECT_TRUE(ProviderQueries(sources).exposedMacIconNames({}).empty());
}

TEST(ProviderQueries, AddsRemoteProvidersWithoutDuplicates) {
    const auto p = ollama("p");
    const auto q = ollama("q");
    EXPECT_EQ(addingRemoteProviders({p, q, p}, {}), (std::vector<Provider>{p, q}));
    ExposedMacs macs{{id("b25l"), mac("b25l", {p, p}, now)}, {id("dHdv"), mac("dHdv", {p}, now)}};
    EXPECT_EQ(addingRemoteProviders({q}, macs),
              (std::vector<Provider>{q, Provider::remote(id("b25l"), p), Provider::remote(id("dHdv"), p)}));
}

// A document with one turn that the account asked of the given provider.
Models::SmartDocument documentAnsweredBy(const Provider& provider) {
    auto turn = JSON::decode(
        R"({"date":"2023-11-14T22:13:20.000000Z","id":"dDE","system_prompt":"DEFAULT_SYSTEM_PROMPT","type":"turn",)"
        R"("user_input":{"content":"Hi","type":"user_input","user":{"id":"YWNjb3VudA","type":"account"}},)"
        R"("outputs":[]})");
    turn.set("provider", provider.toJSON());
    return Models::SmartDocument::fromJSON(JSON::dictionary({{"messages", JSON::array({turn})}}));
}

TEST(ProviderQueries, ChoosesTheBestConversationProvider) {
    const auto sonnet = Provider(ClaudeModel(Models::ClaudeFamily::Case::sonnet4p6));
    const auto gemma = local(LocalModel::Case::gemma4_12B);
    const auto qwen = local(LocalModel::Case::qwen3_5__9B);
    const auto nano = velmora(OpenAIFamily::Case::gpt5Nano);
    const auto nano54 = velmora(OpenAIFamily::Case::gpt5p4Nano);
    const auto answered = documentAnsweredBy(sonnet);
    const auto empty = Models::SmartDocument{};

    struct Case {
        const char* name;
        bool signedIn;
        std::optional<Models::SmartDocument> document;
        std::vector<Provider> available;
        Provider expected;
    };
    const std::vector<Case> table{
        {"nobody signed in", false, answered, {sonnet}, nano},
        {"the document's own last turn wins over the default", true, answered, {sonnet, gemma, qwen}, sonnet},
        {"a document with messages skips the default", true, answered, {gemma, qwen}, qwen},
        {"a new document takes the default", true, empty, {gemma, qwen}, gemma},
        {"no document takes the default", true, std::nullopt, {gemma, qwen}, gemma},
        {"an unavailable default falls to the last used", true, empty, {qwen}, qwen},
        {"the service's newer nano model", true, std::nullopt, {nano, nano54}, nano54},
        {"the list's fallback", true, std::nullopt, {ollama("x")}, ollama("x")},
        {"an empty list", true, std::nullopt, {}, nano},
    };
    for (const auto& row : table) {
        auto sources = signedIn();
        if (!row.signedIn) sources.account.reset();
        sources.remembered.defaultModelForNewBrainstorm = gemma;
        sources.remembered.lastSmartDocumentProvider = qwen;
        EXPECT_EQ(ProviderQueries(sources).bestSmartDocumentProvider(row.document, row.available), row.expected)
            << row.name;
    }
}

TEST(ProviderQueries, ChoosesTheSearchProvider) {
    const auto sonar = Provider(VelmoraModel(PerplexityModel(PerplexityFamily::Case::sonar)));
    const auto directSonar = Provider(PerplexityModel(PerplexityFamily::Case::sonar));
    const auto sonarPro = Provider(PerplexityModel(PerplexityFamily::Case::sonarPro));

    EXPECT_EQ(ProviderQueries(signedIn()).bestSmartDocumentProviderForSearch(), sonar);
    // A remembered provider that is no longer supported: the first cheapest that can search, direct ones first.
    auto sources = signedIn({key(IntegrationType::perplexity)});
    sources.remembered.lastSearchProvider = Provider::remote(id("Z29uZQ"), sonarPro);
    EXPECT_EQ(ProviderQueries(sources).bestSmartDocumentProviderForSearch(), directSonar);
    sources.remembered.lastSearchProvider = sonarPro;
    EXPECT_EQ(ProviderQueries(sources).bestSmartDocumentProviderForSearch(), sonarPro);

    ProviderQueries::Sources signedOut;
    signedOut.ollamaModels = {OllamaModel("llama3")};
    EXPECT_EQ(ProviderQueries(signedOut).bestSmartDocumentProviderForSearch(), std::nullopt);
}

TEST(ProviderQueries, ChoosesARenameProviderAndAnImageFallback) {
    const auto studioText = Provider(LMStudioModel::fromRawValue("text-only"));
    const auto gemmaImages = local(LocalModel::Case::gemma4_12B);
    const auto nano = velmora(OpenAIFamily::Case::gpt5Nano);
    const auto cloudOllama = ollama("gpt-oss:120b-cloud");
    const auto ollamaA = ollama("alpha");
    const auto ollamaB = ollama("beta");
    const auto remoteA = Provider::remote(id("bWFj"), ollamaA);
    ASSERT_TRUE(gemmaImages.supportsImageProcessing());
    ASSERT_FALSE(studioText.supportsImageProcessing());
    ASSERT_FALSE(ollamaA.supportsImageProcessing());
    ASSERT_TRUE(OllamaModel("gpt-oss:120b-cloud").isCloud());

    struct Case {
        const char* name;
        std::vector<Provider> providers;
        std::optional<RenameChoice> expected;
    };
    const std::vector<Case> table{
        {"a server model first, an on-device image reader as fallback",
         concat({{nano, gemmaImages, studioText}, providersOf(VelmoraModel::supportedCases())}),
         RenameChoice{studioText, gemmaImages}},
        {"ollama models that agree on images go by description", {ollamaB, ollamaA}, RenameChoice{ollamaA, std::nullopt}},
        {"on-device before an ollama cloud model", {cloudOllama, gemmaImages}, RenameChoice{gemmaImages, std::nullopt}},
        {"cloud keys only", providersOf(OpenAIModel::supportedCases()), std::nullopt},
        {"the system model alone", {local(LocalModel::Case::foundationModel)}, std::nullopt},
        {"the same remote model twice is one candidate", {remoteA, remoteA}, RenameChoice{remoteA, std::nullopt}},
        {"other Macs after this one", {remoteA, ollamaB}, RenameChoice{ollamaB, std::nullopt}},
    };
    for (const auto& row : table) EXPECT_EQ(selectRenameProvider(row.providers), row.expected) << row.name;
    EXPECT_EQ(renameCandidates({remoteA, remoteA, ollamaB}), (std::vector<Provider>{ollamaB, remoteA}));

    // Without the service's nano model, its cheapest models are the candidates; the system model never is.
    std::vector<Provider> serviceWithoutNano{local(LocalModel::Case::foundationModel)};
    for (const auto& model : VelmoraModel::supportedCases()) {
        if (!(Provider(model) == nano)) serviceWithoutNano.emplace_back(model);
    }
    for (const auto& candidate : renameCandidates(serviceWithoutNano)) {
        EXPECT_EQ(candidate.kind(), Kind::velmora) << candidate.description();
        EXPECT_TRUE(candidate.isLeastExpensive()) << candidate.description();
    }
}

Models::Attachment attachment(Models::AttachmentMetadata::AttachmentType type,
                              Models::AttachmentEncryptedMetadata encrypted,
                              std::optional<std::pair<UTTypeExtensions::UTType, std::optional<std::string>>> file) {
    Models::Attachment result{id("YXR0YWNo"),
                              id("aXRlbQ"),
                              id("ZGV2"),
                              std::nullopt,
                              std::nullopt,
                              std::nullopt,
                              std::nullopt,
                              1,
                              Data(32, 0x5E),
                              Models::AttachmentMetadata(2, type, std::nullopt, std::nullopt, std::nullopt),
                              std::move(encrypted),
                              Models::Attachment::UploadEncodingState::finished,
                              now,
                              now,
                              std::nullopt,
                              false,
                              std::nullopt,
                              std::nullopt,
                              1,
                              {}};
    if (file) {
        result.file = Models::AttachmentFile{result.id, file->first, 10, Models::AttachmentFile::State::complete,
                                             Data{9}, 65536, 1, file->second, now};
    }
    return result;
}

TEST(ProviderQueries, TellsWhetherAnAttachmentsContentIsAtHand) {
    using Type = Models::AttachmentMetadata::AttachmentType;
    using UTTypeExtensions::UTType;
    const auto fileMetadata = Models::AttachmentEncryptedMetadata::file("a");
    auto thumbnail = [&](std::optional<std::string> path) {
        auto child = attachment(Type::Case::thumbnail, fileMetadata, std::pair{UTType::png(), path});
        child.parentID = id("YXR0YWNo");
        return child;
    };
    enum class Lookup { localThumbnail, remoteThumbnail, none, throws };
    struct Case {
        const char* name;
        Models::Attachment attachment;
        Lookup lookup;
        bool expected;
    };
    const std::vector<Case> table{
        {"a note without a file", attachment(Type::Case::file, Models::AttachmentEncryptedMetadata::note("n", "t"),
                                             std::nullopt),
         Lookup::none, true},
        {"a file record without a file", attachment(Type::Case::file, fileMetadata, std::nullopt), Lookup::none, false},
        {"a local file", attachment(Type::Case::file, fileMetadata, std::pair{UTType::pdf(), "a.pdf"}), Lookup::none,
         true},
        {"a remote PDF", attachment(Type::Case::file, fileMetadata, std::pair{UTType::pdf(), std::nullopt}),
         Lookup::localThumbnail, false},
        {"a remote picture with a local thumbnail",
         attachment(Type::Case::file, fileMetadata, std::pair{UTType::png(), std::nullopt}), Lookup::localThumbnail,
         true},
        {"a remote picture whose thumbnail is remote too",
         attachment(Type::Case::file, fileMetadata, std::pair{UTType::png(), std::nullopt}), Lookup::remoteThumbnail,
         false},
        {"a remote picture whose thumbnail read fails",
         attachment(Type::Case::file, fileMetadata, std::pair{UTType::png(), std::nullopt}), Lookup::throws, false},
    };
    for (const auto& row : table) {
        auto lookup = [&](const Models::Attachment&) -> std::optional<Models::Attachment> {
            switch (row.lookup) {
            case Lookup::localThumbnail:
                return thumbnail("t.png");
            case Lookup::remoteThumbnail:
                return thumbnail(std::nullopt);
            case Lookup::none:
                return std::nullopt;
            case Lookup::throws:
                throw std::runtime_error("database is locked");
            }
            return std::nullopt;
        };
        EXPECT_EQ(canProcessAttachmentWithAI(row.attachment, lookup), row.expected) << row.name;
    }
}

}  // namespace
}  // namespace quoril::ApplicationStore
