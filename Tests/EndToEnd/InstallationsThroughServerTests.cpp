// Installations of the application syncing through the quoril-server binary on loopback, each with its own data
// folder and its own secrets in the session's real keyring: sign-up by e-mail, a space with a note and a file,
// and a second installation of the same account that receives all of it.
#include "ApplicationStore/Commands/AccountDeletion.hpp"
#include "ApplicationStore/Commands/ItemCommands.hpp"
#include "ApplicationStore/Commands/JoinTimelineViaLink.hpp"
#include "ApplicationStore/Commands/RemoveSpace.hpp"
#include "ApplicationStore/Commands/SpaceCreationCommands.hpp"
#include "ApplicationStore/Helpers/AppURL.hpp"
#include "ApplicationStore/Sync/ActivitySupport.hpp"
#include "ApplicationStore/Workflows/ItemMembershipWorkflows.hpp"
#include "ApplicationStore/Workflows/UpdateAttachmentWorkflow.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Database/Tables/OutgoingActivityTable.hpp"
#include "Database/Tables/SpaceKeyPairTable.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/TimelineLinkTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "EndToEnd/ImportedItems.hpp"
#include "EndToEnd/Installation.hpp"
#include "EndToEnd/ServerProcess.hpp"
#include "Encryption/AsyncStreamEncrypter.hpp"
#include "Encryption/PublicBox.hpp"
#include "Encryption/Symmetric.hpp"
#include "HTTPClient/Transfers/UploadEncoder.hpp"
#include "Models/OutgoingActivities/OutgoingTimelineActivity.hpp"
#include "Platform/Reactive/Just.hpp"
#include "Server/SQLiteServerStorage.hpp"
#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>

