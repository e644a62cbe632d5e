#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quoril::Server {

// A socket as the broadcasts see it. Both calls come from the storage thread and must only hand over.
class TopicSubscriber {
public:
    virtual ~TopicSubscriber() = default;
    virtual const std::string& subscriberDeviceID() const = 0;
    // An entry for a joined topic, already encoded.
    virtual void deliver(const std::string& topic, std::shared_ptr<const std::string> entry) = 0;
    // The server closed the topic for this socket.
    virtual void closeTopic(const std::string& topic) = 0;
};

// Which sockets follow which topic. Sockets are held weakly: one that went away is dropped on the way.
class TopicRegistry {
public:
    void subscribe(const std::string& topic, const std::shared_ptr<TopicSubscriber>& subscriber);
    void unsubscribe(const std::string& topic, const TopicSubscriber* subscriber);
    void broadcast(const std::string& topic, std::shared_ptr<const std::string> entry);
    // Closes the topic on the sockets of the given devices, or on every socket.
    void close(const std::string& topic, const std::optional<std::vector<std::string>>& deviceIDs);

private:
    std::vector<std::shared_ptr<TopicSubscriber>> live(const std::string& topic);

    std::mutex mutex_;
    std::map<std::string, std::vector<std::weak_ptr<TopicSubscriber>>> topics_;
};

}  // namespace quoril::Server
