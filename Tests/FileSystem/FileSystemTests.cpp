#include "FileSystem/FileSystem.hpp"

#include "FileSystem/PathExtension.hpp"
#include "FileSystem/FileTestSupport.hpp"
#include "Identifier/Identifier.hpp"
#include "Platform/Error/Error.hpp"

#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <algorithm>
#include <functional>

namespace quoril {
namespace {

using testing::TemporaryDirectory;
using testing::writeFile;

class FileSystemLayout : public ::testing::Test {
protected:
    TemporaryDirectory root;
    FileSystem fileSystem{root.path() / "container"};
};

TEST_F(FileSystemLayout, LocationsAreRelativeToTheBase) {
    struct Case {
        FileURL url;
        std::string relativePath;
        bool isDirectory;
    };
    const Case cases[] = {
        {fileSystem.urlForUpload("U", "A", "I"), "velmora/items/I/A/uploads/U/U.velmora.upload.binary.v1", false},
        {fileSystem.urlForInProgressDownload("D"), "velmora/in-progress-downloads/D/D.velmora.download.binary.v1",
         false},
        {fileSystem.urlForCurrentAccount("X"), "velmora/accounts/X/X", false},
        {fileSystem.urlForTemporaryFile("T", ""), "tmp/T/T", false},
        {fileSystem.urlForTemporaryFile("T", "jpg"), "tmp/T/T.jpg", false},
        {fileSystem.urlForTemporaryFile("photo.heic"), "tmp/photo.heic", false},
        {fileSystem.urlForAttachment("A", "I", "Report.pdf"), "velmora/items/I/A/Report.pdf", false},
        {fileSystem.directoryForLocalLLM("small-model"), "velmora/llms/small-model", true},
        {fileSystem.databaseDirectory(), "velmora/database", true},
        {fileSystem.accountsDirectory(), "velmora/accounts", true},
        {fileSystem.localLLMsDirectory(), "velmora/llms", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fileSystem.relativePath(c.url), c.relativePath);
        EXPECT_EQ(c.url.isDirectory, c.isDirectory) << c.relativePath;
        EXPECT_EQ(c.url.path(), root.path() / "container" / c.relativePath);
    }
    FileURL rebuilt = fileSystem.fileURL("velmora/items/I/A/Report.pdf");
    EXPECT_EQ(rebuilt, fileSystem.urlForAttachment("A", "I", "Report.pdf"));
    EXPECT_TRUE(fileSystem.directoryURL("velmora/items").isDirectory);
    EXPECT_EQ(fileSystem.relativePath(FileURL::file("/elsewhere/x")), "/elsewhere/x");
}

TEST_F(FileSystemLayout, UnsafeComponentsAreRefusedBeforeAnyPathIsBuilt) {
    // "////" and "AA//" are valid base64 identifiers; as paths they would name the items folder itself or
    // an absolute path.
    writeFile(root.path() / "container/velmora/items/I/A/keep.txt", "kept");
    writeFile(root.path() / "outside/keep.txt", "kept");
    const std::string bad[] = {"", ".", "..", "////", "AA//", "/home/user", std::string("a\0b", 3), "../outside"};
    const std::vector<std::pair<const char*, std::function<void(const std::string&)>>> operations{
        {"removeDirectoryForItem", [&](const std::string& id) { fileSystem.removeDirectoryForItem(id); }},
        {"removeDirectoryForAttachment",
         [&](const std::string& id) { fileSystem.removeDirectoryForAttachment(id, "I"); }},
        {"removeDirectoryForAttachment item",
         [&](const std::string& id) { fileSystem.removeDirectoryForAttachment("A", id); }},
        {"removeAttachment", [&](const std::string& id) { fileSystem.removeAttachment("A", "I", id); }},
        {"removeDirectoryForUploads", [&](const std::string& id) { fileSystem.removeDirectoryForUploads(id, "I"); }},
        {"removeDirectoryForLocalLLM", [&](const std::string& id) { fileSystem.removeDirectoryForLocalLLM(id); }},
        {"removeTemporaryFile", [&](const std::string& id) { fileSystem.removeTemporaryFile(id); }},
        {"createDirectoryForItem", [&](const std::string& id) { fileSystem.createDirectoryForItem(id); }},
        {"urlForUpload", [&](const std::string& id) { fileSystem.urlForUpload("U", "A", id); }},
        {"urlForCurrentAccount", [&](const std::string& id) { fileSystem.urlForCurrentAccount(id); }},
        {"urlForTemporaryFile extension",
         [&](const std::string& id) { fileSystem.urlForTemporaryFile("T", id + "/x"); }},
    };
    for (const auto& [name, operation] : operations) {
        for (const auto& id : bad) {
            try {
                operation(id);
                ADD_FAILURE() << name << " accepted \"" << id << "\"";
            } catch (const Identifier::Error& error) {
                EXPECT_EQ(error.errorCase(), Identifier::Error::Case::unsafePathComponent);
            }
        }
    }
    EXPECT_TRUE(std::filesystem::exists(root.path() / "container/velmora/items/I/A/keep.txt"));
    EXPECT_TRUE(std::filesystem::exists(root.path() / "outside/keep.txt"));
}

TEST_F(FileSystemLayout, StoredPathsAreRebuiltOnlyInsideTheBase) {
    for (const std::string& stored : {std::string("/etc/passwd"), std::string("../outside/x"),
                                      std::string("velmora/../../x"), std::string("..\0/x", 5)}) {
        for (bool directory : {false, true}) {
            try {
                directory ? fileSystem.directoryURL(stored) : fileSystem.fileURL(stored);
                ADD_FAILURE() << "accepted " << stored;
            } catch (const Identifier::Error& error) {
                EXPECT_EQ(error.errorCase(), Identifier::Error::Case::unsafePathComponent);
            }
        }
    }
    EXPECT_EQ(fileSystem.fileURL("velmora/items/../llms/x").path(), root.path() / "container/velmora/items/../llms/x");
    EXPECT_EQ(fileSystem.directoryURL("").path(), root.path() / "container/");
}

TEST_F(FileSystemLayout, CreatingIsIdempotentAndOwnerOnlyAndRemovingMissingSucceeds) {
    fileSystem.createDirectoryForUpload("U", "A", "I");
    fileSystem.createDirectoryForUpload("U", "A", "I");
    for (auto path : {"container", "container/velmora", "container/velmora/items/I/A/uploads/U"}) {
        EXPECT_TRUE(testing::isSecured(root.path() / path)) << path;
    }
    fileSystem.removeDirectoryForUploads("A", "I");
    EXPECT_FALSE(std::filesystem::exists(root.path() / "container/velmora/items/I/A/uploads"));
    EXPECT_TRUE(std::filesystem::exists(root.path() / "container/velmora/items/I/A"));
    fileSystem.removeDirectoryForUploads("A", "I");
    fileSystem.removeItemsDirectory();
    fileSystem.removeItemsDirectory();
    fileSystem.removeTmpDirectory();
    EXPECT_FALSE(std::filesystem::exists(root.path() / "container/velmora/items"));
}

TEST_F(FileSystemLayout, CreatingWhereAFileStandsFails) {
    writeFile(root.path() / "container/velmora/items", "not a folder");
    EXPECT_THROW(fileSystem.createItemsDirectory(), Error);
    EXPECT_THROW(fileSystem.createDirectoryForItem("I"), Error);
}

TEST_F(FileSystemLayout, RemovingADownloadRemovesItsFolderWhenNothingVisibleIsLeft) {
    auto folder = root.path() / "container/velmora/in-progress-downloads/D";
    fileSystem.createDirectoryForInProgressDownload("D");
    FileURL download = fileSystem.urlForInProgressDownload("D");
    writeFile(download.path(), "bytes");
    writeFile(folder / ".partial", "hidden");
    fileSystem.removeDirectoryForInProgressDownload(download);
    EXPECT_FALSE(std::filesystem::exists(folder));

    fileSystem.createDirectoryForInProgressDownload("D");
    writeFile(download.path(), "bytes");
    writeFile(folder / "other", "visible");
    fileSystem.removeDirectoryForInProgressDownload(download);
    EXPECT_FALSE(std::filesystem::exists(download.path()));
    EXPECT_TRUE(std::filesystem::exists(folder / "other"));

    for (const FileURL& url : {download, fileSystem.directoryURL("velmora/in-progress-downloads/D")}) {
        try {
            fileSystem.removeDirectoryForInProgressDownload(url);
            ADD_FAILURE() << url.relativePath();
        } catch (const Error& error) {
            EXPECT_EQ(error.domain(), CocoaError::domain);
            EXPECT_EQ(error.code(), 260);
        }
    }
    EXPECT_TRUE(std::filesystem::exists(folder / "other"));
}

TEST_F(FileSystemLayout, LocalModelNamesAreTheVisibleFolders) {
    EXPECT_TRUE(fileSystem.namesForLocalLLMs().empty());
    fileSystem.createDirectoryForLocalLLM("alpha");
    fileSystem.createDirectoryForLocalLLM("beta");
    fileSystem.createDirectoryForLocalLLM(".cache");
    writeFile(root.path() / "container/velmora/llms/notes.txt", "file");
    std::filesystem::create_directory_symlink(root.path(), root.path() / "container/velmora/llms/link");
    auto names = fileSystem.namesForLocalLLMs();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "beta"}));
    fileSystem.removeDirectoryForLocalLLM("alpha");
    EXPECT_EQ(fileSystem.namesForLocalLLMs(), std::vector<std::string>{"beta"});
    // A folder whose name is not UTF-8 is passed over, so no listed name stands for it; a folder really named
    // with the replacement character is listed as itself.
    fileSystem.removeDirectoryForLocalLLM("beta");
    std::filesystem::create_directory(root.path() / "container/velmora/llms/model\xFF");
    EXPECT_TRUE(fileSystem.namesForLocalLLMs().empty());
    std::filesystem::create_directory(root.path() / "container/velmora/llms/model\uFFFD");
    EXPECT_EQ(fileSystem.namesForLocalLLMs(), std::vector<std::string>{"model\uFFFD"});
}