namespace quoril::ApplicationStore {
namespace {

using Testing::editNote;
using Testing::idArgument;
using Testing::Imported;
using Testing::Installation;
using Testing::noteText;
using namespace std::chrono_literals;

Data contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Data(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ReachabilityClient reachable() {
    return ReachabilityClient{.isConnected = [] { return true; },
                              .isConnectedPublisher = AnyPublisher<bool, Never>(Just<bool>(true))};
}

// The file's content as the installation holds it, once it has a copy.
std::optional<Data> fileContent(Installation& installation, const Identifier& attachmentID) {
    auto attachment = Database::AttachmentTable::getForID(attachmentID, *installation.database);
    if (!attachment || !attachment->file || !attachment->file->relativePath) return std::nullopt;
    return contentsOf(installation.environment.fileSystem().fileURL(*attachment->file->relativePath).path());
}

bool holdsItem(Installation& installation, const Identifier& spaceID, const Identifier& itemID) {
    const auto items = Database::SpaceTable::getItemIDsForID(spaceID, *installation.database);
    return std::find(items.begin(), items.end(), itemID) != items.end();
}

bool isMember(Installation& installation, const Identifier& spaceID, const Identifier& accountID) {
    const auto members = Database::SpaceTable::getAccountIDsForID(spaceID, *installation.database);
    return std::find(members.begin(), members.end(), accountID) != members.end();
}

class InstallationsThroughServer : public ::testing::Test {
protected:
    // An installation whose secrets live in the keyring under its own name. A process holds one database storage
    // key, so the installations of this process are given the same one, each in its own keyring entry.
    std::unique_ptr<Installation> install(const std::string& name) {
        auto store = LocalEnvironment::SecureStore::keychain("installation-" + name, std::nullopt);
        store.addDatabaseStorageKey(storageKey);
        return std::make_unique<Installation>(folder.path() / name, server.port(), server.secret(), std::move(store));
    }

    Installation::CodeReader codes() {
        return [this](const std::string& address) { return server.codeSentTo(address); };
    }

    quoril::testing::TemporaryDirectory folder;
    quoril::testing::ServerProcess server{folder.path() / "server"};
    const Data storageKey = Encryption::Symmetric::makeKey();
};

TEST_F(InstallationsThroughServer, SignUpShareEditAndDeleteAcrossInstallations) {
    const std::string address = "ada@example.com";
    auto a = install("a");
    auto b = install("b");

    Identifier spaceID = Identifier::random(16);
    std::optional<Imported> note;
    std::optional<Imported> file;
    Data original(5 * 1024 * 1024);
    randombytes_buf(original.data(), original.size());
    std::optional<Models::AccountKey> key;
    {
        SCOPED_TRACE("step 2: A signs up, and adds a space with a note and a file");
        key = a->signUp(address, "Ada", codes());
        ASSERT_TRUE(a->authentication.currentAccount());
        // The account's key is kept in the keyring, under the installation's own name.
        EXPECT_EQ(a->secureStore.accountKeyForAccountID(a->authentication.currentAccount()->id), *key);
        MainLoop::runUntilComplete(Testing::completion(Command::createSpaceFromIOSApp(
            spaceID, "Trip", Models::Space::Theme::blue(), a->authentication, a->database, a->perform())));
        ASSERT_TRUE(Database::SpaceTable::getForID(spaceID, *a->database));
        note = import(*a, spaceID,
                      Models::AttachmentMetadata(2, Models::AttachmentMetadata::AttachmentType::Case::note,
                                                 std::nullopt, std::nullopt, std::nullopt),
                      Models::AttachmentEncryptedMetadata::note("Packing", "Packing\nboots\n"), nullptr);
        file = import(*a, spaceID,
                      Models::AttachmentMetadata(2, Models::AttachmentMetadata::AttachmentType::Case::file,
                                                 std::nullopt, std::nullopt, "bin"),
                      Models::AttachmentEncryptedMetadata::file("map.bin"), &original);
        a->startSync();
        a->startTransfers();
        ASSERT_TRUE(a->waitForCount("SELECT count(*) AS c FROM outgoing_activities", {}, 0))
            << "A's queue did not reach the server";
        a->upload(note->upload);
        a->upload(file->upload);
        ASSERT_TRUE(a->waitForCount("SELECT count(*) AS c FROM uploads", {}, 0)) << "A's uploads did not finish";
        EXPECT_TRUE(a->shownErrors().empty());
    }
    {
        SCOPED_TRACE("step 3: B signs in with A's account key and receives the space, the note and the file");
        b->signInWithKey(address, *key, codes());
        EXPECT_EQ(b->authentication.currentAccount()->id, a->authentication.currentAccount()->id);
        b->startSync();
        b->startTransfers();
        ASSERT_TRUE(b->waitForCount("SELECT count(*) AS c FROM spaces WHERE id = :id", idArgument(spaceID), 1))
            << "B has no space";
        ASSERT_TRUE(b->waitForCount("SELECT count(*) AS c FROM attachments WHERE id = :id", idArgument(note->attachmentID), 1))
            << "B has no note";
        auto received = Database::AttachmentTable::getForID(note->attachmentID, *b->database);
        ASSERT_TRUE(received);
        EXPECT_EQ(received->encryptedMetadata, Models::AttachmentEncryptedMetadata::note("Packing", "Packing\nboots\n"));
        ASSERT_TRUE(b->waitForCount("SELECT count(*) AS c FROM files WHERE id = :id AND relative_path IS NOT NULL",
                                    idArgument(file->attachmentID), 1, 60s))
            << "B's download process did not fetch the file";
        EXPECT_TRUE(fileContent(*b, file->attachmentID) == original) << "the fetched file differs from the original";
        EXPECT_TRUE(b->shownErrors().empty());
    }
    auto c = install("c");
    {
        SCOPED_TRACE("step 4: A shares the space by link; C, another account, opens it, joins and opens the file");
        const auto timelineID = *Database::TimelineTable::getIDForSpaceID(spaceID, *a->database);
        const auto linkRows = a->database->read("SELECT id FROM timeline_links WHERE timeline_id = :id",
                                                idArgument(timelineID));
        ASSERT_EQ(linkRows.size(), 1u) << "the space was made without its link";
        const auto link = *Database::TimelineLinkTable::getForID(
            Identifier::fromBase64URLEncoded(*linkRows.front().at("id").stringValue()), *a->database);
        const URL url =
            AppURL(AppURL::TimelineLink{link.id, link.symmetricKey, a->authentication.currentAccount()->shareCode})
                .url(a->settings);
        c->signUp("grace@example.com", "Grace", codes());
        c->startSync();
        c->startTransfers();
        MainLoop::runUntilComplete(Command::joinTimelineViaLink(url, c->authentication, c->database, c->settings,
                                                                reachable(), c->socket, c->perform()));
        ASSERT_TRUE(c->waitForCount("SELECT count(*) AS c FROM spaces WHERE id = :id", idArgument(spaceID), 1))
            << "C has not joined the space";
        ASSERT_TRUE(c->waitUntil("SELECT id FROM attachments",
                                 [&] { return noteText(*c, note->attachmentID) == "Packing\nboots\n"; }))
            << "C does not see the note";
        ASSERT_TRUE(c->waitForCount("SELECT count(*) AS c FROM files WHERE id = :id AND relative_path IS NOT NULL",
                                    idArgument(file->attachmentID), 1, 60s))
            << "C cannot open the file";
        EXPECT_TRUE(fileContent(*c, file->attachmentID) == original) << "C's copy differs from the original";
        // A sees C among the space's members.
        const auto cAccount = c->authentication.currentAccount()->id;
        EXPECT_TRUE(a->waitUntil("SELECT * FROM account_memberships", [&] { return isMember(*a, spaceID, cAccount); }))
            << "A does not list C as a member";
        EXPECT_TRUE(c->shownErrors().empty());
    }
    {
        SCOPED_TRACE("step 5: A and B edit the note at once; all hold the same merged text, with neither edit lost");
        editNote(*a, note->attachmentID, "Packing\nboots\ntent\n");
        editNote(*b, note->attachmentID, "Packing\nsocks\nboots\n");
        const std::string merged = "Packing\nsocks\nboots\ntent\n";
        for (Installation* installation : {a.get(), b.get(), c.get()}) {
            EXPECT_TRUE(installation->waitUntil("SELECT * FROM attachments", [&] {
                return noteText(*installation, note->attachmentID) == merged;
            })) << (installation == a.get() ? "A" : installation == b.get() ? "B" : "C") << " holds "
                << noteText(*installation, note->attachmentID).value_or("no note");
        }
        EXPECT_TRUE(a->waitForCount("SELECT count(*) AS c FROM outgoing_activities", {}, 0));
        EXPECT_TRUE(b->waitForCount("SELECT count(*) AS c FROM outgoing_activities", {}, 0));
    }
    {
        SCOPED_TRACE("step 6: A removes the file's item, and B and C lose it; C leaves, and A's members lose C");
        MainLoop::runUntilComplete(Command::removeItemsFromSpace(
            {file->itemID}, spaceID, a->database, a->environment.fileSystem(), a->httpClient,
            ImportClient::ImportClient::noop(), SpotlightClient::SpotlightClient::noop(), a->perform()));
        EXPECT_FALSE(holdsItem(*a, spaceID, file->itemID));
        for (Installation* installation : {b.get(), c.get()}) {
            EXPECT_TRUE(installation->waitUntil("SELECT * FROM item_memberships",
                                                [&] { return !holdsItem(*installation, spaceID, file->itemID); }))
                << (installation == b.get() ? "B" : "C") << " still holds the removed item";
            EXPECT_TRUE(holdsItem(*installation, spaceID, note->itemID));
        }
        const auto cAccount = c->authentication.currentAccount()->id;
        MainLoop::runUntilComplete(Command::leaveSpace(spaceID, c->authentication, c->database,
                                                       c->environment.fileSystem(), c->httpClient,
                                                       ImportClient::ImportClient::noop(),
                                                       SpotlightClient::SpotlightClient::noop(), c->perform()));
        EXPECT_FALSE(Database::SpaceTable::getForID(spaceID, *c->database));
        EXPECT_TRUE(a->waitUntil("SELECT * FROM account_memberships", [&] { return !isMember(*a, spaceID, cAccount); }))
            << "A still lists C as a member";
        EXPECT_TRUE(isMember(*a, spaceID, a->authentication.currentAccount()->id));
        EXPECT_TRUE(c->waitForCount("SELECT count(*) AS c FROM outgoing_activities", {}, 0));
        for (Installation* installation : {a.get(), b.get(), c.get()}) EXPECT_TRUE(installation->shownErrors().empty());
    }
    {
        SCOPED_TRACE("step 7: the server restarts; nothing is lost and both installations catch up");
        server.restart();
        // A push that reaches the server before a reader's channel has joined again is caught up by the reader's
        // periodic pull, at the latest one sync interval later.
        const auto catchUp = 75s;
        // Made while the sockets are still reconnecting: the queue keeps the edit until the server is back.
        editNote(*a, note->attachmentID, "Packing\nsocks\nboots\ntent\nmap\n");
        ASSERT_TRUE(b->waitUntil("SELECT * FROM attachments", [&] {
            return noteText(*b, note->attachmentID) == "Packing\nsocks\nboots\ntent\nmap\n";
        }, catchUp)) << "B did not catch up with A's edit: " << noteText(*b, note->attachmentID).value_or("no note");
        editNote(*b, note->attachmentID, "Packing\nsocks\nboots\ntent\nmap\nstove\n");
        ASSERT_TRUE(a->waitUntil("SELECT * FROM attachments", [&] {
            return noteText(*a, note->attachmentID) == "Packing\nsocks\nboots\ntent\nmap\nstove\n";
        }, catchUp)) << "A did not catch up with B's edit: " << noteText(*a, note->attachmentID).value_or("no note");
        // What the server held before the restart is still there: the space, its note and its members.
        for (Installation* installation : {a.get(), b.get()}) {
            EXPECT_TRUE(holdsItem(*installation, spaceID, note->itemID));
            EXPECT_FALSE(holdsItem(*installation, spaceID, file->itemID));
        }
    }
    {
        SCOPED_TRACE("step 8: A deletes the account; A is wiped, B is refused on reconnect, the server forgets it");
        const auto account = a->authentication.currentAccount()->id;
        const auto bDevice = *b->authentication.currentDevice();
        const auto bAccepted = [&] {
            return quoril::testing::acceptsSocket(server.port(), bDevice.id.base64URLEncodedString(),
                                                  bDevice.signingKeyPair.privateKey, server.secret());
        };
        ASSERT_TRUE(bAccepted());
        auto application = ApplicationClient::ApplicationClient::alwaysActive();
        application.deleteAllDonatedIntents = []() -> Task<void> { co_return; };
        MainLoop::runUntilComplete(Testing::completion(
            Command::deleteAccount(application, a->authentication, a->database, a->secureStore, a->socket,
                                   SpotlightClient::SpotlightClient::noop(), a->perform())));
        EXPECT_FALSE(a->authentication.currentUser());
        EXPECT_FALSE(a->secureStore.accountKeyForAccountID(account));
        EXPECT_EQ(Testing::countOf(a->database->read("SELECT count(*) AS c FROM spaces")), 0);
        EXPECT_FALSE(bAccepted()) << "B's device still gets a socket";

        // The server's own file keeps nothing that was the account's alone: its record, addresses, codes and
        // log. Only the mark that refuses its devices stays.
        Server::SQLiteServerStorage stored((server.dataDirectory() / "server.db").string());
        const SQLite::Arguments arguments{{"id", SQLite::SQLiteValue::text(account.base64URLEncodedString())},
                                          {"address", SQLite::SQLiteValue::text(address)}};
        for (const char* query : {
                 "SELECT count(*) AS c FROM account_records WHERE id = :id",
                 "SELECT count(*) AS c FROM account_emails WHERE account_id = :id OR normalized = :address",
                 "SELECT count(*) AS c FROM email_code_requests WHERE normalized = :address",
                 "SELECT count(*) AS c FROM identity_subjects WHERE account_id = :id",
                 "SELECT count(*) AS c FROM activities WHERE log_kind = 'accounts' AND log_id = :id",
                 "SELECT count(*) AS c FROM log_heads WHERE log_kind = 'accounts' AND log_id = :id",
             }) {
            EXPECT_EQ(Testing::countOf(stored.handle().read(query, arguments)), 0) << query;
        }
        EXPECT_EQ(Testing::countOf(stored.handle().read(
                      "SELECT count(*) AS c FROM accounts WHERE id = :id AND deleted = 1", arguments)),
                  1);
    }
}

}  // namespace
}  // namespace quoril::ApplicationStore
