#include "ApplicationStore/Sync/Merge.hpp"

#include "ApplicationStore/Helpers/HelpersTestSupport.hpp"
#include "ApplicationStore/Helpers/StringHelpers.hpp"
#include "Encryption/Symmetric.hpp"
#include "Models/SmartDocuments/SmartDocumentOutputs.hpp"
#include "TextMerge/TextMerge.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quoril::ApplicationStore {
namespace {

using Models::AttachmentEncryptedMetadata;
using Models::AttachmentLink;
using Models::AttachmentTarget;
using Models::SmartDocument;
using Testing::identifier;

SmartDocument::Turn turnAt(const char* id, std::int64_t date, bool hasOutputs, SmartDocument::TurnState state) {
    std::vector<SmartDocument::AssistantOutputOrTool> outputs;
    if (hasOutputs)
        outputs.emplace_back(SmartDocument::AssistantOutput{identifier("b3V0"), "answer", std::nullopt, std::nullopt});
    auto turn = Testing::turn(id, "question", std::move(outputs), state);
    turn.date = Models::Testing::dateAt(date);
    return turn;
}

SmartDocument::Message annotationAt(const char* text, std::int64_t date) {
    return SmartDocument::UserAnnotation{identifier("bm90ZQ"), SmartDocument::User::account(identifier("dXNlcg")), text,
                                         Models::Testing::dateAt(date)};
}

TEST(MergeMessages, ConflictRule) {
    using State = SmartDocument::TurnState;
    struct Case {
        const char* label;
        SmartDocument::Message local, remote;
        bool localWins;
    };
    const Case cases[] = {
        {"terminal beats running", turnAt("dA", 1, false, State::completed()),
         turnAt("dA", 9, true, State::processing()), true},
        {"terminal remote beats running local", turnAt("dA", 9, true, State::pending()),
         turnAt("dA", 1, false, State::failed()), false},
        {"neither terminal, only remote has outputs", turnAt("dA", 9, false, State::processing()),
         turnAt("dA", 1, true, State::processing()), false},
        {"both terminal, only local has outputs", turnAt("dA", 1, true, State::completed()),
         turnAt("dA", 9, false, State::canceled()), true},
        {"equal dates keep remote", turnAt("dA", 5, true, State::completed()),
         turnAt("dA", 5, true, State::completed()), false},
        {"later local turn", turnAt("dA", 6, true, State::completed()), turnAt("dA", 5, true, State::completed()),
         true},
        {"later local annotation", annotationAt("l", 6), annotationAt("r", 5), true},
        {"later remote annotation", annotationAt("l", 5), annotationAt("r", 6), false},
        {"annotations at one date keep remote", annotationAt("l", 5), annotationAt("r", 5), false},
        {"a context is the earliest", SmartDocument::Message::textContext(identifier("bm90ZQ")), annotationAt("r", 0),
         false},
        {"an annotation beats a context", annotationAt("l", 0),
         SmartDocument::Message::textContext(identifier("bm90ZQ")), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Merge::resolveMessageConflict(c.local, c.remote), c.localWins ? c.local : c.remote);
    }
}

class MergeEncryptedMetadata : public Testing::ShippedAndGermanTexts {};

TEST_F(MergeEncryptedMetadata, Notes) {
    using Note = AttachmentEncryptedMetadata;
    struct Case {
        const char* label;
        std::optional<Note> base;
        Note local, remote;
        std::string name, text;
        bool changed;
    };
    const std::string blank = noteName("");
    const Case cases[] = {
        // A rename made here survives a text change from elsewhere.
        {"local rename kept", Note::note("Old", "a\nb\n"), Note::note("New", "a\nb\n"), Note::note("Old", "a\nb\nc\n"),
         "New", "a\nb\nc\n", true},
        {"both renamed: remote", Note::note("Old", "x"), Note::note("Mine", "x"), Note::note("Theirs", "x"), "Theirs",
         "x", false},
        {"only remote renamed", Note::note("Old", "x"), Note::note("Old", "x"), Note::note("Theirs", "x"), "Theirs",
         "x", false},
        {"automatic remote name follows the merged text", Note::note("Title", "Title\nbody\n"),
         Note::note("Title", "Title\nbody\nmore\n"), Note::note("Top", "Top\nbody\n"), "Top", "Top\nbody\nmore\n",
         true},
        {"blank text, automatic name: the default", std::nullopt, Note::note("x", " \n"), Note::note(blank, " \n"),
         blank, " \n", false},
        {"no base: nothing is lost", std::nullopt, Note::note("R", "mine"), Note::note("R", "theirs"), "R",
         TextMerge::additiveUnionText("theirs", "mine"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto merged = Merge::attachmentMetadata(c.base, c.local, c.remote);
        EXPECT_EQ(merged.value, Note::note(c.name, c.text));
        EXPECT_EQ(merged.hasLocalChanges, c.changed);
    }
}

TEST_F(MergeEncryptedMetadata, KindsThatAreNotMergedTakeTheRemote) {
    SmartDocument document{"d", {}};
    struct Case {
        const char* label;
        AttachmentEncryptedMetadata local, remote;
    };
    const Case cases[] = {
        {"note against file", AttachmentEncryptedMetadata::note("n", "t"), AttachmentEncryptedMetadata::file("f")},
        {"smart document against conversation", AttachmentEncryptedMetadata::smartDocument(document),
         AttachmentEncryptedMetadata::conversation(document, std::nullopt)},
        {"files", AttachmentEncryptedMetadata::file("mine"), AttachmentEncryptedMetadata::file("theirs")},
        {"jobs", AttachmentEncryptedMetadata::job(SmartDocument{"mine", {}}),
         AttachmentEncryptedMetadata::job(document)},
        {"extracted text", AttachmentEncryptedMetadata::extractedText("a", "s"),
         AttachmentEncryptedMetadata::extractedText("b", "s")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto merged = Merge::attachmentMetadata(c.local, c.local, c.remote);
        EXPECT_EQ(merged.value, c.remote);
        EXPECT_FALSE(merged.hasLocalChanges);
    }
}

TEST_F(MergeEncryptedMetadata, SmartDocumentWithoutUsableBaseKeepsLocalVersions) {
    using State = SmartDocument::TurnState;
    SmartDocument::Message shared = turnAt("dA", 1, true, State::completed());
    SmartDocument::Message changed = turnAt("dA", 1, false, State::processing());
    SmartDocument::Message localOnly = annotationAt("mine", 2);
    SmartDocument::Message remoteOnly = turnAt("cmVt", 3, true, State::completed());
    SmartDocument local{"Local", {changed, localOnly}};
    SmartDocument remote{"Remote", {shared, remoteOnly}};
    for (const auto& base :
         {std::optional<AttachmentEncryptedMetadata>(), std::optional(AttachmentEncryptedMetadata::file("f"))}) {
        auto merged = Merge::attachmentMetadata(base, AttachmentEncryptedMetadata::smartDocument(local),
                                                AttachmentEncryptedMetadata::smartDocument(remote));
        EXPECT_EQ(merged.value,
                  AttachmentEncryptedMetadata::smartDocument(SmartDocument{"Local", {changed, localOnly}}));
        EXPECT_TRUE(merged.hasLocalChanges);
    }
    // With a base, the remote's new turn and the local annotation both stay, the remote order first.
    SmartDocument base{"Local", {shared}};
    SmartDocument edited{"Local", {shared, localOnly}};
    auto merged = Merge::attachmentMetadata(AttachmentEncryptedMetadata::smartDocument(base),
                                            AttachmentEncryptedMetadata::smartDocument(edited),
                                            AttachmentEncryptedMetadata::smartDocument(remote));
    EXPECT_EQ(merged.value,
              AttachmentEncryptedMetadata::smartDocument(SmartDocument{"Remote", {shared, remoteOnly, localOnly}}));
    EXPECT_TRUE(merged.hasLocalChanges);
}

TEST_F(MergeEncryptedMetadata, ConversationTargets) {
    SmartDocument document{"d", {}};
    auto at = [](double timestamp) { return std::optional(AttachmentTarget::timestamp(timestamp)); };
    auto conversation = [&](std::optional<AttachmentTarget> target) {
        return AttachmentEncryptedMetadata::conversation(document, target);
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* label;
        std::optional<AttachmentTarget> base, local, remote, expected;
        bool changed;
    };
    const Case cases[] = {
        {"only local moved", at(1), at(2), at(1), at(2), true},
        {"both moved: remote", at(1), at(2), at(3), at(3), false},
        {"local removed it", at(1), std::nullopt, at(1), std::nullopt, true},
        {"a NaN equals nothing", at(nan), at(2), at(nan), at(nan), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto merged = Merge::attachmentMetadata(conversation(c.base), conversation(c.local), conversation(c.remote));
        auto type = merged.value.type();
        auto target = type.as<Models::AttachmentEncryptedMetadataType::Conversation>()->target;
        if (c.expected && std::isnan(*c.expected->timestampValue()))
            EXPECT_TRUE(std::isnan(*target->timestampValue()));
        else
            EXPECT_EQ(target, c.expected);
        EXPECT_EQ(merged.hasLocalChanges, c.changed);
    }
}

// The server's form of an attachment whose sealed metadata is really sealed with the attachment's key.
class MergeAttachment : public Testing::ShippedAndGermanTexts {
protected:
    Models::Attachment local() const {
        auto attachment = Models::Testing::sampleAttachment(Models::AttachmentMetadata::AttachmentType::Case::file,
                                                            AttachmentEncryptedMetadata::note("Mine", "text"));
        attachment.key = key;
        attachment.generation = 3;
        return attachment;
    }
    Models::RemoteAttachment remote(const AttachmentEncryptedMetadata& encrypted, std::int64_t generation,
                                    JSON metadata) const {
        Models::RemoteAttachment remote{.id = local().id,
                                        .itemID = local().itemID,
                                        .createdByDeviceID = identifier("b3RoZXI"),
                                        .createdByAccountID = std::nullopt,
                                        .parentID = std::nullopt,
                                        .generation = generation,
                                        .encryptedKey = {},
                                        .metadata = std::move(metadata),
                                        .encryptedMetadata = {},
                                        .file = std::nullopt,
                                        .insertedAt = {},
                                        .updatedAt = {},
                                        .deletedAt = std::nullopt,
                                        .links = {}};
        std::string plaintext = encrypted.json().encode();
        remote.encryptedMetadata = Encryption::Symmetric::encrypt(
            std::span(reinterpret_cast<const std::uint8_t*>(plaintext.data()), plaintext.size()), key);
        remote.insertedAt = Models::Testing::dateAt(77);
        remote.links = {link};
        return remote;
    }
    JSON plain(std::initializer_list<std::pair<std::string_view, JSON>> extra) const {
        JSON json = local().metadata.json();
        for (const auto& [name, value] : extra) json.set(name, value);
        return json;
    }

    Data key = Encryption::Symmetric::makeKey();
    AttachmentLink link{identifier("aXRlbQ"), identifier("bGluaw")};
};

TEST_F(MergeAttachment, GenerationGateReadsNothing) {
    for (std::int64_t generation : {std::int64_t{3}, std::int64_t{2}, std::numeric_limits<std::int64_t>::min()}) {
        auto server = remote(AttachmentEncryptedMetadata::file("x"), generation, JSON("not metadata"));
        server.encryptedMetadata = Data{1, 2, 3};
        auto merged = Merge::attachments(local(), server, identifier("ZGV2"), std::nullopt);
        EXPECT_EQ(merged.value, local());
        EXPECT_FALSE(merged.hasLocalChanges);
    }
}

TEST_F(MergeAttachment, WithoutCompareBase) {
    auto stored = local();
    stored.metadata = Models::AttachmentMetadata(plain({{"mine", 1}, {"both", 1}, {"nulled", 1}}));
    stored.links = {AttachmentLink{identifier("b25seQ"), identifier("b25seQ")}};
    stored.file = Models::Testing::attachmentFile(UTTypeExtensions::UTType("public.data"), "a/b");
    auto server = remote(AttachmentEncryptedMetadata::note("Theirs", "text"), 4,
                         plain({{"both", 2}, {"nulled", nullptr}, {"theirs", 3}}));
    auto merged = Merge::attachments(stored, server, identifier("ZGV2"), identifier("YWNj"));

    EXPECT_EQ(merged.value.metadata.json(), plain({{"mine", 1}, {"both", 2}, {"nulled", 1}, {"theirs", 3}}));
    EXPECT_EQ(merged.value.links, server.links);  // local-only links count as removed on the server
    EXPECT_FALSE(merged.value.file.has_value());
    EXPECT_EQ(merged.value.encryptedMetadata, AttachmentEncryptedMetadata::note("Theirs", "text"));
    EXPECT_EQ(merged.value.generation, 4);
    EXPECT_EQ(merged.value.createdByDeviceID, identifier("b3RoZXI"));
    EXPECT_EQ(merged.value.createdAt, Models::Testing::dateAt(77));
    EXPECT_EQ(merged.value.updatedAt, stored.updatedAt);
    EXPECT_EQ(merged.value.lastUpdatedByAccountID, identifier("YWNj"));
    ASSERT_TRUE(merged.value.compareBase.has_value());
    EXPECT_EQ(merged.value.compareBase->metadata.json(), server.metadata);
    EXPECT_EQ(merged.value.compareBase->links, server.links);
    EXPECT_TRUE(merged.hasLocalChanges);  // the local-only keys must go to the server
}

TEST_F(MergeAttachment, UnchangedLocalTakesTheServerVersion) {
    auto stored = local();
    stored.metadata = Models::AttachmentMetadata(plain({{"a", 1}, {"gone", nullptr}}));
    stored.compareBase = Models::Attachment::CompareBase{stored.metadata, stored.encryptedMetadata, stored.links};
    auto server = remote(AttachmentEncryptedMetadata::note("Theirs", "new text"), 9, plain({{"a", 2}}));
    auto file = Models::RemoteAttachmentFile{stored.id, "text/plain", 4,           "complete",
                                             1,         65536,        Data(24, 7), Models::Testing::dateAt(5)};
    server.file = file;
    auto merged = Merge::attachments(stored, server, std::nullopt, std::nullopt);
    EXPECT_EQ(merged.value.encryptedMetadata, AttachmentEncryptedMetadata::note("Theirs", "new text"));
    EXPECT_EQ(merged.value.links, server.links);
    ASSERT_TRUE(merged.value.file.has_value());
    EXPECT_FALSE(merged.value.file->relativePath.has_value());
    // A key whose base value is null and which the server removed stays with null: the one difference.
    EXPECT_EQ(merged.value.metadata.json(), plain({{"a", 2}, {"gone", nullptr}}));
    EXPECT_TRUE(merged.hasLocalChanges);

    auto keepsNull =
        remote(AttachmentEncryptedMetadata::note("Theirs", "new text"), 9, plain({{"a", 2}, {"gone", nullptr}}));
    EXPECT_FALSE(Merge::attachments(stored, keepsNull, std::nullopt, std::nullopt).hasLocalChanges);
}

TEST_F(MergeAttachment, UnreadableServerFormsThrow) {
    auto otherKey = remote(AttachmentEncryptedMetadata::file("x"), 4, plain({}));
    otherKey.encryptedMetadata = Encryption::Symmetric::encrypt(Data{'{', '}'}, Encryption::Symmetric::makeKey());
    auto notMetadata = remote(AttachmentEncryptedMetadata::file("x"), 4, JSON("not metadata"));
    auto badFile = remote(AttachmentEncryptedMetadata::file("x"), 4, plain({}));
    badFile.file = Models::RemoteAttachmentFile{badFile.id, "text/plain", 4,           "melted",
                                                1,          65536,        Data(24, 7), Models::Testing::dateAt(5)};
    for (const auto* server : {&otherKey, &notMetadata, &badFile})
        EXPECT_ANY_THROW(Merge::attachments(local(), *server, std::nullopt, std::nullopt));
}

}  // namespace
}  // namespace quoril::ApplicationStore
