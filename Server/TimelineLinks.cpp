#include "Server/TimelineLinks.hpp"

#include "Base64URL/Base64URL.hpp"
#include "Encryption/PublicBox.hpp"
#include "Encryption/PublicSignature.hpp"
#include "Platform/Foundation/SecureRandom.hpp"
#include "Platform/Log/Logger.hpp"
#include "Server/ServerStorage.hpp"
#include "Server/SpaceEvents.hpp"
#include "Server/SpaceStorage.hpp"

#include <algorithm>

namespace quoril::Server {

namespace {

const Logger& log() {
    static const Logger logger("app.quoril.server", "timeline-links");
    return logger;
}

constexpr std::string_view topicPrefix = "timeline_links:";
constexpr std::size_t challengeSize = 32;
constexpr std::size_t signatureSize = 64;
constexpr std::size_t publicKeySize = 32;

ActivityLogs::Outcome refused(int code, std::string_view reason) {
    return {JSON::dictionary({{"status", JSON("error")},
                              {"response", JSON::dictionary({{"code", JSON(code)}, {"reason", JSON(reason)}})}}),
            {},
            {}};
}

std::optional<Data> decodedBytes(const JSON& object, std::string_view key, std::size_t size) {
    const std::string* text = object.isObject() ? object.stringValue(key) : nullptr;
    if (!text) return std::nullopt;
    auto decoded = base64URLDecoded(*text);
    if (!decoded || decoded->size() != size) return std::nullopt;
    return decoded;
}

std::string randomIdentifier() {
    Data bytes(16);
    fillWithSecureRandomBytes(bytes);
    return base64URLEncodedString(bytes);
}

}  // namespace

TimelineLinks::TimelineLinks(ServerStorage& devices, SyncStorage& logs, SpaceStorage& spaces, SpaceEvents& events,
                             std::function<Date()> now)
    : devices_(devices), logs_(logs), spaces_(spaces), events_(events), now_(std::move(now)) {}

bool TimelineLinks::serves(std::string_view topic) {
    return topic.starts_with(topicPrefix);
}

std::optional<int> TimelineLinks::access(const std::string& linkID) {
    auto refuse = [&](int code) {
        log().info("link refused", {logPublic("link", linkID), logPublic("code", code)});
        return std::optional<int>(code);
    };
    auto link = spaces_.timelineLink(linkID);
    if (!link) return refuse(404);
    const JSON* deletedAt = link->json.find("deleted_at");
    if (deletedAt && !deletedAt->isNull()) return refuse(410);
    auto timeline = logs_.timeline(link->timelineID);
    if (!timeline || timeline->deleted) return refuse(410);
    return std::nullopt;
}

std::deque<TimelineLinks::Challenge>& TimelineLinks::liveChallenges(const Key& key) {
    const Date now = now_();
    for (auto entry = challenges_.begin(); entry != challenges_.end();) {
        std::erase_if(entry->second, [&](const Challenge& challenge) { return challenge.expiresAt <= now; });
        entry = entry->second.empty() && entry->first != key ? challenges_.erase(entry) : std::next(entry);
    }
    return challenges_[key];
}

ActivityLogs::JoinAnswer TimelineLinks::join(const std::string& deviceID, const std::string& linkID) {
    if (auto code = access(linkID)) return {code, JSON::dictionary()};
    TimelineLinkRecord link = *spaces_.timelineLink(linkID);
    TimelineRecord timeline = *logs_.timeline(link.timelineID);
    const JSON* keyPair = link.json.find("keypair");
    auto publicKey = keyPair ? decodedBytes(*keyPair, "public_key", publicKeySize) : std::nullopt;
    if (!publicKey) return {500, JSON::dictionary()};

    Challenge challenge{Data(challengeSize), now_() + challengeLifetime};
    fillWithSecureRandomBytes(challenge.plaintext);
    Data sealed = Encryption::PublicBox::seal(challenge.plaintext, *publicKey);
    std::deque<Challenge>& issued = liveChallenges({linkID, deviceID});
    issued.push_back(std::move(challenge));
    if (issued.size() > challengesKept) issued.pop_front();

    JSON response = link.json;
    response.removeValue("timeline_id");
    response.set("challenge", JSON::dictionary({{"id", JSON(randomIdentifier())},
                                                {"encrypted_data", JSON(base64URLEncodedString(sealed))}}));
    response.set("timeline", events_.timelineJSON(timeline, *logs_.space(timeline.spaceID)));
    response.set("encrypted_space_private_keys", link.encryptedSpacePrivateKeys);
    log().debug("challenge issued", {logPublic("link", linkID), logPublic("device", deviceID)});
    return {std::nullopt, std::move(response)};
}

std::optional<ActivityLogs::Outcome> TimelineLinks::handle(const std::string& deviceID, const std::string& topic,
                                                           const std::string& event, const JSON& payload) {
    if (!serves(topic)) return std::nullopt;
    bool addsAccount = event == "add_this_account";
    if (!addsAccount && event != "add_this_device") return std::nullopt;
    std::string linkID = topic.substr(topicPrefix.size());
    // Access was checked before: the link and its timeline are there.
    TimelineLinkRecord link = *spaces_.timelineLink(linkID);
    TimelineRecord timeline = *logs_.timeline(link.timelineID);

    // Every refusal of a bad or stale answer is 400: the client deletes its link on 403, 404 and 410.
    auto signature = decodedBytes(payload, "signature", signatureSize);
    if (!signature) return refused(400, "a signature is needed");
    auto account = logs_.accountOfDevice(deviceID);
    if (addsAccount != account.has_value()) {
        return refused(400, addsAccount ? "the device has no account" : "the device belongs to an account");
    }
    auto device = devices_.device(deviceID);
    auto found = challenges_.find({linkID, deviceID});
    const Date now = now_();
    bool answered = device && found != challenges_.end() &&
                    std::any_of(found->second.begin(), found->second.end(), [&](const Challenge& challenge) {
                        return challenge.expiresAt > now &&
                               Encryption::PublicSignature::verify(challenge.plaintext, *signature,
                                                                   device->signingPublicKey);
                    });
    if (!answered) {
        log().info("link challenge not answered", {logPublic("link", linkID), logPublic("device", deviceID)});
        return refused(400, "the signature answers no challenge of this link");
    }

    Principal member = account ? Principal{Principal::Kind::account, *account} : Principal{Principal::Kind::device, deviceID};
    // The challenge stays until it expires: an add whose reply was lost is answered again, as a duplicate.
    ActivityLogs::Outcome outcome = events_.addLinkedMember(timeline, member, payload);
    if (*outcome.reply.stringValue("status") == "ok") {
        log().info("member joined through a link", {logPublic("link", linkID), logPublic("timeline", timeline.id)});
    }
    return outcome;
}

}  // namespace quoril::Server
