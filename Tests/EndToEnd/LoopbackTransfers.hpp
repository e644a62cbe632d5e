#pragma once

// Attachment content between installations through quoril-server on loopback: an installation's HTTP client and
// HTTP side effect over its own files, and the upload one device makes of a new file attachment.
#include "ApplicationStore/Sync/ActivitySupport.hpp"
#include "ApplicationStore/Workflows/CreateSpaceWorkflow.hpp"
#include "ApplicationStore/Workflows/ItemMembershipWorkflows.hpp"
#include "EndToEnd/LoopbackClients.hpp"
#include "Database/Database.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Database/Tables/OutgoingActivityTable.hpp"
#include "Database/Tables/TransferTables.hpp"
#include "Encryption/AsyncStreamEncrypter.hpp"
#include "Encryption/Symmetric.hpp"
#include "HTTPClient/ClientTestSupport.hpp"
#include "HTTPClient/HTTPClient.hpp"
#include "HTTPClient/SideEffect/HTTPSideEffect.hpp"
#include "HTTPClient/Transfers/UploadEncoder.hpp"
#include "Platform/Async/MainLoop.hpp"
#include "Platform/Net/HTTPEngine.hpp"
#include "Platform/Reactive/CurrentValueSubject.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

namespace quoril::ApplicationStore::Testing {

// The installation's HTTP side effect over the production client, talking to the server on `port`. The client
// keeps what it fetches below `folder`, the base of the installation's files; each installation has an engine and
// a background session of its own, as separate processes would.
inline std::shared_ptr<HTTPClient::HTTPSideEffect> loopbackHTTPSideEffect(Authentication::Authentication authentication,
                                                                          std::shared_ptr<Database::Database> database,
                                                                          const std::filesystem::path& folder,
                                                                          unsigned short port) {
    auto environment = HTTPClient::testing::environmentFor("http://127.0.0.1:" + std::to_string(port), folder);
    environment.backgroundURLSessionIdentifier = [name = folder.filename().string()] { return "Loopback " + name; };
    const HTTPClient::HTTPClient::OptionalURL noURL = [] { return std::optional<URL>(); };
    auto client =
        HTTPClient::HTTPClient::production(authentication, environment, noURL, noURL, Net::HTTPEngine::make());
    // Always reachable: a failed fetch is retried at once.
    ReachabilityClient reachability{[] { return true; },
                                    eraseToAnyPublisher(CurrentValueSubject<bool, Never>::make(true))};
    return HTTPClient::HTTPSideEffect::make(std::move(authentication), std::move(environment), std::move(database),
                                            std::move(client), std::move(reachability),
                                            {Clock::continuous(), nullptr, makeSerialQueue("tests.loopback-main")});
}

// A new file attachment of a new item in a new space of the user's, stored as the device's workflows store them,
// with its upload: the body the HTTP encoder makes of the changes and the encrypted chunks, written below the
// installation's files, and the upload row that names it.
struct FileAttachmentUpload {
    Identifier spaceID;
    Models::Item item;
    Models::Attachment attachment;
    Models::Upload upload;
};

inline FileAttachmentUpload prepareFileAttachmentUpload(const Models::CurrentUser& user, Database::Database& database,
                                                        const FileSystem& fileSystem, const Data& plaintext,
                                                        std::int64_t maxChunkSize, const std::string& name) {
    using Models::OutgoingDeviceActivity;
    using Models::OutgoingTimelineActivity;
    const Date now(std::chrono::seconds(1'700'000'000));

    // The space and the item's membership, as the workflows queue them: their payloads become the body's changes.
    const auto spaceID = Identifier::random(16);
    const Models::Item item = newItemRecord(user, now);
    CreateSpaceWorkflow::createLocally(spaceID, "Files", Models::Space::Theme::blue(), user, database);
    Database::ItemTable::insert(item, database);
    AddItemsToSpaceWorkflow::run({item.id}, spaceID, Models::DayDate::fromString("2026-12-17"), database);
    std::optional<OutgoingDeviceActivity::CreateTimeline> created;
    std::optional<OutgoingTimelineActivity::AddItemToSpace> added;
    for (const auto& queued : Database::OutgoingActivityTable::getAll(database)) {
        if (const auto* device = std::get_if<OutgoingDeviceActivity>(&queued.value())) {
            if (const auto* payload = std::get_if<OutgoingDeviceActivity::CreateTimeline>(&device->type.value))
                created = *payload;
        } else if (const auto* timeline = std::get_if<OutgoingTimelineActivity>(&queued.value())) {
            if (const auto* payload = std::get_if<OutgoingTimelineActivity::AddItemToSpace>(&timeline->type.value))
                added = *payload;
        }
    }
    if (!created || !added) throw std::logic_error("the workflows queued no create_timeline or add_item_to_space");

    // The file: its stream key is the attachment's key.
    auto encrypter = Encryption::AsyncStreamEncrypter::make(plaintext, maxChunkSize);
    Models::Attachment attachment{Identifier::random(16),
                                  item.id,
                                  user.device().id,
                                  item.createdByAccountID,
                                  std::nullopt,
                                  std::nullopt,
                                  std::nullopt,
                                  1,
                                  encrypter->key(),
                                  Models::AttachmentMetadata(2, Models::AttachmentMetadata::AttachmentType::Case::file,
                                                             std::nullopt, std::nullopt, std::nullopt),
                                  Models::AttachmentEncryptedMetadata::file(name),
                                  Models::Attachment::UploadEncodingState::finished,
                                  now,
                                  now,
                                  std::nullopt,
                                  false,
                                  std::nullopt,
                                  std::nullopt,
                                  1,
                                  {}};
    attachment.file = Models::AttachmentFile{attachment.id,
                                             UTTypeExtensions::UTType("public.data"),
                                             static_cast<std::int64_t>(plaintext.size()),
                                             Models::AttachmentFile::State::incomplete,
                                             encrypter->header(),
                                             encrypter->maxChunkSize(),
                                             encrypter->chunkCount(),
                                             std::nullopt,
                                             now};
    Database::AttachmentTable::insert(attachment, database);

    const Models::RemoteSpace space{spaceID,
                                    std::nullopt,
                                    1,
                                    created->space.name,
                                    created->space.theme,
                                    std::nullopt,
                                    std::nullopt,
                                    std::nullopt,
                                    created->space.encryptedMetadata,
                                    std::nullopt};
    const auto encryptedKey = Encryption::Symmetric::encrypt(attachment.key, item.key);
    HTTPClient::UploadEncoder::Content content{
        .deviceID = user.device().id,
        .timeline = {created->timeline.id, 0, space, std::nullopt, std::nullopt},
        .timelineLinkInfo = std::nullopt,
        .space = space,
        .spacePublicKey = {created->publicKey.id, spaceID, created->publicKey.data, created->publicKey.generation},
        .encryptedSpacePrivateKey = {created->encryptedPrivateKey.id, created->encryptedPrivateKey.publicKeyID,
                                     created->encryptedPrivateKey.encryptedData},
        .item = {item.id, item.createdByDeviceID, item.createdByAccountID, std::nullopt, 1, now, std::nullopt},
        .metadata = added->metadata.value_or(JSON::dictionary()),
        .encryptedItemKey = added->encryptedItemKey,
        .attachment = attachment.remoteAttachment(
            encryptedKey, Encryption::Symmetric::encrypt(
                              ActivitySupport::jsonBytes(attachment.encryptedMetadata.toJSON()), attachment.key))};

    const auto uploadID = Identifier::random(16);
    const auto ids = std::array{uploadID.base64URLEncodedString(), attachment.id.base64URLEncodedString(),
                                item.id.base64URLEncodedString()};
    fileSystem.createDirectoryForUpload(ids[0], ids[1], ids[2]);
    const auto body = fileSystem.urlForUpload(ids[0], ids[1], ids[2]);
    auto frames = HTTPClient::UploadEncoder::encodedFileAttachment(encrypter, std::move(content));
    {
        std::ofstream out(body.path(), std::ios::binary);
        while (auto frame = MainLoop::runUntilComplete(frames->next()))
            out.write(reinterpret_cast<const char*>(frame->data()), static_cast<std::streamsize>(frame->size()));
    }
    Models::Upload upload{uploadID,     attachment.id,
                          item.id,      static_cast<std::int64_t>(std::filesystem::file_size(body.path())),
                          encryptedKey, fileSystem.relativePath(body),
                          std::nullopt, now,
                          now};
    Database::UploadTable::insert(upload, database);
    return {spaceID, item, std::move(attachment), std::move(upload)};
}

}  // namespace quoril::ApplicationStore::Testing
