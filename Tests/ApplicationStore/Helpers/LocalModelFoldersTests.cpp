#include "ApplicationStore/Helpers/LocalModelFolders.hpp"

#include "Models/Attachments/AttachmentSupport.hpp"
#include "Platform/Reactive/Sink.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace quoril::ApplicationStore {
namespace {

using Models::AttachmentEncryptedMetadata;
using Models::Testing::sampleAttachment;
using Names = std::vector<std::string>;

// The lists a subscriber received, waited for as the watcher thread delivers them.
class NamesRecorder {
public:
    explicit NamesRecorder(const FileSystem& fileSystem)
        : state_(std::make_shared<State>()),
          subscription_(namesForLocalLLMsPublisher(fileSystem) | sink(
                                                                     [state = state_](Completion<Never>) {
                                                                         std::lock_guard lock(state->mutex);
                                                                         state->finished = true;
                                                                         state->changed.notify_all();
                                                                     },
                                                                     [state = state_](const Names& names) {
                                                                         std::lock_guard lock(state->mutex);
                                                                         state->values.push_back(names);
                                                                         state->changed.notify_all();
                                                                     })) {}

    // Waits (bounded, so a broken watcher fails the test instead of hanging it) for the n-th value.
    std::vector<Names> waitForValues(std::size_t count) {
        std::unique_lock lock(state_->mutex);
        state_->changed.wait_for(lock, std::chrono::seconds(30), [&] { return state_->values.size() >= count; });
        return state_->values;
    }
    bool finished() {
        std::lock_guard lock(state_->mutex);
        return state_->finished;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<Names> values;
        bool finished = false;
    };
    std::shared_ptr<State> state_;
    AnyCancellable subscription_;
};

TEST(LocalModelFolders, PresenceAndTheNamesPublisher) {
    quoril::testing::TemporaryDirectory directory;
    FileSystem fileSystem(directory.path());
    EXPECT_FALSE(canAccessLocalLLMs(fileSystem));
    {
        NamesRecorder missing(fileSystem);  // no folder to watch: the names as read, then the end
        EXPECT_EQ(missing.waitForValues(1), (std::vector<Names>{{}}));
        EXPECT_TRUE(missing.finished());
    }
    auto models = directory.path() / "velmora" / "llms";
    std::filesystem::create_directories(models);
    EXPECT_FALSE(canAccessLocalLLMs(fileSystem));
    std::filesystem::create_directory(models / "b-model");
    EXPECT_TRUE(canAccessLocalLLMs(fileSystem));

    NamesRecorder recorder(fileSystem);
    EXPECT_EQ(recorder.waitForValues(1).back(), (Names{"b-model"}));
    std::ofstream(models / "notes.txt") << "not a model";  // the names stay the same: nothing is sent
    std::filesystem::create_directory(models / "a-model");
    auto values = recorder.waitForValues(2);
    EXPECT_EQ(values, (std::vector<Names>{{"b-model"}, {"a-model", "b-model"}}));
}

TEST(LocalModelFolders, RenamingAFileAttachment) {
    quoril::testing::TemporaryDirectory directory;
    FileSystem fileSystem(directory.path());
    auto attachment = sampleAttachment(Models::AttachmentMetadata::AttachmentType::Case::file,
                                       AttachmentEncryptedMetadata::file("old.txt"));
    auto id = attachment.id.base64URLEncodedString();
    auto itemID = attachment.itemID.base64URLEncodedString();
    auto old = fileSystem.urlForAttachment(id, itemID, "old.txt");
    std::filesystem::create_directories(std::filesystem::path(old.path()).parent_path());
    std::ofstream(old.path()) << "content";

    auto renamed = renameAttachmentFile(fileSystem, attachment, "new.txt");
    EXPECT_EQ(renamed, fileSystem.urlForAttachment(id, itemID, "new.txt"));
    EXPECT_TRUE(std::filesystem::exists(renamed.path()));
    EXPECT_FALSE(std::filesystem::exists(old.path()));
    // The stored name is still the old one: its file is gone now, and the move fails without a change.
    EXPECT_ANY_THROW(renameAttachmentFile(fileSystem, attachment, "other.txt"));
    EXPECT_TRUE(std::filesystem::exists(renamed.path()));

    auto note = sampleAttachment(Models::AttachmentMetadata::AttachmentType::Case::file,
                                 AttachmentEncryptedMetadata::note("n", "t"));
    try {
        renameAttachmentFile(fileSystem, note, "x");
        ADD_FAILURE() << "a note was renamed";
    } catch (const RenameFileError& error) {
        EXPECT_EQ(error.attachmentID(), note.id);
    }
}

}  // namespace
}  // namespace quoril::ApplicationStore
