#include "HTTPClient/Transfers/UploadEncoder.hpp"

#include "Models/OutgoingActivities/OutgoingDeviceActivity.hpp"
#include "Models/OutgoingActivities/OutgoingTimelineActivity.hpp"

#include <limits>
#include <stdexcept>
#include <string>

namespace quoril::HTTPClient::UploadEncoder {

namespace {

using Models::OutgoingDeviceActivity;
using Models::OutgoingTimelineActivity;

void putUInt32(Data& buffer, std::size_t offset, std::uint64_t value) {
    for (int i = 0; i < 4; ++i) buffer[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void putText(Data& buffer, std::size_t offset, std::string_view text) {
    std::copy(text.begin(), text.end(), buffer.begin() + static_cast<std::ptrdiff_t>(offset));
}

constexpr std::uint64_t maxUInt32 = std::numeric_limits<std::uint32_t>::max();

void requireShortNames(std::string_view topic, std::string_view event) {
    if (topic.size() > 255 || event.size() > 255)
        throw std::length_error("an upload frame's topic or event is too long");
}

std::string devicesTopic(const Content& content) {
    return "devices:" + content.deviceID.description();
}

std::string timelinesTopic(const Content& content) {
    return "timelines:" + content.timeline.id.description();
}

Data deviceFrame(const Content& content, OutgoingDeviceActivity::Type type) {
    OutgoingDeviceActivity activity(content.deviceID, std::move(type));
    return encodedFrame(devicesTopic(content), activity.event(), activity.json());
}

Data timelineFrame(const Content& content, OutgoingTimelineActivity::Type type) {
    OutgoingTimelineActivity activity(content.timeline.id, std::move(type));
    return encodedFrame(timelinesTopic(content), activity.event(), activity.json());
}

Data deviceJoin(const Content& content) {
    return encodedFrame(devicesTopic(content), "phx_join", JSON::dictionary());
}

Data createTimeline(const Content& content) {
    return deviceFrame(
        content, {OutgoingDeviceActivity::CreateTimeline::of(content.timeline, content.space, content.spacePublicKey,
                                                             content.encryptedSpacePrivateKey)});
}

Data timelineJoin(const Content& content) {
    return encodedFrame(timelinesTopic(content), "phx_join", JSON::dictionary());
}

Data createTimelineLink(const Content& content, const RemoteTimelineLinkInfo& link) {
    return timelineFrame(content, {OutgoingTimelineActivity::CreateTimelineLink{
                                      link.id, link.keyPair, link.encryptedSymmetricKey, content.spacePublicKey.id,
                                      link.encryptedSpacePrivateKeys, link.encryptedEncryptedMetadata}});
}

Data createItemFrame(const Content& content) {
    return deviceFrame(content, {OutgoingDeviceActivity::CreateItem{content.item.id, content.item.encryptedMetadata,
                                                                    content.item.insertedAt}});
}

Data addItemToSpace(const Content& content) {
    return timelineFrame(
        content, {OutgoingTimelineActivity::AddItemToSpace{content.item.id, content.space.id, content.spacePublicKey.id,
                                                           content.encryptedItemKey, content.metadata}});
}

Data createAttachmentFrame(const Content& content) {
    return deviceFrame(content, {OutgoingDeviceActivity::CreateAttachment{content.attachment}});
}

std::string uploadsTopic(const Content& content) {
    return "uploads:" + content.attachment.id.description();
}

}  // namespace

Data encodedFrame(std::string_view topic, std::string_view event, const JSON& json) {
    const auto text = json.encode();
    requireShortNames(topic, event);
    if (text.size() > maxUInt32) throw std::length_error("an upload frame's payload is too large");
    Data frame(9 + topic.size() + event.size() + text.size());
    frame[0] = 0x2A;
    frame[1] = 0x01;
    frame[2] = 0x01;
    frame[3] = static_cast<std::uint8_t>(topic.size());
    frame[4] = static_cast<std::uint8_t>(event.size());
    putUInt32(frame, 5, text.size());
    putText(frame, 9, topic);
    putText(frame, 9 + topic.size(), event);
    putText(frame, 9 + topic.size() + event.size(), text);
    return frame;
}

Data encodedChunkFrame(std::string_view topic, const Encryption::Chunk& chunk, std::int64_t index) {
    static constexpr std::string_view event = "upload_chunk";
    requireShortNames(topic, event);
    const auto cipherSize = chunk.data.size();
    if (cipherSize + 11 > maxUInt32 || index < 0 || static_cast<std::uint64_t>(index) > maxUInt32) {
        throw std::length_error("an upload chunk frame is too large");
    }
    Data frame(topic.size() + cipherSize + 32);
    frame[0] = 0x2A;
    frame[1] = 0x01;
    frame[2] = 0x00;
    frame[3] = static_cast<std::uint8_t>(topic.size());
    frame[4] = static_cast<std::uint8_t>(event.size());
    putUInt32(frame, 5, cipherSize + 11);
    putText(frame, 9, topic);
    const auto payload = 9 + topic.size() + event.size();
    putText(frame, 9 + topic.size(), event);
    frame[payload] = 0x2A;
    frame[payload + 1] = 0x01;
    putUInt32(frame, payload + 2, static_cast<std::uint64_t>(index));
    frame[payload + 6] = chunk.tag == Encryption::Chunk::Tag::final ? 0x01 : 0x00;
    putUInt32(frame, payload + 7, cipherSize);
    std::copy(chunk.data.begin(), chunk.data.end(), frame.begin() + static_cast<std::ptrdiff_t>(payload + 11));
    return frame;
}

Task<Data> encodedAttachment(Content content) {
    Data body;
    auto append = [&body](Data frame) { body.insert(body.end(), frame.begin(), frame.end()); };
    append(deviceJoin(content));
    co_await TaskBase::yield();
    append(createTimeline(content));
    co_await TaskBase::yield();
    append(timelineJoin(content));
    co_await TaskBase::yield();
    if (content.timelineLinkInfo) {
        append(createTimelineLink(content, *content.timelineLinkInfo));
        co_await TaskBase::yield();
    }
    append(createItemFrame(content));
    co_await TaskBase::yield();
    append(addItemToSpace(content));
    co_await TaskBase::yield();
    append(createAttachmentFrame(content));
    co_await TaskBase::yield();
    co_return body;
}

FileAttachmentFrames::FileAttachmentFrames(std::shared_ptr<Encryption::AsyncStreamEncrypter> encrypter, Content content)
    : encrypter_(std::move(encrypter)), content_(std::move(content)) {}

Task<std::optional<Data>> FileAttachmentFrames::next() {
    if (ended_) co_return std::nullopt;
    try {
        auto produced = produce();
        auto frame = co_await std::move(produced);
        if (!frame) ended_ = true;
        co_return frame;
    } catch (...) {
        ended_ = true;
        throw;
    }
}

Task<std::optional<Data>> FileAttachmentFrames::produce() {
    TaskBase::checkCancellation();
    if (!changesBuilt_) {
        changesBuilt_ = true;
        changeFrames_.push_back(deviceJoin(content_));
        changeFrames_.push_back(createTimeline(content_));
        changeFrames_.push_back(timelineJoin(content_));
        if (content_.timelineLinkInfo)
            changeFrames_.push_back(createTimelineLink(content_, *content_.timelineLinkInfo));
        changeFrames_.push_back(createItemFrame(content_));
        changeFrames_.push_back(createAttachmentFrame(content_));
        changeFrames_.push_back(addItemToSpace(content_));
        const auto join = JSON::dictionary({{"id", JSON(content_.attachment.id.description())}});
        changeFrames_.push_back(encodedFrame(uploadsTopic(content_), "phx_join", join));
    }
    if (!changeFrames_.empty()) {
        auto frame = std::move(changeFrames_.front());
        changeFrames_.pop_front();
        co_return frame;
    }
    auto pending = encrypter_->next();
    auto chunk = co_await std::move(pending);
    if (!chunk) co_return std::nullopt;
    TaskBase::checkCancellation();
    auto frame = encodedChunkFrame(uploadsTopic(content_), *chunk, chunkIndex_);
    chunkIndex_ += 1;
    co_return frame;
}

std::shared_ptr<FileAttachmentFrames> encodedFileAttachment(std::shared_ptr<Encryption::AsyncStreamEncrypter> encrypter,
                                                            Content content) {
    return std::make_shared<FileAttachmentFrames>(std::move(encrypter), std::move(content));
}

}  // namespace quoril::HTTPClient::UploadEncoder
