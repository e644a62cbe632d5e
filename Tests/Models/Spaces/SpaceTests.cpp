#include "Models/ModelTestSupport.hpp"
#include "Models/Coding/ModelErrors.hpp"
#include "Models/Accounts/RemotePublicKey.hpp"
#include "Models/Spaces/RemoteSpace.hpp"
#include "Models/Spaces/Space.hpp"
#include "Models/Spaces/SpaceKeyPair.hpp"
#include "Models/Spaces/SpaceMetadata.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace quoril::Models {
namespace {

using namespace Testing;
using Theme = Space::Theme;

const JSON publicKeyObject = parse(R"({"id":"a2V5","space_id":"c3BhY2U","data":"AQID","generation":2})");
const JSON spaceObject = parse(R"({"id":"c3BhY2U","generation":4,"name":"Garden","theme":"purple.2",
    "parent_id":"cGFyZW50","email_address":"garden@example.com","metadata":{"version":3,"is_locked":true},
    "encrypted_metadata":"AAEC","deleted_at":"2024-03-07T10:11:12.123456Z",
    "public_keys":[{"id":"a2V5","space_id":"c3BhY2U","data":"AQID","generation":2}]})");
const JSON macObject =
    parse(R"({"device_id":"bWFj","device_name":"Studio","last_seen_at":"2024-03-07T10:11:12.000000Z","models":[]})");

template <typename Document>
void expectDocumentError(const JSON& value, JSONDocumentErrorCase errorCase) {
    auto error = thrownError<typename Document::DecodingError>([&] { Document{value}; });
    EXPECT_TRUE(error && error->errorCase() == errorCase) << value.encode();
}

TEST(SpaceTheme, ReadsTheTenTextsAndFallsBackToLightBlue) {
    EXPECT_EQ(Theme::fromRawValue("purple.2"), Theme::v2(Theme::V2::purple));
    EXPECT_EQ(Theme::fromRawValue("green.1"), Theme::v1(Theme::V1::green));
    EXPECT_EQ(Theme::fromRawValue("green.2"), Theme::green());
    for (const char* text : {"Purple.2", "purple-2", "purple.3", ""}) {
        EXPECT_EQ(Theme::fromRawValue(text), Theme::v1(Theme::V1::lightBlue)) << text;
        EXPECT_EQ(Theme::fromRaw(text), std::nullopt) << text;
    }
    std::set<std::string_view> texts;
    for (Theme::V1 v1 : Theme::allV1Cases) texts.insert(Theme::v1(v1).rawValue());
    for (Theme::V2 v2 : Theme::allV2Cases) texts.insert(Theme::v2(v2).rawValue());
    EXPECT_EQ(texts.size(), 10u);
    for (std::string_view text : texts) EXPECT_EQ(Theme::fromRawValue(text).rawValue(), text);
    EXPECT_EQ(Theme::default_().rawValue(), "default.2");
    EXPECT_EQ(Theme::v1(Theme::V1::darkBlue).v1Value(), Theme::V1::darkBlue);
    EXPECT_EQ(Theme::v1(Theme::V1::darkBlue).v2Value(), std::nullopt);
    EXPECT_EQ(Theme::blue().v2Value(), Theme::V2::blue);

    std::set<std::string_view> drawn;
    for (int draw = 0; draw < 600; ++draw) drawn.insert(Theme::random().rawValue());
    EXPECT_EQ(drawn,
              (std::set<std::string_view>{"dark-blue.1", "green.1", "light-blue.1", "orange.1", "pink.1", "yellow.1"}));
}

TEST(SpaceTheme, BackgroundsAndSortingModesMatchExactly) {
    EXPECT_EQ(Space::backgroundFromRawValue("default-2"), Space::Background::default2);
    EXPECT_EQ(Space::backgroundFromRawValue("default.2"), std::nullopt);
    EXPECT_EQ(Space::rawValue(Space::Background::blue3), "blue-3");
    EXPECT_EQ(itemsSortingModeFromRawValue("createdAt"), std::nullopt);
    EXPECT_EQ(itemsSortingModeFromRawValue("created_at"), ItemsSortingMode::createdAt);
    EXPECT_EQ(rawValue(ItemsSortingMode::kind), "kind");
}

