#pragma once

#include "Database/Tables/AccountTable.hpp"
#include "Database/Tables/ActivityTable.hpp"
#include "Database/Tables/AttachmentFileTable.hpp"
#include "Database/Tables/AttachmentTable.hpp"
#include "Database/Tables/DeviceTable.hpp"
#include "Database/Tables/ItemMembershipTable.hpp"
#include "Database/Tables/ItemTable.hpp"
#include "Database/Tables/LinkToAttachment.hpp"
#include "Database/Tables/NotificationTable.hpp"
#include "Database/Tables/OutgoingActivityTable.hpp"
#include "Database/Tables/SmartDocumentUploadTables.hpp"
#include "Database/Tables/SpaceTable.hpp"
#include "Database/Tables/SyncOffset.hpp"
#include "Database/Tables/TimelineLinkTable.hpp"
#include "Database/Tables/TimelineTable.hpp"
#include "Database/Tables/TransferTables.hpp"
#include "Database/DatabaseTestSupport.hpp"
#include "Platform/Reactive/Sink.hpp"
#include "SQLite/SQLiteTestSupport.hpp"

#include <mutex>
#include <optional>
#include <vector>

namespace quoril::Database::testing {

// Everything a publisher sends, from the publisher queue or the subscribing thread.
template <typename Output>
class Recorder {
public:
    explicit Recorder(AnyPublisher<Output> publisher) {
        subscription_ = std::move(publisher) | sink(
                                                  [this](const Completion<std::exception_ptr>& completion) {
                                                      std::lock_guard lock(mutex_);
                                                      completion_ = completion;
                                                  },
                                                  [this](Output value) {
                                                      std::lock_guard lock(mutex_);
                                                      values_.push_back(std::move(value));
                                                  });
    }
    ~Recorder() { subscription_.cancel(); }

    std::vector<Output> values() const {
        std::lock_guard lock(mutex_);
        return values_;
    }
    std::size_t count() const { return values().size(); }
    Output last() const {
        auto all = values();
        if (all.empty()) throw std::logic_error("nothing received");
        return all.back();
    }
    bool isFinished() const {
        std::lock_guard lock(mutex_);
        return completion_ && completion_->isFinished();
    }
    // The failure, when the publisher failed.
    std::exception_ptr failure() const {
        std::lock_guard lock(mutex_);
        return completion_ && completion_->error ? *completion_->error : nullptr;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Output> values_;
    std::optional<Completion<std::exception_ptr>> completion_;
    AnyCancellable subscription_;
};

template <typename Output>
Recorder(AnyPublisher<Output>) -> Recorder<Output>;

// The error a failure holds, when it is of type E.
template <typename E>
std::optional<E> failureAs(const std::exception_ptr& failure) {
    if (!failure) return std::nullopt;
    try {
        std::rethrow_exception(failure);
    } catch (const E& error) {
        return error;
    } catch (...) {
        return std::nullopt;
    }
}

// Every table the publishers read, on the fixture's in-memory database; settle() waits until every re-run that
// the writes so far caused has been delivered.
class PublisherFixture : public DatabaseFixture {
protected:
    PublisherFixture() {
        database->inTransaction([](DatabaseProtocol& handle) {
            ItemTable::executeCreateTableAndIndexes(handle);
            createItemsInDaysTable(handle);
            createItemMembershipsTable(handle);
            SpaceTable::executeCreateTableAndIndexes(handle);
            TimelineTable::createTableAndIndexes(handle);
            TimelineLinkTable::createTableAndIndexes(handle);
            AccountTable::executeCreateTableAndIndexes(handle);
            AccountTable::createAccountMembershipsTable(handle);
            DeviceTable::createTableAndIndexes(handle);
            DeviceTable::createDeviceMembershipsTable(handle);
            AttachmentTable::executeCreateTableAndIndexes(handle);
            AttachmentFileTable::executeCreateTableAndIndexes(handle);
            createLinksToAttachmentsTable(handle);
            ActivityTable::executeCreateTableAndIndexes(handle);
            SyncOffsetTable::createTableAndIndexes(handle);
            NotificationTable::createTableAndIndexes(handle);
            OutgoingActivityTable::createTableAndIndexes(handle);
            DownloadTable::createTableAndIndexes(handle);
            InProgressDownloadTable::createTableAndIndexes(handle);
            InProgressEncryptionTable::createTableAndIndexes(handle);
            InProgressUploadTable::createTableAndIndexes(handle);
            UploadTable::createTableAndIndexes(handle);
            SmartDocumentUploadTable::createTableAndIndexes(handle);
            InProgressSmartDocumentUploadTable::createTableAndIndexes(handle);
        });
    }

