#include "ApplicationStore/Commands/CommandTestSupport.hpp"
#include "ApplicationStore/Commands/PrepareItemsForSharing.hpp"
#include "ApplicationStore/Helpers/ItemToShare.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace quoril::ApplicationStore {
namespace {

std::string contentOf(const URL& url) {
    std::ifstream input(url.path());
    std::stringstream content;
    content << input.rdbuf();
    return content.str();
}

class PrepareItemsForSharing : public Testing::PurgeFixture {
public:
    std::vector<ItemToShare> share(const std::vector<Identifier>& itemIDs, const Identifier& spaceID) {
        Testing::RecordedActions actions;
        Testing::finish(Command::prepareItemsForSharing(itemIDs, spaceID, std::nullopt,
                                                        Authentication::Authentication::temporary(), database,
                                                        fileSystem, LocalEnvironment::SettingsStore::fake(),
                                                        actions.perform()));
        const auto shared = actions.all<iOSAppAction::DidCreateItemsToShare>();
        EXPECT_EQ(actions.names(), std::vector<std::string>{"didCreateItemsToShare"});
        return shared.empty() ? std::vector<ItemToShare>{} : shared.front().items;
    }

    Identifier noteItem(const std::string& name, const std::string& text) {
        const auto owner = item();
        attachment(owner.id, Models::AttachmentEncryptedMetadata::note(name, text));
        return owner.id;
    }
};

// Two notes called alike, in one share: each is its own file under its own name, with its own text.
TEST_F(PrepareItemsForSharing, NotesOfOneNameAreSharedAsTwoFiles) {
    const auto spaceID = space(Testing::accountUser()).id;
    const auto first = noteItem("Ideas", "the first text");
    const auto empty = item().id;  // no attachment at all
    const auto second = noteItem("Ideas", "the second text");
    const auto suffixed = noteItem("Plan.TXT", "the third text");
    LogCapture logs;

    const auto shared = share({first, empty, second, suffixed}, spaceID);
    ASSERT_EQ(shared.size(), 3u);
    EXPECT_EQ(shared[0].id(), first);
    EXPECT_EQ(shared[1].id(), second);
    EXPECT_EQ(shared[2].id(), suffixed);
    ASSERT_TRUE(shared[0].attachmentURL() && shared[1].attachmentURL() && shared[2].attachmentURL());
    EXPECT_NE(shared[0].attachmentURL(), shared[1].attachmentURL());
    EXPECT_EQ(shared[0].attachmentURL()->lastPathComponent(), "Ideas.txt");
    EXPECT_EQ(shared[1].attachmentURL()->lastPathComponent(), "Ideas.txt");
    EXPECT_EQ(shared[2].attachmentURL()->lastPathComponent(), "Plan.TXT");
    EXPECT_EQ(contentOf(*shared[0].attachmentURL()), "the first text");
    EXPECT_EQ(contentOf(*shared[1].attachmentURL()), "the second text");
    EXPECT_EQ(contentOf(*shared[2].attachmentURL()), "the third text");
    EXPECT_TRUE(logs.contains("could not share item id=" + empty.base64URLEncodedString() +
                              " error=\"missing original attachment\""));
}

// The first share of a space makes its share link; the next share goes through the same link.
TEST_F(PrepareItemsForSharing, TheSpacesShareLinkIsMadeOnce) {
    const auto spaceID = space(Testing::accountUser()).id;
    const auto note = noteItem("", "untitled");
    const auto first = share({note}, spaceID);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_TRUE(first[0].timelineLinkURL());
    EXPECT_EQ(count("timeline_links"), 1);
    EXPECT_EQ(first[0].timelineLinkURL()->fragment().has_value(), true);

    const auto again = share({note}, spaceID);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].timelineLinkURL(), first[0].timelineLinkURL());
    EXPECT_EQ(count("timeline_links"), 1);
    // An empty name gives the attachment's identifier as the file's name.
    EXPECT_EQ(again[0].attachmentURL()->lastPathComponent().size(), 22u + 4u);
}

TEST_F(PrepareItemsForSharing, NothingToShareDoesNothing) {
    const auto spaceID = space(Testing::accountUser()).id;
    Testing::RecordedActions actions;
    Testing::finish(Command::prepareItemsForSharing({}, spaceID, std::nullopt,
                                                    Authentication::Authentication::temporary(), database, fileSystem,
                                                    LocalEnvironment::SettingsStore::fake(), actions.perform()));
    EXPECT_TRUE(actions.names().empty());
    EXPECT_EQ(count("timeline_links"), 0);
}

}  // namespace
}  // namespace quoril::ApplicationStore