TEST(SpaceMetadata, ChecksTheVersionAndKeepsOtherMembers) {
    EXPECT_EQ(SpaceMetadata::empty().json(), parse(R"({"version":1})"));
    EXPECT_FALSE(SpaceMetadata::empty().isLocked());
    EXPECT_TRUE(SpaceEncryptedMetadata::empty().exposedMacs().empty());
    expectDocumentError<SpaceMetadata>(parse("[]"), JSONDocumentErrorCase::invalidJSON);
    expectDocumentError<SpaceEncryptedMetadata>(JSON("x"), JSONDocumentErrorCase::invalidJSON);
    expectDocumentError<SpaceMetadata>(parse(R"({"is_locked":true})"), JSONDocumentErrorCase::missingVersion);
    expectDocumentError<SpaceMetadata>(parse(R"({"version":"1"})"), JSONDocumentErrorCase::missingVersion);
    // The constructor takes only the bare object; the older wrapper is a stored form.
    expectDocumentError<SpaceMetadata>(parse(R"({"dictionary":{"version":1}})"), JSONDocumentErrorCase::missingVersion);
    SpaceMetadata fractional(parse(R"({"version":2.7,"extra":[1]})"));
    EXPECT_EQ(fractional.version(), 2);
    EXPECT_EQ(fractional.dictionary("extra"), std::nullopt);
    EXPECT_EQ(*fractional.json().find("extra"), parse("[1]"));
    // Any JSON number counts, also one no 64-bit integer holds.
    EXPECT_EQ(SpaceMetadata(parse(R"({"version":1e300})")).json(), parse(R"({"version":1e300})"));
    EXPECT_EQ(SpaceEncryptedMetadata::fromJSON(parse(R"({"version":-1e300})")).json(), parse(R"({"version":-1e300})"));

    const struct {
        const char* json;
        bool isLocked;
    } locks[] = {{R"({"version":1,"is_locked":true})", true},
                 {R"({"version":1,"is_locked":1})", false},
                 {R"({"version":1,"is_locked":"true"})", false}};
    for (const auto& [text, isLocked] : locks) EXPECT_EQ(SpaceMetadata(parse(text)).isLocked(), isLocked) << text;
    SpaceMetadata unlocked = SpaceMetadata::empty();
    unlocked.setIsLocked(false);
    EXPECT_EQ(unlocked.json(), parse(R"({"version":1,"is_locked":false})"));
}

TEST(SpaceMetadata, StoredFormReadsTheOlderWrapperOnce) {
    SpaceMetadata wrapped = SpaceMetadata::fromJSON(parse(R"({"dictionary":{"version":1,"is_locked":true}})"));
    EXPECT_TRUE(wrapped.isLocked());
    EXPECT_EQ(wrapped.json(), parse(R"({"version":1,"is_locked":true})"));
    for (const char* text : {R"({"dictionary":{"is_locked":true}})", R"({"dictionary":{"dictionary":{"version":1}}})",
                             R"({"dictionary":3})"}) {
        auto error = thrownError<SpaceMetadata::DecodingError>([&] { SpaceMetadata::fromJSON(parse(text)); });
        EXPECT_TRUE(error && error->errorCase() == JSONDocumentErrorCase::missingVersion) << text;
    }
    for (const JSON& value : {JSON("text"), JSON(3)})
        EXPECT_TRUE(isDecodingError(thrownError<DecodingError>([&] { SpaceEncryptedMetadata::fromJSON(value); }),
                                    DecodingError::Case::typeMismatch, "Expected JSON object"));
    SpaceEncryptedMetadata metadata(parse(R"({"version":1,"day":"2024-03-07","other":{"a":1}})"));
    EXPECT_EQ(SpaceEncryptedMetadata::fromJSON(metadata.toJSON()), metadata);
}

