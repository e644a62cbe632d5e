#include "Models/Accounts/RemoteNews.hpp"

#include "Models/Coding/WireReader.hpp"

#include <chrono>

namespace quoril::Models {
namespace {

URL url(const WireReader& reader, std::string_view key) {
    auto parsed = URL::fromString(reader.text(key));
    if (!parsed) reader.fail();
    return std::move(*parsed);
}

// The value of the digits at [start, start + count), or -1 when one is not an ASCII digit.
int digits(std::string_view text, std::size_t start, std::size_t count) {
    int value = 0;
    for (std::size_t index = start; index < start + count; ++index) {
        char character = text[index];
        if (character < '0' || character > '9') return -1;
        value = value * 10 + (character - '0');
    }
    return value;
}

RemoteNews::RemoteEnclosure readEnclosure(const JSON& json) {
    WireReader reader(json, "RemoteEnclosure", WireReader::outgoingActivityFailure);
    URL address = url(reader, "url");
    return RemoteNews::RemoteEnclosure{std::move(address), reader.text("type")};
}

RemoteNews::RemoteYouTube readYouTube(const JSON& json) {
    WireReader reader(json, "RemoteYouTube", WireReader::outgoingActivityFailure);
    const std::string& idText = reader.text("id");
    URL thumbnail = url(reader, "thumbnail");
    URL address = url(reader, "url");
    return RemoteNews::RemoteYouTube{Identifier::fromBase64URLEncoded(idText), std::move(thumbnail),
                                     std::move(address)};
}

}  // namespace

std::optional<Date> RemoteNews::publicationDate(std::string_view text) {
    // 2024-05-01T10:00:00.123Z
    if (text.size() != 24 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != '.' || text[23] != 'Z')
        return std::nullopt;
    int year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    int hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    int millisecond = digits(text, 20, 3);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0 || millisecond < 0)
        return std::nullopt;
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    std::chrono::year_month_day civil{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                      std::chrono::day(static_cast<unsigned>(day))};
    if (!civil.ok()) return std::nullopt;
    return Date(std::chrono::sys_days(civil)) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
           std::chrono::seconds(second) + std::chrono::milliseconds(millisecond);
}

RemoteNews RemoteNews::fromWire(const JSON& json) {
    WireReader reader(json, "RemoteNews", WireReader::outgoingActivityFailure);
    const std::string& id = reader.text("id");
    const std::string& title = reader.text("title");
    const std::string& description = reader.text("description");
    URL link = url(reader, "link");
    std::optional<Date> published = publicationDate(reader.text("date"));
    if (!published) reader.fail();
    RemoteEnclosure attached = readEnclosure(reader.object("enclosure"));
    std::optional<RemoteYouTube> video;
    if (const JSON* yt = json.find("yt"); yt && yt->isObject()) video = readYouTube(*yt);
    return RemoteNews{id, title, description, std::move(link), *published, std::move(attached), std::move(video)};
}

std::size_t RemoteNews::hash() const noexcept {
    return hashFields(id, title, description, link, date, enclosure, youtube);
}

}  // namespace quoril::Models
