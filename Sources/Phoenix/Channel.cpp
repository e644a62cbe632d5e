#include "Phoenix/Channel.hpp"

#include "Phoenix/PhoenixChannel.hpp"

namespace quoril::Phoenix {

Channel Channel::over(std::shared_ptr<PhoenixChannel> channel) {
    Channel record;
    record.topic = channel->topic();
    record.join = [channel] {
        channel->setReadyToJoin();
        return channel->join(std::nullopt);
    };
    record.leave = [channel] { return channel->leave(std::nullopt); };
    record.send = [channel](std::string event, JSON payload) {
        return channel->send(Event::custom(std::move(event)), std::move(payload), std::nullopt);
    };
    record.request = [channel](std::string event, JSON payload) {
        return channel->request(Event::custom(std::move(event)), std::move(payload), std::nullopt);
    };
    record.messages = [channel] { return channel->messages(); };
    return record;
}

}  // namespace quoril::Phoenix
