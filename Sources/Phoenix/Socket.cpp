#include "Phoenix/Socket.hpp"

#include "Phoenix/PhoenixChannel.hpp"
#include "Synchronized/Locked.hpp"

namespace quoril::Phoenix {
namespace {

std::int64_t nextSocketID() {
    static Locked<std::int64_t> current(0);
    return current.access([](std::int64_t& value) { return ++value; });
}

template <typename T>
Task<T> ready(T value) {
    co_return value;
}

Task<Channel> channelRecord(std::shared_ptr<PhoenixSocket> socket, std::string topic, JSON payload) {
    auto making = socket->channel(std::move(topic), std::move(payload));
    auto channel = co_await std::move(making);
    co_return Channel::over(std::move(channel));
}

}  // namespace

Socket Socket::system(PhoenixSocket::URLProvider url, PhoenixSocket::MessageDecoder decoder,
                      PhoenixSocket::PushEncoder encoder, std::int64_t maxMessageSize, std::shared_ptr<Clock> clock) {
    PhoenixSocket::Configuration configuration;
    configuration.url = std::move(url);
    configuration.messageDecoder = std::move(decoder);
    configuration.pushEncoder = std::move(encoder);
    configuration.clock = clock;
    configuration.makeWebSocket = [maxMessageSize, clock](std::int64_t id, std::string url,
                                                          WebSocket::WebSocketOptions options,
                                                          WebSocket::WebSocket::OnOpen onOpen,
                                                          WebSocket::WebSocket::OnClose onClose) {
        options.maximumMessageSize = maxMessageSize;
        auto webSocket = WebSocket::WebSocket::system(url, options, std::move(onOpen), std::move(onClose), clock);
        webSocket.id = id;
        return ready(std::move(webSocket));
    };
    auto socket = PhoenixSocket::make(std::move(configuration));

    Socket record;
    record.id = nextSocketID();
    record.connect = [socket] { return socket->connect(); };
    record.disconnect = [socket] { return socket->disconnect(std::nullopt); };
    record.isConnected = [socket] { return ready(socket->isConnected()); };
    record.channel = [socket](std::string topic, JSON payload) {
        return channelRecord(socket, std::move(topic), std::move(payload));
    };
    record.remove = [socket](std::string topic) { return socket->remove(std::move(topic)); };
    record.removeAll = [socket] { return socket->removeAll(); };
    record.send = [socket](std::string topic, Event event, JSON payload) {
        return socket->send(std::move(topic), std::move(event), std::move(payload));
    };
    record.request = [socket](std::string topic, Event event, JSON payload) {
        return socket->request(std::move(topic), std::move(event), std::move(payload));
    };
    record.messages = [socket] { return ready(socket->messages()); };
    return record;
}

}  // namespace quoril::Phoenix
