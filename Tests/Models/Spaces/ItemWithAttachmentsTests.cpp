#include "Models/Attachments/AttachmentSupport.hpp"
#include "Models/Spaces/ItemWithAttachments.hpp"

#include <gtest/gtest.h>

namespace quoril::Models {
namespace {

using namespace Testing;
using Kind = AttachmentMetadata::AttachmentType::Case;
using UTTypeExtensions::UTType;

const Identifier itemID = identifier("aXRlbQ");

// An attachment of this item with the identifier, creation time (in seconds) and sealed content.
Attachment attachment(const char* id, std::int64_t createdAt, AttachmentEncryptedMetadata content,
                      Kind plain = Kind::file) {
    Attachment made = sampleAttachment(plain, std::move(content));
    made.id = identifier(id);
    made.itemID = itemID;
    made.createdAt = dateAt(createdAt * 1'000'000);
    return made;
}

Attachment derived(const char* id, std::int64_t createdAt, Kind plain, std::optional<std::string> path) {
    Attachment made = attachment(id, createdAt, AttachmentEncryptedMetadata::file("image.png"), plain);
    made.parentID = identifier("cGFy");
    made.file = attachmentFile(UTType::png(), std::move(path));
    return made;
}

AttachmentEncryptedMetadata content(const char* json) {
    return AttachmentEncryptedMetadata(JSON::decode(json));
}

AttachmentEncryptedMetadata conversation(const char* target) {
    JSON object = JSON::decode(R"({"version":1,"type":"conversation","messages":[]})");
    if (target) object.set("target", JSON::decode(target));
    return AttachmentEncryptedMetadata(object);
}

const AttachmentEncryptedMetadata file = AttachmentEncryptedMetadata::file("a.txt");

std::vector<std::string> ids(const std::vector<Attachment>& attachments) {
    std::vector<std::string> texts;
    for (const Attachment& each : attachments) texts.push_back(each.id.base64URLEncodedString());
    return texts;
}

std::string id(const std::optional<Attachment>& attachment) {
    return attachment ? attachment->id.base64URLEncodedString() : "-";
}

TEST(Attachments, EmptyListGroupsNothing) {
    Attachments grouped(itemID, std::vector<Attachment>{});
    EXPECT_EQ(grouped.itemID, itemID);
    EXPECT_EQ(grouped, Attachments::withRoles(itemID, AttachmentRoles{}));
    EXPECT_EQ(grouped.description(), "Attachments(itemID: aXRlbQ)");
}

// Each row groups a list in the given order and in the reverse order; both must give the same roles.
TEST(Attachments, GroupingTableInBothOrders) {
    struct Row {
        const char* name;
        std::vector<Attachment> input;
        std::string original, thumbnail, lowQuality, icon, extractedText;
        std::vector<std::string> files;
    };
    const std::vector<Row> rows{
        {"the newer original wins and the older stays in files",
         {attachment("b2xk", 1, file), attachment("bmV3", 2, file)},
         "bmV3",
         "-",
         "-",
         "-",
         "-",
         {"b2xk"}},
        {"a thumbnail needs a local file",
         {attachment("b3Jp", 1, file), derived("dGh1", 2, Kind::thumbnail, std::nullopt)},
         "b3Jp",
         "-",
         "-",
         "-",
         "-",
         {"dGh1"}},
        {"low-quality thumbnail and icon",
         {derived("bG93", 2, Kind::lowQualityThumbnail, "a"), derived("aWNv", 2, Kind::icon, "b")},
         "-",
         "-",
         "bG93",
         "aWNv",
         "-",
         {}},
    };
    for (const Row& row : rows) {
        for (bool reversed : {false, true}) {
            std::vector<Attachment> input = row.input;
            if (reversed) std::reverse(input.begin(), input.end());
            Attachments grouped(itemID, input);
            EXPECT_EQ(id(grouped.original), row.original) << row.name << reversed;
            EXPECT_EQ(id(grouped.thumbnail), row.thumbnail) << row.name << reversed;
            EXPECT_EQ(id(grouped.lowQualityThumbnail), row.lowQuality) << row.name << reversed;
            EXPECT_EQ(id(grouped.icon), row.icon) << row.name << reversed;
            EXPECT_EQ(id(grouped.extractedText), row.extractedText) << row.name << reversed;
            std::vector<std::string> files = ids(grouped.files);
            std::sort(files.begin(), files.end());
            EXPECT_EQ(files, row.files) << row.name << reversed;
        }
    }
}

TEST(Attachments, GroupingRulesThatDependOnOrder) {
    // Equal times: the first met stays original.
    Attachments tie(itemID, {attachment("Zmlyc3Q", 1, file), attachment("c2Vjb25k", 1, file)});
    EXPECT_EQ(id(tie.original), "Zmlyc3Q");
    EXPECT_EQ(ids(tie.files), std::vector<std::string>{"c2Vjb25k"});

    // The later of two thumbnails wins in either order.
    Attachment olderThumbnail = derived("dDE", 2, Kind::thumbnail, "a");
    Attachment newerThumbnail = derived("dDI", 3, Kind::thumbnail, "b");
    for (const auto& input : {std::vector<Attachment>{olderThumbnail, newerThumbnail},
                              std::vector<Attachment>{newerThumbnail, olderThumbnail}})
        EXPECT_EQ(Attachments(itemID, input).thumbnail, newerThumbnail);

    // The same identifier twice: only the first counts, even when the second would win.
    Attachment first = attachment("c2FtZQ", 1, file);
    Attachment second = attachment("c2FtZQ", 5, AttachmentEncryptedMetadata::note("n", "t"));
    Attachments duplicate(itemID, {first, second});
    EXPECT_EQ(duplicate.original, first);
    EXPECT_TRUE(duplicate.notes.empty());

    // Two extracted texts: the later wins, the other is in no role.
    Attachment early = derived("ZTE", 2, Kind::extractedText, std::nullopt);
    early.encryptedMetadata = AttachmentEncryptedMetadata::extractedText("old", "ocr");
    Attachment late = derived("ZTI", 3, Kind::extractedText, std::nullopt);
    late.encryptedMetadata = AttachmentEncryptedMetadata::extractedText("new", "ocr");
    for (const auto& input : {std::vector<Attachment>{early, late}, std::vector<Attachment>{late, early}}) {
        Attachments texts(itemID, input);
        EXPECT_EQ(texts.extractedText, late);
        EXPECT_EQ(texts.attachment(early.id), std::nullopt);
    }

    // Another item's attachment links here only when one of its links names this item.
    Attachment linking = attachment("bGlua2luZw", 1, file);
    linking.parentID = identifier("cGFy");
    linking.itemID = identifier("b3RoZXI");
    linking.links = {AttachmentLink{itemID, identifier("YXR0")}};
    Attachment stranger = linking;
    stranger.id = identifier("c3RyYW5nZXI");
    stranger.links = {AttachmentLink{identifier("ZWxzZQ"), identifier("YXR0")}};
    Attachment ownLinking = linking;
    ownLinking.id = identifier("b3du");
    ownLinking.itemID = itemID;
    Attachments links(itemID, {linking, stranger, ownLinking});
    EXPECT_EQ(ids(links.linksToItem), std::vector<std::string>{"bGlua2luZw"});
    EXPECT_EQ(ids(links.files), (std::vector<std::string>{"c3RyYW5nZXI", "b3du"}));

    // Content lists, and what is dropped.
    Attachment job = derived("am9i", 1, Kind::job, std::nullopt);
    job.encryptedMetadata = content(R"({"version":1,"type":"job","messages":[]})");
    Attachment unreadable = derived("YmFk", 1, Kind::file, std::nullopt);
    unreadable.encryptedMetadata = content(R"({"version":1,"type":"file"})");
    Attachment note = derived("bm90ZQ", 1, Kind::note, std::nullopt);
    note.encryptedMetadata = AttachmentEncryptedMetadata::note("n", "t");
    Attachment brainstorm = derived("YnJhaW4", 1, Kind::smartDocument, std::nullopt);
    brainstorm.encryptedMetadata = content(R"({"version":1,"type":"smart_document","messages":[]})");
    Attachment talk = derived("dGFsaw", 1, Kind::conversation, std::nullopt);
    talk.encryptedMetadata = conversation(nullptr);
    Attachments kinds(itemID, {job, unreadable, note, brainstorm, talk});
    EXPECT_EQ(ids(kinds.notes), std::vector<std::string>{"bm90ZQ"});
    EXPECT_EQ(ids(kinds.brainstorms), std::vector<std::string>{"YnJhaW4"});
    EXPECT_EQ(ids(kinds.conversations), std::vector<std::string>{"dGFsaw"});
    EXPECT_TRUE(kinds.files.empty());
    EXPECT_EQ(kinds.attachment(job.id), std::nullopt);
    EXPECT_EQ(kinds.attachment(note.id), note);
}

TEST(Attachments, QueriesOverTheRoles) {
    Attachment thumbnail = derived("dGh1", 2, Kind::thumbnail, "a");
    Attachment low = derived("bG93", 2, Kind::lowQualityThumbnail, "b");
    Attachment icon = derived("aWNv", 2, Kind::icon, "c");
    EXPECT_EQ(Attachments(itemID, {thumbnail}).bestThumbnail(ThumbnailQuality::low), thumbnail);
    EXPECT_EQ(Attachments(itemID, {low}).bestThumbnail(ThumbnailQuality::standard), low);
    Attachments both(itemID, {thumbnail, low, icon});
    EXPECT_EQ(both.bestThumbnail(ThumbnailQuality::low), low);
    EXPECT_EQ(both.bestThumbnail(ThumbnailQuality::standard), thumbnail);
    EXPECT_EQ(Attachments(itemID, {icon}).bestThumbnail(ThumbnailQuality::standard), std::nullopt);
    EXPECT_EQ(both.attachment(identifier("bm9uZQ")), std::nullopt);

    Attachment brainstorm = derived("YnJhaW4", 5, Kind::smartDocument, std::nullopt);
    brainstorm.encryptedMetadata = content(R"({"version":1,"type":"smart_document","messages":[]})");
    Attachment linkedBrainstorm = brainstorm;
    linkedBrainstorm.id = identifier("bGlua2Vk");
    linkedBrainstorm.itemID = identifier("b3RoZXI");
    linkedBrainstorm.links = {AttachmentLink{itemID, identifier("YXR0")}};
    Attachment earlier = brainstorm;
    earlier.id = identifier("ZWFybHk");
    earlier.createdAt = dateAt(1'000'000);
    Attachments brainstorms(itemID, {brainstorm, linkedBrainstorm, earlier});
    EXPECT_EQ(ids(brainstorms.sortedBrainstorms()), (std::vector<std::string>{"ZWFybHk", "YnJhaW4", "bGlua2Vk"}));

    const struct {
        const char* id;
        std::int64_t createdAt;
        const char* target;
    } talks[] = {{"cG9pbnQ", 4, R"({"type":"point","x":1.5,"y":2})"},
                 {"dGltZQ", 3, R"({"type":"timestamp","value":12.5})"},
                 {"b2Rk", 2, R"({"type":"circle","r":1})"},
                 {"bm9uZQ", 1, nullptr}};
    std::vector<Attachment> input;
    for (const auto& [talkID, createdAt, target] : talks) {
        Attachment talk = derived(talkID, createdAt, Kind::conversation, std::nullopt);
        talk.encryptedMetadata = conversation(target);
        input.push_back(talk);
    }
    Attachments conversations(itemID, input);
    EXPECT_EQ(ids(conversations.sortedConversations()),
              (std::vector<std::string>{"bm9uZQ", "b2Rk", "dGltZQ", "cG9pbnQ"}));
    auto targets = conversations.sortedTargetConversations();
    ASSERT_EQ(targets.size(), 3u);
    EXPECT_EQ(targets[0].first.id, identifier("b2Rk"));
    EXPECT_TRUE(targets[0].second.unknownValue());
    auto points = conversations.sortedPointConversations();
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].second, (AttachmentTarget::Point{1.5, 2}));
    auto moments = conversations.sortedTimestampConversations();
    ASSERT_EQ(moments.size(), 1u);
    EXPECT_EQ(moments[0].second, 12.5);
}

