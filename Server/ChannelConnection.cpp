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

}  // namespace

ChannelConnection::ChannelConnection(std::string deviceID) : deviceID_(std::move(deviceID)) {}

std::string ChannelConnection::frame(const JSON& joinRef, const JSON& ref, std::string_view topic,
                                     std::string_view event, JSON payload) {
    return JSON::array({joinRef, ref, JSON(topic), JSON(event), std::move(payload)}).encode();
}

ChannelConnection::Output ChannelConnection::receive(std::string_view text) {
    Output output;
    auto malformed = [&](std::string reason) {
        log().info("malformed frame", {logPublic("reason", reason)});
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
    const JSON& joinRef = (*elements)[0];
    const JSON& ref = (*elements)[1];
    const std::string* topic = (*elements)[2].stringValue();
    const std::string* event = (*elements)[3].stringValue();
    if (!isRef(joinRef) || !isRef(ref)) return malformed("refs must be null, text or numbers");
    if (!topic || !event) return malformed("topic and event must be text");
    if (!(*elements)[4].isObject()) return malformed("payload must be an object");

    if (*topic == "phoenix" && *event == "heartbeat") {
        output.frames.push_back(frame(nullptr, ref, "phoenix", "phx_reply", ok()));
    } else if (*event == "phx_join") {
        join(joinRef, ref, *topic, output);
    } else {
        handleEvent(ref, *topic, *event, output);
    }
    return output;
}

void ChannelConnection::join(const JSON& joinRef, const JSON& ref, const std::string& topic, Output& output) {
    if (!topic.starts_with(devicesPrefix)) {
        output.frames.push_back(frame(joinRef, ref, topic, "phx_reply", refusal(404, "unknown topic")));
        return;
    }
    if (std::string_view(topic).substr(devicesPrefix.size()) != deviceID_) {
        output.frames.push_back(frame(joinRef, ref, topic, "phx_reply", refusal(403, "forbidden")));
        return;
    }
    if (auto existing = joined_.find(topic); existing != joined_.end()) {
        // A second join replaces the first: the earlier channel is closed before the new one answers.
        output.frames.push_back(frame(existing->second, existing->second, topic, "phx_close", JSON::dictionary()));
    }
    joined_[topic] = joinRef;
    log().debug("join", {logPublic("topic", topic)});
    output.frames.push_back(frame(joinRef, ref, topic, "phx_reply", ok()));
}

void ChannelConnection::handleEvent(const JSON& ref, const std::string& topic, const std::string& event,
                                    Output& output) {
    auto channel = joined_.find(topic);
    if (channel == joined_.end()) {
        output.frames.push_back(frame(nullptr, ref, topic, "phx_reply",
                                      JSON::dictionary({{"status", JSON("error")},
                                                        {"response", JSON::dictionary({{"reason", JSON("unmatched topic")}})}})));
        return;
    }
    JSON joinRef = channel->second;
    if (event == "phx_leave") {
        joined_.erase(channel);
        output.frames.push_back(frame(joinRef, ref, topic, "phx_reply", ok()));
        return;
    }
    if (ref.isNull()) return;  // a push nobody waits for gets no reply
    if (event == "remove_apns_device_token") {
        // This server keeps no push tokens yet, so there is nothing to forget.
        output.frames.push_back(frame(joinRef, ref, topic, "phx_reply", ok()));
        return;
    }
    output.frames.push_back(frame(joinRef, ref, topic, "phx_reply", refusal(404, "unknown event")));
}

}  // namespace quoril::Server