TEST(SpaceMetadata, ExposedMacsSkipWhatDoesNotRead) {
    JSON object = JSON::dictionary(
        {{"version", 1},
         {"exposed_macs", JSON::dictionary({{"bWFj", macObject}, {"bad!name", macObject}, {"bnVtYmVy", 3}})}});
    SpaceEncryptedMetadata metadata(object);
    auto macs = metadata.exposedMacs();
    ASSERT_EQ(macs.size(), 1u);
    EXPECT_EQ(macs.begin()->first, Identifier::fromBase64URLEncoded("bWFj"));
    EXPECT_EQ(macs.begin()->second.deviceName, "Studio");

    ExposedMac second = macs.begin()->second;
    second.deviceID = Identifier::fromBase64URLEncoded("c2Vjb25k");
    macs.emplace(second.deviceID, second);
    metadata.setExposedMacs(macs);
    EXPECT_EQ(metadata.exposedMacs(), macs);
    metadata.setExposedMacs({});
    EXPECT_EQ(*metadata.json().find("exposed_macs"), JSON::dictionary());
}

TEST(RemotePublicKey, ReadsStructureBeforeIdentifiers) {
    const RemoteCodingError publicKeyError = RemoteCodingError::invalidJSONObjectForType("PublicKey");
    RemotePublicKey key = RemotePublicKey::parse(publicKeyObject);
    EXPECT_EQ(key, (RemotePublicKey{Identifier::fromBase64URLEncoded("a2V5"),
                                    Identifier::fromBase64URLEncoded("c3BhY2U"), Data{1, 2, 3}, 2}));
    EXPECT_EQ(RemotePublicKey::parse(key.json()), key);
    EXPECT_EQ(RemotePublicKey::fromJSON(key.toJSON()), key);
    EXPECT_EQ(RemotePublicKey::parse(with(publicKeyObject, "generation", 3.0)).generation, 3);
    EXPECT_EQ(RemotePublicKey::parse(with(publicKeyObject, "generation", 3.9)).generation, 3);

    for (const JSON& object :
         {JSON::dictionary(), with(publicKeyObject, "generation", "3"), with(publicKeyObject, "data", "a*"),
          with(with(publicKeyObject, "id", "a!"), "generation", std::nullopt)})
        EXPECT_EQ(thrownError<RemoteCodingError>([&] { RemotePublicKey::parse(object); }), publicKeyError);
    EXPECT_TRUE(isIdentifierError(
        thrownError<Identifier::Error>([&] { RemotePublicKey::parse(with(publicKeyObject, "id", "a!")); }), "a!"));
    EXPECT_TRUE(isIdentifierError(
        thrownError<Identifier::Error>([&] { RemotePublicKey::parse(with(publicKeyObject, "space_id", "s!")); }),
        "s!"));
}

TEST(RemoteEncryptedPrivateKey, ReadsStructureBeforeIdentifiers) {
    const JSON object = parse(R"({"id":"ZW50cnk","public_key_id":"a2V5","encrypted_data":"BAUG"})");
    const RemoteCodingError error = RemoteCodingError::invalidJSONObjectForType("RemoteEncryptedPrivateKey");
    RemoteEncryptedPrivateKey key = RemoteEncryptedPrivateKey::parse(object);
    EXPECT_EQ(key.encryptedData, (Data{4, 5, 6}));
    EXPECT_EQ(key.json(), object);
    EXPECT_EQ(RemoteEncryptedPrivateKey::fromJSON(key.toJSON()), key);
    for (const JSON& bad : {JSON::dictionary(), with(object, "encrypted_data", std::nullopt),
                            with(with(object, "encrypted_data", "a*"), "id", "i!")})
        EXPECT_EQ(thrownError<RemoteCodingError>([&] { RemoteEncryptedPrivateKey::parse(bad); }), error);
    JSON bothBad = with(with(object, "id", "i!"), "public_key_id", "p!");
    EXPECT_TRUE(
        isIdentifierError(thrownError<Identifier::Error>([&] { RemoteEncryptedPrivateKey::parse(bothBad); }), "i!"));
}

