#include "Models/Spaces/OpenGraphMetadata.hpp"

#include <string_view>

namespace quoril::Models {
namespace {

// Reads and writes one field by its key; absent fields are left out.
class Fields {
public:
    explicit Fields(const JSON& object) : object_(object) {}

    void text(std::string_view key, std::optional<std::string>& field) const {
        if (const std::string* text = object_.stringValue(key)) field = *text;
    }
    // Only numbers, the fraction dropped; a number without a 64-bit integer value stays absent.
    void integer(std::string_view key, std::optional<std::int64_t>& field) const { field = object_.intValue(key); }
    template <typename Nested>
    void nested(std::string_view key, std::optional<Nested>& field) const {
        if (const JSON* value = object_.find(key)) field = Nested::from(*value);
    }

private:
    const JSON& object_;
};

class Writer {
public:
    template <typename Value>
    Writer& add(std::string_view key, const std::optional<Value>& value) {
        if constexpr (requires { value->json(); }) {
            if (value) object_.set(key, value->json());
        } else {
            if (value) object_.set(key, JSON(*value));
        }
        return *this;
    }
    JSON json() && { return std::move(object_); }

private:
    JSON object_ = JSON::dictionary();
};

}  // namespace

std::optional<OpenGraphMetadata::Image> OpenGraphMetadata::Image::from(const JSON& value) {
    if (!value.isObject()) return std::nullopt;
    Fields fields(value);
    Image image;
    fields.text("url", image.url);
    fields.text("type", image.type);
    fields.integer("width", image.width);
    fields.integer("height", image.height);
    fields.text("alt", image.alt);
    return image;
}

JSON OpenGraphMetadata::Image::json() const {
    Writer writer;
    writer.add("url", url).add("type", type).add("width", width).add("height", height).add("alt", alt);
    return std::move(writer).json();
}

std::optional<OpenGraphMetadata::Audio> OpenGraphMetadata::Audio::from(const JSON& value) {
    if (!value.isObject()) return std::nullopt;
    Fields fields(value);
    Audio audio;
    fields.text("url", audio.url);
    fields.text("type", audio.type);
    return audio;
}

JSON OpenGraphMetadata::Audio::json() const {
    Writer writer;
    writer.add("url", url).add("type", type);
    return std::move(writer).json();
}

std::optional<OpenGraphMetadata::Video> OpenGraphMetadata::Video::from(const JSON& value) {
    if (!value.isObject()) return std::nullopt;
    Fields fields(value);
    Video video;
    fields.text("url", video.url);
    fields.text("type", video.type);
    fields.integer("width", video.width);
    fields.integer("height", video.height);
    return video;
}

JSON OpenGraphMetadata::Video::json() const {
    Writer writer;
    writer.add("url", url).add("type", type).add("width", width).add("height", height);
    return std::move(writer).json();
}

std::optional<OpenGraphMetadata> OpenGraphMetadata::from(const JSON& value) {
    if (!value.isObject()) return std::nullopt;
    Fields fields(value);
    OpenGraphMetadata metadata;
    fields.text("title", metadata.title);
    fields.text("type", metadata.type);
    fields.text("url", metadata.url);
    fields.text("description", metadata.description);
    fields.text("siteName", metadata.siteName);
    fields.nested("image", metadata.image);
    fields.nested("audio", metadata.audio);
    fields.nested("video", metadata.video);
    fields.text("original_html", metadata.originalHtml);
    fields.text("charset", metadata.charset);
    fields.text("lang", metadata.lang);
    fields.text("logo", metadata.logo);
    fields.text("publisher", metadata.publisher);
    fields.text("date", metadata.date);
    return metadata;
}

JSON OpenGraphMetadata::json() const {
    Writer writer;
    writer.add("title", title).add("type", type).add("url", url).add("description", description);
    writer.add("siteName", siteName).add("image", image).add("audio", audio).add("video", video);
    writer.add("original_html", originalHtml).add("charset", charset).add("lang", lang).add("logo", logo);
    writer.add("publisher", publisher).add("date", date);
    return std::move(writer).json();
}

std::size_t OpenGraphMetadata::hash() const noexcept {
    return hashFields(title, type, url, description, siteName, image, audio, video, originalHtml, charset, lang, logo,
                      publisher, date);
}

}  // namespace quoril::Models
