#pragma once

#include "FileSystem/FileURL.hpp"
#include "Platform/Reactive/Publisher.hpp"

#include <exception>
#include <memory>

namespace quoril {

// Publishes the watched item's URL once at the start and then whenever the item is written to, extended or
// deleted (for a folder: an entry added, removed or renamed in it). Subscribing fails at once, with the
// POSIX error of the attempt, when the item cannot be watched (missing, no permission, no descriptors).
// Never finishes on its own: after a delete nothing more comes, even when an item of the same name returns.
// Events that arrive while the subscriber has no demand are dropped. Kernel events arrive on a watcher
// thread of the subscription; the first value is delivered on the thread that first requests; deliveries
// to one subscriber never overlap.
class Monitor final : public Publisher<FileURL, std::exception_ptr> {
public:
    explicit Monitor(FileURL url) : url_(std::move(url)) {}

    const FileURL& url() const { return url_; }
    void receive(std::shared_ptr<Subscriber<FileURL, std::exception_ptr>> subscriber) override;

private:
    FileURL url_;
};

}  // namespace quoril