TEST(ItemWithAttachments, KeepsTheItemAndDescribesWithoutKeys) {
    Item item{
        itemID,       identifier("ZGV2"), std::nullopt, 0, Data(32, 0xFB), ItemEncryptedMetadata::empty(), dateAt(0),
        std::nullopt, std::nullopt,       std::nullopt, 1};
    Attachment original = attachment("b3Jp", 1, file);
    original.key = Data(32, 0xFC);
    ItemWithAttachments grouped(item, {original, attachment("b2xk", 0, file)});
    EXPECT_EQ(grouped.id(), itemID);
    EXPECT_EQ(grouped.original, original);

    Attachments elsewhere(identifier("b3RoZXI"), {original});
    ItemWithAttachments kept(item, elsewhere);
    EXPECT_EQ(kept.item, item);
    EXPECT_EQ(kept.original, original);
    EXPECT_EQ(static_cast<const AttachmentRoles&>(kept), static_cast<const AttachmentRoles&>(elsewhere));

    std::string description = grouped.description();
    EXPECT_EQ(description.rfind("ItemWithAttachments(item: Item(id: aXRlbQ", 0), 0u);
    EXPECT_NE(description.find(", original: Attachment(id: b3Jp"), std::string::npos);
    EXPECT_NE(description.find(", files: [Attachment(id: b2xk"), std::string::npos);
    EXPECT_EQ(description.find("-_v7"), std::string::npos);
    EXPECT_EQ(description.find("_Pz8"), std::string::npos);
    EXPECT_EQ(description.back(), ')');
}

}  // namespace
}  // namespace quoril::Models
