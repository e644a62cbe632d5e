#include "ApplicationStore/Commands/FileAndSettingsCommands.hpp"

#include "ApplicationStore/Commands/CommandTestSupport.hpp"
#include "ApplicationStore/Workflows/WorkflowTestSupport.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/UsageData.hpp"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace quoril::ApplicationStore {
namespace {

using namespace Testing;

std::string contents(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class SharingATextFile : public WorkflowFixture {
public:
    FileSystem fileSystem{directory.path() / "container"};
    std::filesystem::path tmp() { return fileSystem.directoryURL("tmp").path(); }
};

// A name from a document, which another member or an AI answer may have set, never leaves tmp.
TEST_F(SharingATextFile, EveryNameLandsInTmpOrIsRefused) {
    struct Case {
        std::string name;
        std::optional<std::string> fileName;  // none: refused
    };
    const std::string longName(300, 'n');
    for (const Case& c : std::vector<Case>{
             {"notes.md", "notes.md"},
             {"a/b", "a_b"},
             {"../x", ".._x"},
             {"..", std::nullopt},
             {".", std::nullopt},
             {"", std::nullopt},
             {"   ", std::nullopt},
             {longName, std::string(247, 'n')},
             {std::string("a\0b", 3), "a_b"},
             // A cut never splits a character: 246 bytes, then the two-byte "é" does not fit.
             {std::string(246, 'b') + "\xC3\xA9", std::string(246, 'b')},
         }) {
        SCOPED_TRACE(c.name.size() > 20 ? std::to_string(c.name.size()) + " bytes" : c.name);
        std::filesystem::remove_all(tmp());
        RecordedActions recorded;
        finish(Command::createAndShareFile(c.name, "secret text", fileSystem, recorded.perform()));

        if (!c.fileName) {
            EXPECT_EQ(recorded.names(), std::vector<std::string>{"showError"});
            EXPECT_EQ(describe(recorded.shownError()), "CommandError(create_and_share_file_error_description)");
            EXPECT_TRUE(std::filesystem::is_empty(tmp()));
            continue;
        }
        const auto shared = recorded.all<iOSAppAction::ShareFile>();
        ASSERT_EQ(shared.size(), 1u);
        const std::filesystem::path path = shared.front().url.path();
        EXPECT_EQ(path.parent_path(), tmp());
        EXPECT_EQ(path.filename().string(), *c.fileName);
        EXPECT_EQ(contents(path), "secret text");
        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        // Nothing was written anywhere else in the container.
        std::size_t files = 0;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(fileSystem.baseDir().path())) {
            files += entry.is_regular_file();
        }
        EXPECT_EQ(files, 1u);
    }
}

TEST_F(SharingATextFile, TheSameNameTwiceReplacesTheFileAtOneLocation) {
    RecordedActions recorded;
    finish(Command::createAndShareFile("Plan", "first", fileSystem, recorded.perform()));
    finish(Command::createAndShareFile("Plan", "second", fileSystem, recorded.perform()));
    const auto shared = recorded.all<iOSAppAction::ShareFile>();
    ASSERT_EQ(shared.size(), 2u);
    EXPECT_EQ(shared[0].url, shared[1].url);
    EXPECT_EQ(contents(shared[1].url.path()), "second");
}

// A link left under the name is replaced by the file, never followed to what it points at.
TEST_F(SharingATextFile, ALinkInTheWayIsReplacedNotFollowed) {
    fileSystem.createTmpDirectory();
    const auto outside = directory.path() / "outside.txt";
    std::ofstream(outside) << "keep";
    std::filesystem::create_symlink(outside, tmp() / "Plan");
    RecordedActions recorded;
    finish(Command::createAndShareFile("Plan", "new", fileSystem, recorded.perform()));
    EXPECT_EQ(recorded.names(), std::vector<std::string>{"shareFile"});
    EXPECT_EQ(contents(outside), "keep");
    EXPECT_FALSE(std::filesystem::is_symlink(tmp() / "Plan"));
    EXPECT_EQ(contents(tmp() / "Plan"), "new");
}

TEST_F(SharingATextFile, SortOrderIsStoredAndAFailureShowsTheDatabaseErrorItself) {
    const auto made = space(deviceUser());
    RecordedActions recorded;
    finish(Command::changeSorting(Models::ItemsSortingMode::kind, made.id, database, recorded.perform()));
    EXPECT_EQ(Database::SpaceTable::getForID(made.id, *database)->sortItemsBy, Models::ItemsSortingMode::kind);
    EXPECT_TRUE(recorded.actions().empty());

    database->execute("CREATE TRIGGER refuse_sort BEFORE UPDATE ON spaces BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    finish(Command::changeSorting(Models::ItemsSortingMode::name, made.id, database, recorded.perform()));
    EXPECT_EQ(recorded.names(), std::vector<std::string>{"showError"});
    // The database's error as it stands, not wrapped.
    EXPECT_EQ(underlying(recorded.shownError()), "not a CommandError");
    EXPECT_NE(recorded.shownError(), nullptr);
}

TEST_F(SharingATextFile, FeedbackFromTheRatingPromptAloneRecordsThePrompt) {
    for (bool fromPrompt : {false, true}) {
        auto mails = std::make_shared<std::vector<std::string>>();
        auto application = ApplicationClient::ApplicationClient::alwaysActive();
        application.sendSupportEmailViaMailApp = [mails](std::string subject) -> Task<void> {
            mails->push_back(subject);
            co_return;
        };
        MainLoop::runUntilComplete(composeFeedbackEmail(application, fromPrompt, database));
        EXPECT_EQ(*mails, std::vector<std::string>{"Feedback on Quoril"});
        EXPECT_EQ(Database::UsageData::getRatingPromptMetrics(*database).showedRatingPromptAt.has_value(), fromPrompt);
    }
}

}  // namespace
}  // namespace quoril::ApplicationStore
