#include "Server/ChannelConnection.hpp"

#include "Platform/Log/Logger.hpp"

namespace quoril::Server {

namespace {

const Logger& log() {
    static const Logger logger("app.quoril.server", "channels");
    return logger;
}

bool isRef(const JSON& value) {
    return value.isNull() || value.stringValue() || value.doubleValue();
}

JSON ok(JSON response = JSON::dictionary()) {
    return JSON::dictionary({{"status", JSON("ok")}, {"response", std::move(response)}});
}

JSON refusal(int code, std::string_view reason) {
    return JSON::dictionary({{"status", JSON("error")},
                             {"response", JSON::dictionary({{"code", JSON(code)}, {"reason", JSON(reason)}})}});
}

constexpr std::string_view devicesPrefix = "devices:";
constexpr std::string_view nullRef = "null";

bool isSpace(char character) {
    return character == ' ' || character == '\t' || character == '\n' || character == '\r';
}

// The JSON texts of the first two elements of a frame already known to be an array whose first two
// elements are null, a text or a number: a number keeps its digits, which a double would round.
std::pair<std::string_view, std::string_view> rawRefs(std::string_view text) {
    std::size_t position = 0;
    auto skipSpace = [&] {
        while (position < text.size() && isSpace(text[position])) ++position;
    };
    auto token = [&]() -> std::string_view {
        skipSpace();
        std::size_t start = position;
        if (position < text.size() && text[position] == '"') {
            for (++position; position < text.size() && text[position] != '"'; ++position) {
                if (text[position] == '\\') ++position;
            }
            ++position;
        } else {
            while (position < text.size() && !isSpace(text[position]) && text[position] != ',' && text[position] != ']') {
                ++position;
            }
        }
        std::string_view value = text.substr(start, position - start);
        skipSpace();
        ++position;  // the comma after it
        return value;
    };
    // The decoder takes a text that opens with a byte order mark; the refs come after it.
    if (text.starts_with("\xEF\xBB\xBF")) position = 3;
    skipSpace();
    ++position;  // the opening bracket
    std::string_view joinRef = token();
    std::string_view ref = token();
    return {joinRef, ref};
}

}  // namespace

ChannelConnection::ChannelConnection(std::string deviceID, bool routesToStorage)
    : deviceID_(std::move(deviceID)), routesToStorage_(routesToStorage) {}

std::string ChannelConnection::frame(std::string_view joinRef, std::string_view ref, std::string_view topic,
                                     std::string_view event, const JSON& payload) {
    return encodedFrame(joinRef, ref, topic, event, payload.encode());
}

std::string ChannelConnection::encodedFrame(std::string_view joinRef, std::string_view ref, std::string_view topic,
                                            std::string_view event, std::string_view payload) {
    std::string text;
    text.reserve(joinRef.size() + ref.size() + topic.size() + event.size() + payload.size() + 16);
    text += '[';
    text += joinRef;
    text += ',';
    text += ref;
    text += ',';
    text += JSON(topic).encode();
    text += ',';
    text += JSON(event).encode();
    text += ',';
    text += payload;
    text += ']';
    return text;
}

std::variant<ChannelConnection::Message, ChannelConnection::Output> ChannelConnection::decode(std::string_view text) {
    auto malformed = [](std::string reason) {
        log().info("malformed frame", {logPublic("reason", reason)});
        Output output;
        output.close = true;
        output.closeReason = std::move(reason);
        return output;
    };
    JSON message;
    try {
        message = JSON::decode(text);
    } catch (const JSON::Error&) {
        return malformed("frame is not JSON");
    }
    const JSON::Array* elements = message.arrayValue();
    if (!elements || elements->size() != 5) return malformed("frame is not a five-element array");
    const std::string* topic = (*elements)[2].stringValue();
    const std::string* event = (*elements)[3].stringValue();
    if (!isRef((*elements)[0]) || !isRef((*elements)[1])) return malformed("refs must be null, text or numbers");
    if (!topic || !event) return malformed("topic and event must be text");
    if (!(*elements)[4].isObject()) return malformed("payload must be an object");
    auto [joinRef, ref] = rawRefs(text);
    return Message{std::string(joinRef), std::string(ref), *topic, *event, (*elements)[4]};
}

ChannelConnection::Output ChannelConnection::receive(std::string_view text) {
    auto decoded = decode(text);
    if (auto* output = std::get_if<Output>(&decoded)) return std::move(*output);
    return receive(std::get<Message>(decoded));
}

ChannelConnection::Output ChannelConnection::receive(const Message& message) {
    Output output;
    if (message.isJoin()) {
        join(message.joinRef, message.ref, message.topic, message.payload, output);
    } else if (message.isHeartbeat()) {
        if (message.ref != nullRef) output.frames.push_back(frame(nullRef, message.ref, "phoenix", "phx_reply", ok()));
    } else {
        handleEvent(message.ref, message.topic, message.event, message.payload, output);
    }
    return output;
}

void ChannelConnection::join(std::string_view joinRef, std::string_view ref, const std::string& topic,
                             const JSON& payload, Output& output) {
    // A message whose ref is null waits for no reply, a join included.
    auto reply = [&](const JSON& answer) {
        if (ref != nullRef) output.frames.push_back(frame(joinRef, ref, topic, "phx_reply", answer));
    };
    Request request{Request::Kind::join, std::string(joinRef), std::string(ref), topic, "phx_join", payload};
    // With the storage, every join goes there, so that the socket is also subscribed to the topic's log.
    if (routesToStorage_) {
        output.request = std::move(request);
        return;
    }
    if (!topic.starts_with(devicesPrefix)) return reply(refusal(404, "unknown topic"));
    if (std::string_view(topic).substr(devicesPrefix.size()) != deviceID_) return reply(refusal(403, "forbidden"));
    auto frames = completeJoin(request);
    output.frames.insert(output.frames.end(), std::make_move_iterator(frames.begin()), std::make_move_iterator(frames.end()));
}

std::vector<std::string> ChannelConnection::completeJoin(const Request& join, const JSON& response) {
    std::vector<std::string> frames;
    if (auto existing = joined_.find(join.topic); existing != joined_.end()) {
        // A second join replaces the first: the earlier channel is closed before the new one answers.
        frames.push_back(frame(existing->second, existing->second, join.topic, "phx_close", JSON::dictionary()));
    }
    // The join's reference is its join_ref, or its ref when the client sent no join_ref.
    joined_[join.topic] = join.joinRef == nullRef ? join.ref : join.joinRef;
    log().debug("join", {logPublic("topic", join.topic)});
    if (join.ref != nullRef) frames.push_back(frame(join.joinRef, join.ref, join.topic, "phx_reply", ok(response)));
    return frames;
}

std::optional<std::string> ChannelConnection::joinReference(std::string_view topic) const {
    auto found = joined_.find(topic);
    if (found == joined_.end()) return std::nullopt;
    return found->second;
}

std::optional<std::string> ChannelConnection::closeTopic(std::string_view topic) {
    auto found = joined_.find(topic);
    if (found == joined_.end()) return std::nullopt;
    std::string reference = found->second;
    joined_.erase(found);
    return frame(reference, reference, topic, "phx_close", JSON::dictionary());
}

void ChannelConnection::handleEvent(std::string_view ref, const std::string& topic, const std::string& event,
                                    const JSON& payload, Output& output) {
    auto channel = joined_.find(topic);
    if (channel == joined_.end()) {
        if (ref == nullRef) return;
        output.frames.push_back(frame(nullRef, ref, topic, "phx_reply",
                                      JSON::dictionary({{"status", JSON("error")},
                                                        {"response", JSON::dictionary({{"reason", JSON("unmatched topic")}})}})));
        return;
    }
    std::string joinRef = channel->second;
    if (event == "phx_leave") {
        joined_.erase(channel);
        if (ref != nullRef) output.frames.push_back(frame(joinRef, ref, topic, "phx_reply", ok()));
        return;
    }
    if (routesToStorage_) {
        // A push nobody waits for still changes what it changes.
        output.request = Request{Request::Kind::event, joinRef, std::string(ref), topic, event, payload};
        return;
    }
    if (ref == nullRef) return;  // a push nobody waits for gets no reply
    if (event == "remove_apns_device_token") {
        // Without storage no token is kept, so there is nothing to forget.
        output.frames.push_back(frame(joinRef, ref, topic, "phx_reply", ok()));
        return;
    }
    output.frames.push_back(frame(joinRef, ref, topic, "phx_reply", refusal(404, "unknown event")));
}

}  // namespace quoril::Server