TEST(SpaceKeyPair, SortsByGenerationAloneAndGivesOnlyThePublicHalf) {
    auto pair = [](std::int64_t generation, std::uint8_t key) {
        return SpaceKeyPair{Identifier::fromBase64URLEncoded("a2V5"), Identifier::fromBase64URLEncoded("c3BhY2U"),
                            generation, Data{key}, Data{key, key}};
    };
    std::vector<SpaceKeyPair> pairs{pair(1, 1), pair(3, 3), pair(2, 2)};
    std::stable_sort(pairs.begin(), pairs.end(), SpaceKeyPair::Comparator::newestFirst());
    EXPECT_EQ(pairs[0].generation, 3);
    EXPECT_EQ(pairs[2].generation, 1);
    std::stable_sort(pairs.begin(), pairs.end(), SpaceKeyPair::Comparator{SpaceKeyPair::Comparator::Order::forward});
    EXPECT_EQ(pairs[0].generation, 1);
    EXPECT_EQ(pairs[2].generation, 3);

    for (auto comparator : {SpaceKeyPair::Comparator::newestFirst(), SpaceKeyPair::Comparator{}})
        EXPECT_EQ(comparator.compare(pair(2, 1), pair(2, 9)), ComparisonResult::orderedSame);
    EXPECT_EQ(SpaceKeyPair::Comparator::newestFirst().compare(pair(1, 1), pair(2, 2)),
              ComparisonResult::orderedDescending);
    EXPECT_NE(pair(2, 1), pair(2, 9));
    EXPECT_NE(SpaceKeyPair::Comparator::newestFirst(), SpaceKeyPair::Comparator{});
    EXPECT_EQ(pair(2, 7).remotePublicKey(), (RemotePublicKey{Identifier::fromBase64URLEncoded("a2V5"),
                                                             Identifier::fromBase64URLEncoded("c3BhY2U"), Data{7}, 2}));
}

TEST(RemoteSpace, ReadsInItsCheckOrder) {
    const RemoteCodingError spaceError = RemoteCodingError::invalidJSONObjectForType("RemoteSpace");
    RemoteSpace space = RemoteSpace::fromWire(spaceObject);
    EXPECT_EQ(space.parentID, Identifier::fromBase64URLEncoded("cGFyZW50"));
    EXPECT_EQ(space.publicKeys, (std::vector<RemotePublicKey>{RemotePublicKey::parse(publicKeyObject)}));
    EXPECT_EQ(space.encryptedMetadata, (Data{0, 1, 2}));
    EXPECT_EQ(space.deletedAt, dateAt(1709806272123456));

    const struct {
        const char* key;
        JSON value;
        std::function<bool(const RemoteSpace&)> check;
    } lenient[] = {
        {"generation", 3.9, [](const RemoteSpace& read) { return read.generation == 3; }},
        {"parent_id", nullptr, [](const RemoteSpace& read) { return !read.parentID; }},
        {"email_address", nullptr, [](const RemoteSpace& read) { return !read.emailAddress; }},
        {"public_keys", JSON::array(),
         [](const RemoteSpace& read) { return read.publicKeys && read.publicKeys->empty(); }},
        {"public_keys", parse("[1]"), [](const RemoteSpace& read) { return !read.publicKeys; }},
        {"metadata", parse("[1]"), [](const RemoteSpace& read) { return !read.metadata; }},
        {"encrypted_metadata", "a*b", [](const RemoteSpace& read) { return !read.encryptedMetadata; }},
        {"deleted_at", "yesterday", [](const RemoteSpace& read) { return !read.deletedAt; }},
        {"deleted_at", 5, [](const RemoteSpace& read) { return !read.deletedAt; }},
        {"theme", "no-such.9", [](const RemoteSpace& read) { return read.theme == "no-such.9"; }},
    };
    for (const auto& [key, value, check] : lenient)
        EXPECT_TRUE(check(RemoteSpace::fromWire(with(spaceObject, key, value)))) << key;
    EXPECT_FALSE(RemoteSpace::fromWire(with(spaceObject, "public_keys", std::nullopt)).publicKeys);

    JSON badID = with(spaceObject, "id", "a!b");
    EXPECT_TRUE(isIdentifierError(thrownError<Identifier::Error>([&] { RemoteSpace::fromWire(badID); }), "a!b"));
    EXPECT_TRUE(isIdentifierError(
        thrownError<Identifier::Error>([&] { RemoteSpace::fromWire(with(badID, "parent_id", "p!")); }), "p!"));
    for (const JSON& object : {JSON::dictionary(), with(spaceObject, "generation", "3"),
                               with(badID, "name", std::nullopt), with(spaceObject, "theme", 1)})
        EXPECT_EQ(thrownError<RemoteCodingError>([&] { RemoteSpace::fromWire(object); }), spaceError);
    JSON badSecondKey =
        with(spaceObject, "public_keys", JSON::array({publicKeyObject, with(publicKeyObject, "data", std::nullopt)}));
    EXPECT_EQ(thrownError<RemoteCodingError>([&] { RemoteSpace::fromWire(badSecondKey); }),
              RemoteCodingError::invalidJSONObjectForType("PublicKey"));
}