TEST(FileSystemVolume, AvailableBytesComeFromTheContainersVolume) {
    // /dev/shm is a volume of its own, so a figure read from "/" would not match it.
    if (!std::filesystem::is_directory("/dev/shm")) GTEST_SKIP() << "no /dev/shm";
    std::string pattern = "/dev/shm/quoril-files-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    FileSystem fileSystem(pattern);
    struct statvfs volume {};
    ASSERT_EQ(::statvfs(pattern.c_str(), &volume), 0);
    auto expected = static_cast<std::int64_t>(volume.f_bavail * volume.f_frsize);
    EXPECT_NEAR(static_cast<double>(fileSystem.availableBytes()), static_cast<double>(expected), 64.0 * 1024 * 1024);
    std::filesystem::remove_all(pattern);
    EXPECT_EQ(FileSystem("/nonexistent/quoril").availableBytes(), 0);
}

TEST(PathExtension, FollowsThePathExtensionRules) {
    struct Case {
        const char* path;
        const char* extension;
        const char* appended;
    };
    const Case cases[] = {
        {"a", "b", "a.b"},
        {"a.B", "b", "a.B"},
        {"Report.PDF", "pdf", "Report.PDF"},
        {"a", "", "a"},
        {"id", "velmora.upload.binary.v1", "id.velmora.upload.binary.v1"},
        {"archive.tar", "gz", "archive.tar.gz"},
        {"folder/", "txt", "folder.txt"},
        {"", "txt", ".txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(appendingPathExtension(c.path, c.extension), c.appended) << c.path;

    EXPECT_EQ(fileExtension("archive.tar.gz"), "gz");
    EXPECT_EQ(fileExtension("dir.d/file"), "");
    EXPECT_EQ(fileExtension(".profile"), "");
    EXPECT_EQ(fileExtension("a."), "");
    EXPECT_EQ(deletingFileExtension("archive.tar.gz"), "archive.tar");
    EXPECT_EQ(deletingFileExtension("dir.d/file"), "dir.d/file");
    EXPECT_EQ(deletingFileExtension("photo.JPG"), "photo");
}

}  // namespace
}  // namespace quoril