    void settle() {
        for (int round = 0; round < 3; ++round) SQLite::testing::drain(database->sqlite()->publisherQueue());
    }
};

inline Models::Space makeSpace(std::string_view spaceID, std::string name) {
    auto metadata = Models::SpaceMetadata::empty();
    auto encrypted = Models::SpaceEncryptedMetadata::empty();
    auto theme = Models::Space::Theme::purple();
    return Models::Space{id(spaceID), std::nullopt, 1,         name,    theme,       std::nullopt,
                         false,       false,        false,     false,   metadata,    encrypted,
                         Models::ItemsSortingMode::createdAt,  std::nullopt,
                         Models::Space::CompareBase{name, theme, metadata, encrypted, std::nullopt},
                         std::nullopt, 1};
}

inline Models::Item makeItem(std::string_view itemID, std::int64_t generation = 1) {
    auto metadata = Models::ItemEncryptedMetadata::fromJSON(JSON::dictionary({{"version", 1}, {"g", generation}}));
    return Models::Item{id(itemID),   id("ZGV2"),   std::nullopt, generation, Data(32, std::uint8_t(generation)),
                        metadata,     date(1'000),  std::nullopt, std::nullopt, Models::Item::CompareBase{metadata},
                        1};
}

// A membership of the item in the space, recorded locally at the time (microseconds), on the days.
inline Models::ItemMembership makeMembership(std::string_view spaceID, std::string_view itemID,
                                             std::int64_t localCreatedAt,
                                             const std::vector<Models::DayDate>& days = {},
                                             std::optional<Date> createdAt = std::nullopt) {
    return Models::ItemMembership{id(spaceID),
                                  id(itemID),
                                  1,
                                  Models::ItemMembership::Metadata::forDays(days),
                                  date(localCreatedAt),
                                  createdAt,
                                  std::nullopt,
                                  1};
}

inline Models::CurrentDevice makeCurrentDevice(std::string_view deviceID) {
    return Models::CurrentDevice{id(deviceID),
                                 "Office",
                                 Models::DeviceColor{Models::DeviceColor::V1::teal},
                                 std::nullopt,
                                 Models::KeyPair(Data(32, 0x01), Data(32, 0x11)),
                                 Models::KeyPair(Data(32, 0x02), Data(64, 0x12)),
                                 Models::CurrentDevice::RegistrationState::registered(),
                                 ""};
}

// The user signed in to the account on the device, or (without an account) the device alone.
inline Models::CurrentUser makeCurrentUser(std::optional<std::string_view> accountID, std::string_view deviceID) {
    if (!accountID) return Models::CurrentUser::device(makeCurrentDevice(deviceID));
    Models::CurrentAccount account{
        .id = id(*accountID),
        .activityOffset = 0,
        .name = "Ada",
        .salt = std::nullopt,
        .shareCode = std::nullopt,
        .sealingKeyPair = Models::KeyPair(Data(32, 0x03), Data(32, 0x13)),
        .signingKeyPair = Models::KeyPair(Data(32, 0x04), Data(64, 0x14)),
        .metadata = Models::AccountMetadata::empty(),
        .encryptedMetadata = Models::AccountEncryptedMetadata::empty(),
        .devices = {},
        .emails = {},
        .generation = 1,
        .createdAt = date(1),
        .updatedAt = date(1),
        .timelineID = std::nullopt,
        .compareBase = std::nullopt,
    };
    return Models::CurrentUser::account(std::move(account), makeCurrentDevice(deviceID));
}

}  // namespace quoril::Database::testing