TEST(RemoteSpace, WritesOnlyWhatIsPresent) {
    RemoteSpace space = RemoteSpace::fromWire(spaceObject);
    EXPECT_EQ(space.json(), spaceObject);
    EXPECT_EQ(RemoteSpace::fromWire(space.json()), space);
    EXPECT_EQ(RemoteSpace::fromJSON(space.toJSON()), space);
    EXPECT_EQ(std::hash<RemoteSpace>()(RemoteSpace::fromWire(spaceObject)), std::hash<RemoteSpace>()(space));

    RemoteSpace bare{space.id,     std::nullopt, 1,           "Bare", "x", std::nullopt, std::nullopt,
                     std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(bare.json(), parse(R"({"id":"c3BhY2U","generation":1,"name":"Bare","theme":"x"})"));
    EXPECT_EQ(bare.json().encode(), R"({"generation":1,"id":"c3BhY2U","name":"Bare","theme":"x"})");
    EXPECT_EQ(bare.toJSON(), bare.json());
    bare.metadata = JSON(3);
    EXPECT_EQ(*bare.json().find("metadata"), JSON::dictionary());

    // The coded form reads null as absent but fails on a present value that does not read.
    EXPECT_EQ(RemoteSpace::fromJSON(with(bare.toJSON(), "parent_id", nullptr)).parentID, std::nullopt);
    EXPECT_TRUE(isDecodingError(
        thrownError<DecodingError>([&] { RemoteSpace::fromJSON(with(space.toJSON(), "encrypted_metadata", "a*")); }),
        DecodingError::Case::typeMismatch));
    EXPECT_TRUE(isDecodingError(
        thrownError<DecodingError>([&] { RemoteSpace::fromJSON(with(bare.toJSON(), "name", std::nullopt)); }),
        DecodingError::Case::keyNotFound));
}

TEST(Space, BuiltFromItsServerFormHasNoLocalChanges) {
    RemoteSpace remote = RemoteSpace::fromWire(spaceObject);
    SpaceEncryptedMetadata opened(parse(R"({"version":1,"day":"2024-03-07"})"));
    Space space = Space::fromRemote(remote, opened, true);
    EXPECT_FALSE(space.hasLocalChanges());
    EXPECT_EQ(space.uiVersion, 1);
    EXPECT_EQ(space.sortItemsBy, ItemsSortingMode::createdAt);
    EXPECT_EQ(space.background, std::nullopt);
    EXPECT_TRUE(space.isAccountSpace);
    EXPECT_FALSE(space.isPinned || space.isMoodboard || space.isGroupedByDay);
    EXPECT_TRUE(space.isLocked());
    EXPECT_EQ(space.metadata.json(), parse(R"({"version":3,"is_locked":true})"));
    EXPECT_EQ(space.day(), (DayDate{2024, 3, 7}));
    EXPECT_EQ(space.theme, Theme::purple());

    RemoteSpace back = space.remoteSpace(Data{9});
    EXPECT_EQ(back.id, remote.id);
    EXPECT_EQ(back.parentID, remote.parentID);
    EXPECT_EQ(back.generation, 4);
    EXPECT_EQ(back.theme, "purple.2");
    EXPECT_EQ(back.metadata, remote.metadata);
    EXPECT_EQ(back.emailAddress, remote.emailAddress);
    EXPECT_EQ(back.encryptedMetadata, Data{9});
    EXPECT_FALSE(back.publicKeys || back.deletedAt);

    // Unusable server values are absorbed.
    RemoteSpace odd = remote;
    odd.theme = "mauve.7";
    odd.metadata = parse(R"({"is_locked":true})");
    Space absorbed = Space::fromRemote(odd, SpaceEncryptedMetadata::empty(), false);
    EXPECT_EQ(absorbed.theme, Theme::v1(Theme::V1::lightBlue));
    EXPECT_EQ(absorbed.metadata, SpaceMetadata::empty());
    EXPECT_FALSE(absorbed.isLocked());
    EXPECT_EQ(absorbed.remoteSpace(std::nullopt).theme, "light-blue.1");
    odd.metadata = JSON(3);
    EXPECT_EQ(Space::fromRemote(odd, SpaceEncryptedMetadata::empty(), false).metadata, SpaceMetadata::empty());
    // Any number is a version, also one beyond the 64-bit integers.
    odd.metadata = parse(R"({"version":1e300})");
    EXPECT_EQ(Space::fromRemote(odd, SpaceEncryptedMetadata::empty(), false).metadata.json(), *odd.metadata);
    odd.metadata.reset();
    EXPECT_EQ(Space::fromRemote(odd, SpaceEncryptedMetadata::empty(), false).metadata, SpaceMetadata::empty());
}

TEST(Space, LocalChangesCompareOnlyTheServerValues) {
    const Space base = Space::fromRemote(RemoteSpace::fromWire(spaceObject), SpaceEncryptedMetadata::empty(), false);
    const std::function<void(Space&)> unchanged[] = {
        [](Space& space) { space.isPinned = true; },
        [](Space& space) { space.background = Space::Background::green2; },
        [](Space& space) { space.sortItemsBy = ItemsSortingMode::name; },
        [](Space& space) { space.uiVersion = 7; },
        [](Space& space) { space.generation = 9; },
    };
    for (const auto& change : unchanged) {
        Space space = base;
        change(space);
        EXPECT_FALSE(space.hasLocalChanges());
        EXPECT_NE(space, base);
    }
    const std::function<void(Space&)> changed[] = {
        [](Space& space) { space.name = "Other"; },
        [](Space& space) { space.theme = Theme::blue(); },
        [](Space& space) { space.emailAddress.reset(); },
        [](Space& space) { space.metadata.setIsLocked(false); },
        [](Space& space) { space.encryptedMetadata.setExposedMacs({}); },
        [](Space& space) { space.compareBase.reset(); },
    };
    for (const auto& change : changed) {
        Space space = base;
        change(space);
        EXPECT_TRUE(space.hasLocalChanges());
    }
    Space fromNone = Space::fromRemote(RemoteSpace::fromWire(with(spaceObject, "email_address", std::nullopt)),
                                       SpaceEncryptedMetadata::empty(), false);
    fromNone.emailAddress = "new@example.com";
    EXPECT_TRUE(fromNone.hasLocalChanges());
}

TEST(Space, DayReadsOnlyATextDay) {
    for (const char* text : {R"({"version":1,"day":20240307})", R"({"version":1,"day":"March"})", R"({"version":1})"})
        EXPECT_EQ(SpaceEncryptedMetadata(parse(text)).day(), std::nullopt) << text;
}

TEST(Space, NamesAreTrimmedOfUnicodeWhiteSpace) {
    EXPECT_FALSE(Space::isValidName("  \t\n"));
    EXPECT_FALSE(Space::isValidName(""));
    EXPECT_FALSE(Space::isValidName("\u3000\u2028\u00a0\u0085"));
    EXPECT_TRUE(Space::isValidName(" a "));
    EXPECT_EQ(Space::normalizeName("  My garden \n"), "My garden");
    EXPECT_EQ(Space::normalizeName("\u2003Caf\u00e9\u3000"), "Caf\u00e9");
    // A zero-width space is no white space.
    EXPECT_EQ(Space::normalizeName("\u200b x"), "\u200b x");
    // A name from the file system need not be UTF-8: each ill-formed part becomes U+FFFD, so the stored name
    // can always be written and read back as JSON.
    for (auto [name, normalized] :
         {std::pair{" \xff ", "\ufffd"}, std::pair{"Caf\xc3 \xe2\x82\n", "Caf\ufffd \ufffd"}}) {
        EXPECT_EQ(Space::normalizeName(name), normalized);
        JSON stored = JSON::dictionary({{"name", Space::normalizeName(name)}});
        EXPECT_EQ(JSON::decode(stored.encode()), stored);
    }
}

}  // namespace
}  // namespace quoril::Models
