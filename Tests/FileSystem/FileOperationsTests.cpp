#include "FileSystem/FileSystem.hpp"

#include "FileSystem/FileOperationsSupport.hpp"
#include "FileSystem/FileTestSupport.hpp"
#include "Platform/Error/Error.hpp"
#include "Platform/Reactive/AnyCancellable.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace quoril {
namespace {

using testing::isSecured;
using testing::readFile;
using testing::TemporaryDirectory;
using testing::writeFile;
namespace fs = std::filesystem;

class FileOperations : public ::testing::Test {
protected:
    fs::path at(const std::string& relative) const { return root.path() / relative; }
    FileURL file(const std::string& relative) const { return FileURL::file(at(relative)); }

    TemporaryDirectory root;
    FileSystem fileSystem{root.path() / "container"};
};

// Runs the operation and gives the Cocoa code it failed with, or -1 when it did not fail that way.
template <typename Operation>
std::int64_t cocoaCode(Operation operation) {
    try {
        operation();
    } catch (const Error& error) {
        return error.domain() == CocoaError::domain ? error.code() : -2;
    }
    return -1;
}

TEST_F(FileOperations, CopySecuresTheCopyAndNeverReplaces) {
    writeFile(at("a.txt"), "alpha");
    fileSystem.copyItem(file("a.txt"), file("b.txt"));
    EXPECT_EQ(readFile(at("b.txt")), "alpha");
    EXPECT_TRUE(isSecured(at("b.txt")));

    writeFile(at("c.txt"), "gamma");
    EXPECT_EQ(cocoaCode([&] { fileSystem.copyItem(file("a.txt"), file("c.txt")); }), 516);
    EXPECT_EQ(readFile(at("c.txt")), "gamma");

    writeFile(at("folder/inner/x.txt"), "x");
    fileSystem.copyItem(file("folder"), file("folder-copy"));
    EXPECT_EQ(readFile(at("folder-copy/inner/x.txt")), "x");
    EXPECT_TRUE(isSecured(at("folder-copy")));

    EXPECT_EQ(cocoaCode([&] { fileSystem.copyItem(file("missing"), file("d.txt")); }), 4);
    EXPECT_FALSE(fs::exists(at("d.txt")));
}

TEST_F(FileOperations, MoveRecoversOnlyWhenTheDestinationHoldsTheSource) {
    writeFile(at("src"), "payload");
    fileSystem.moveItem(file("src"), file("dst"));
    EXPECT_FALSE(fs::exists(at("src")));
    EXPECT_EQ(readFile(at("dst")), "payload");
    EXPECT_TRUE(isSecured(at("dst")));

    // Same contents already there: done, and the source is gone.
    writeFile(at("again"), "payload");
    fs::permissions(at("dst"), fs::perms::owner_all | fs::perms::group_read);
    fileSystem.moveItem(file("again"), file("dst"));
    EXPECT_FALSE(fs::exists(at("again")));
    EXPECT_TRUE(isSecured(at("dst")));

    // Different contents: the move's own error, both stay.
    writeFile(at("other"), "something else");
    EXPECT_EQ(cocoaCode([&] { fileSystem.moveItem(file("other"), file("dst")); }), 516);
    EXPECT_EQ(readFile(at("other")), "something else");
    EXPECT_EQ(readFile(at("dst")), "payload");

    // The source is gone and something stands at the destination: nothing shows that it is what was being
    // moved, so the move is not reported as done.
    EXPECT_EQ(cocoaCode([&] { fileSystem.moveItem(file("gone"), file("dst")); }), 4);
    EXPECT_EQ(cocoaCode([&] { fileSystem.moveItem(file("gone"), file("nowhere")); }), 4);
}

TEST_F(FileOperations, MovingAnItemOntoItselfKeepsIt) {
    writeFile(at("x"), "only copy");
    writeFile(at("dir/x"), "only copy in dir");
    writeFile(at("linked"), "twins");
    fs::create_hard_link(at("linked"), at("twin"));
    writeFile(at("folder/inner.txt"), "inside");
    struct Case {
        const char* from;
        const char* to;
        const char* survivor;
    };
    for (const Case& move : {Case{"x", "x", "x"}, Case{"dir/x", "dir/./x", "dir/x"}, Case{"linked", "twin", "twin"},
                             Case{"folder", "folder", "folder/inner.txt"}}) {
        SCOPED_TRACE(std::string(move.from) + " -> " + move.to);
        fileSystem.moveItem(file(move.from), file(move.to));
        EXPECT_TRUE(fs::exists(at(move.from)));
        EXPECT_TRUE(fs::exists(at(move.survivor)));
    }
    EXPECT_EQ(readFile(at("x")), "only copy");
    EXPECT_EQ(readFile(at("dir/x")), "only copy in dir");
    EXPECT_EQ(readFile(at("twin")), "twins");
    EXPECT_EQ(readFile(at("folder/inner.txt")), "inside");
}

TEST_F(FileOperations, MoveFinishedByAnotherPartyCountsOnlyForTheSameItem) {
    writeFile(at("src"), "payload");
    auto before = fileSupport::identityOf(at("src"));
    ASSERT_TRUE(before);
    // Another party moves the very item between our look at the source and our rename.
    fs::rename(at("src"), at("dst"));
    EXPECT_TRUE(fileSupport::moveAlreadyDone(at("src"), at("dst"), before));
    EXPECT_EQ(readFile(at("dst")), "payload");

    // A different item with the same contents at the destination is not the moved one.
    writeFile(at("src2"), "payload");
    auto other = fileSupport::identityOf(at("src2"));
    fs::remove(at("src2"));
    EXPECT_FALSE(fileSupport::moveAlreadyDone(at("src2"), at("dst"), other));
    EXPECT_FALSE(fileSupport::moveAlreadyDone(at("src2"), at("dst"), std::nullopt));
    EXPECT_EQ(readFile(at("dst")), "payload");
}

TEST_F(FileOperations, MoveAcrossVolumesCopiesAndRemoves) {
    if (!fs::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
    std::string pattern = "/dev/shm/quoril-files-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    fs::path other = pattern;
    writeFile(other / "recording.m4a", "audio");
    fileSystem.moveItem(FileURL::file(other / "recording.m4a"), file("recording.m4a"));
    EXPECT_FALSE(fs::exists(other / "recording.m4a"));
    EXPECT_EQ(readFile(at("recording.m4a")), "audio");
    EXPECT_TRUE(isSecured(at("recording.m4a")));
    fs::remove_all(other);
}

TEST_F(FileOperations, WritesReplaceTheFileWhole) {
    std::vector<std::uint8_t> first(100000, 0x41);
    fs::create_directories(at("notes"));
    fileSystem.writeData(first, file("notes/data.bin"));
    EXPECT_TRUE(isSecured(at("notes/data.bin")));

    // A reader of the old file keeps seeing all of the old contents: the new file is renamed into place,
    // never written over the old one.
    int reader = ::open(at("notes/data.bin").c_str(), O_RDONLY);
    ASSERT_GE(reader, 0);
    fileSystem.writeText("new text", file("notes/data.bin"));
    EXPECT_EQ(readFile(at("notes/data.bin")), "new text");
    EXPECT_TRUE(isSecured(at("notes/data.bin")));
    std::vector<std::uint8_t> old(first.size() + 1);
    EXPECT_EQ(::pread(reader, old.data(), old.size(), 0), static_cast<ssize_t>(first.size()));
    ::close(reader);

    // No temporary file is left beside it, and a failed write leaves the old contents.
    EXPECT_EQ(std::distance(fs::directory_iterator(at("notes")), fs::directory_iterator()), 1);
    EXPECT_THROW(fileSystem.writeText("x", file("missing-folder/x.txt")), Error);
    fs::create_directories(at("notes/folder"));
    EXPECT_THROW(fileSystem.writeText("x", file("notes/folder")), Error);
    EXPECT_EQ(readFile(at("notes/data.bin")), "new text");
    EXPECT_EQ(std::distance(fs::directory_iterator(at("notes")), fs::directory_iterator()), 2);
}

TEST_F(FileOperations, SizeOfFile) {
    writeFile(at("sized"), std::string(12345, 'z'));
    EXPECT_EQ(fileSystem.sizeOfFile(file("sized")), 12345);
    EXPECT_THROW(fileSystem.sizeOfFile(file("missing")), Error);
}

TEST_F(FileOperations, CancellerRunsItsHandlerOnce) {
    int runs = 0;
    auto canceller = Canceller::create();
    canceller->cancel();  // no handler: nothing happens
    canceller->setOnCancel([&] { ++runs; });
    canceller->cancel();
    canceller->cancel();
    EXPECT_EQ(runs, 1);
    canceller->setOnCancel([&] { ++runs; });
    canceller.reset();  // releasing it runs a handler still set
    EXPECT_EQ(runs, 2);

    // Kept as a subscription token, it is cancelled with the token.
    auto kept = Canceller::create();
    kept->setOnCancel([&] { ++runs; });
    AnyCancellable token{std::shared_ptr<Cancellable>(kept)};
    token.cancel();
    EXPECT_EQ(runs, 3);
}

TEST_F(FileOperations, CoordinatedCopyWaitsForTheLockAndCanBeCancelled) {
    writeFile(at("source.txt"), "coordinated");
    fs::create_directories(at("container"));

    // A canceller cancelled before the copy starts does not stop it.
    auto early = Canceller::create();
    early->cancel();
    fileSystem.coordinatedCopyItem(file("source.txt"), file("first.txt"), early);
    EXPECT_EQ(readFile(at("first.txt")), "coordinated");
    EXPECT_TRUE(isSecured(at("first.txt")));

    // Another holder of the container's lock keeps the copy waiting until it is cancelled.
    int holder = ::open(at("container/.coordination").c_str(), O_RDWR);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    auto canceller = Canceller::create();
    std::atomic<bool> finished = false;
    std::exception_ptr failure;
    std::thread copier([&] {
        try {
            fileSystem.coordinatedCopyItem(file("source.txt"), file("second.txt"), canceller);
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
    });
    // cancel() does nothing until the copy has installed its handler, so keep cancelling until it ends.
    while (!finished) {
        canceller->cancel();
        std::this_thread::yield();
    }
    copier.join();
    ::close(holder);
    EXPECT_TRUE(isCancellation(failure));
    EXPECT_FALSE(fs::exists(at("second.txt")));

    // Once the lock is free the copy goes through, even through a link at the source.
    fs::create_symlink(at("source.txt"), at("link.txt"));
    fileSystem.coordinatedCopyItem(file("link.txt"), file("third.txt"), nullptr);
    EXPECT_FALSE(fs::is_symlink(at("third.txt")));
    EXPECT_EQ(readFile(at("third.txt")), "coordinated");
}

TEST_F(FileOperations, TemporaryCopyPlace) {
    FileURL source = file("picked/photo.jpg");
    FileURL place = fileSystem.urlForTemporaryCopy(source);
    EXPECT_EQ(place, fileSystem.urlForTemporaryCopy(source));
    EXPECT_EQ(place.lastPathComponent(), "photo.jpg");
    std::string hash = place.relative.parent_path().filename();
    EXPECT_EQ(place.relativePath(), "tmp/" + hash + "/photo.jpg");
    EXPECT_EQ(std::to_string(std::stoll(hash)), hash);
    EXPECT_TRUE(fs::is_directory(place.path().parent_path()));
    EXPECT_FALSE(fs::exists(place.path()));
}

TEST_F(FileOperations, PreparingImportsGivesEachCopyItsOwnDirectory) {
    writeFile(at("picked/one.txt"), "1");
    writeFile(at("picked/three.txt"), "3");
    auto copies = fileSystem.prepareURLsForImport(
        {file("picked/one.txt"), file("picked/missing.txt"), file("picked/three.txt"), file("picked/one.txt")});
    ASSERT_EQ(copies.size(), 3u);
    EXPECT_EQ(copies[0].lastPathComponent(), "one.txt");
    EXPECT_EQ(copies[1].lastPathComponent(), "three.txt");
    EXPECT_EQ(copies[2].lastPathComponent(), "one.txt");
    EXPECT_NE(copies[0], copies[2]);
    for (const auto& copy : copies) {
        EXPECT_TRUE(isSecured(copy.path()));
        EXPECT_TRUE(copy.relativePath().starts_with("tmp/"));
    }
    // Nothing is left for the file that could not be copied.
    EXPECT_EQ(std::distance(fs::directory_iterator(at("container/tmp")), fs::directory_iterator()), 3);

    // Cleaning up one preparation leaves the other copy of the same file alone.
    fileSystem.removeTemporaryItemsAfterImport({copies[0]});
    EXPECT_FALSE(fs::exists(copies[0].path().parent_path()));
    EXPECT_EQ(readFile(copies[2].path()), "1");
    fileSystem.removeTemporaryItemsAfterImport(copies);
    EXPECT_TRUE(fs::is_empty(at("container/tmp")));
}

// A file name on Linux need not be UTF-8; the imported copy's name is, so it can be stored and sent as JSON.
TEST_F(FileOperations, ImportedCopiesTakeTheirNamesAsValidUTF8) {
    const std::string picked = "caf\xC3 \xFF.txt";
    writeFile(at("picked/" + picked), "bytes");
    EXPECT_EQ(fileSystem.urlForTemporaryCopy(file("picked/" + picked)).lastPathComponent(), "caf\uFFFD \uFFFD.txt");
    auto copies = fileSystem.prepareURLsForImport({file("picked/" + picked)});
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].lastPathComponent(), "caf\uFFFD \uFFFD.txt");
    EXPECT_EQ(readFile(copies[0].path()), "bytes");
    fileSystem.removeTemporaryItemsAfterImport(copies);
}

TEST_F(FileOperations, RemovingTemporaryItemsStaysInsideTheTemporaryArea) {
    writeFile(at("container/tmp/H/photo.jpg"), "p");
    writeFile(at("container/tmp/loose.jpg"), "l");
    writeFile(at("container/tmp/keep.jpg"), "k");
    writeFile(at("container/velmora/items/I/A/file.pdf"), "f");
    writeFile(at("elsewhere/file.txt"), "e");
    fileSystem.removeTemporaryItemsAfterImport({
        fileSystem.fileURL("tmp/H/photo.jpg"),
        fileSystem.fileURL("tmp/loose.jpg"),
        fileSystem.fileURL("tmp/../velmora/items/I/A/file.pdf"),
        fileSystem.fileURL("tmp/./../velmora/items"),
        fileSystem.directoryURL("tmp"),
        FileURL::file(at("elsewhere/file.txt")),
    });
    EXPECT_FALSE(fs::exists(at("container/tmp/H")));
    EXPECT_FALSE(fs::exists(at("container/tmp/loose.jpg")));
    EXPECT_TRUE(fs::exists(at("container/tmp/keep.jpg")));
    EXPECT_TRUE(fs::exists(at("container/velmora/items/I/A/file.pdf")));
    EXPECT_TRUE(fs::exists(at("elsewhere/file.txt")));
}

}  // namespace
}  // namespace quoril
