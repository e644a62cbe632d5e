#include "UTTypeExtensions/UTType.hpp"

#include <algorithm>
#include <unordered_map>

namespace quoril::UTTypeExtensions {

struct UTType::Declaration {
    std::string identifier;
    std::string key;  // the identifier in lower case
    std::vector<std::string> parents;
    std::vector<std::string> mimeTypes;
    std::vector<std::string> filenameExtensions;
    std::vector<std::string> conformances;  // keys of the type and every type above it
    bool isDynamic = false;
};

namespace {

std::string lowercased(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return result;
}

struct Row {
    const char* identifier;
    std::vector<std::string> parents;
    std::vector<std::string> mimeTypes;
    std::vector<std::string> filenameExtensions;
};

// The declarations: the system's predefined types (with the MIME types and extensions that shared-mime-info
// agrees with), then the types this system imports itself, which carry only their parents.
const std::vector<Row>& rows() {
    static const std::vector<Row> table{
        {"public.item", {}, {}, {}},
        {"public.content", {}, {}, {}},
        {"public.composite-content", {"public.content"}, {}, {}},
        {"public.data", {"public.item"}, {}, {}},
        {"public.directory", {"public.item"}, {}, {}},
        {"public.folder", {"public.directory"}, {}, {}},
        {"com.apple.package", {"public.directory"}, {}, {}},
        {"com.apple.bundle", {"public.directory"}, {}, {}},
        {"public.text", {"public.data", "public.content"}, {}, {}},
        {"public.plain-text", {"public.text"}, {"text/plain"}, {"txt"}},
        {"public.utf8-plain-text", {"public.plain-text"}, {}, {}},
        {"public.source-code", {"public.plain-text"}, {}, {}},
        {"public.script", {"public.source-code"}, {}, {}},
        {"public.python-script", {"public.script"}, {"text/x-python"}, {"py"}},
        {"public.rtf", {"public.text"}, {"application/rtf", "text/rtf"}, {"rtf"}},
        {"public.html", {"public.text"}, {"text/html"}, {"html", "htm"}},
        {"public.xml", {"public.text"}, {"application/xml", "text/xml"}, {"xml"}},
        {"public.json", {"public.text"}, {"application/json"}, {"json"}},
        {"public.delimited-values-text", {"public.text"}, {}, {}},
        {"public.comma-separated-values-text", {"public.delimited-values-text"}, {"text/csv"}, {"csv"}},
        {"public.vcard", {"public.text"}, {"text/vcard"}, {"vcf"}},
        {"public.log", {"public.text"}, {"text/x-log"}, {"log"}},
        {"net.daringfireball.markdown", {"public.plain-text"}, {"text/markdown"}, {"md", "markdown"}},
        {"com.adobe.pdf", {"public.data", "public.composite-content"}, {"application/pdf"}, {"pdf"}},

        {"public.image", {"public.data", "public.content"}, {}, {}},
        {"public.png", {"public.image"}, {"image/png"}, {"png"}},
        {"public.jpeg", {"public.image"}, {"image/jpeg"}, {"jpeg", "jpg"}},
        {"com.compuserve.gif", {"public.image"}, {"image/gif"}, {"gif"}},
        {"public.tiff", {"public.image"}, {"image/tiff"}, {"tiff", "tif"}},
        {"public.heif", {"public.image"}, {"image/heif"}, {"heif"}},
        {"public.heic", {"public.image"}, {"image/heic"}, {"heic"}},
        {"com.microsoft.bmp", {"public.image"}, {"image/bmp"}, {"bmp"}},
        {"org.webmproject.webp", {"public.image"}, {"image/webp"}, {"webp"}},
        {"public.svg-image", {"public.image"}, {"image/svg+xml"}, {"svg"}},
        {"com.microsoft.ico", {"public.image"}, {"image/vnd.microsoft.icon"}, {"ico"}},
        {"com.adobe.photoshop-image", {"public.image"}, {"image/vnd.adobe.photoshop"}, {"psd"}},
        {"com.adobe.illustrator.ai-image", {"public.image"}, {"application/illustrator"}, {"ai"}},
        {"com.apple.live-photo", {"public.content"}, {}, {}},

        {"public.audiovisual-content", {"public.data", "public.content"}, {}, {}},
        {"public.movie", {"public.audiovisual-content"}, {}, {}},
        {"public.video", {"public.movie"}, {}, {}},
        {"public.mpeg-4", {"public.movie"}, {"video/mp4"}, {"mp4"}},
        {"com.apple.quicktime-movie", {"public.movie"}, {"video/quicktime"}, {"mov"}},
        {"public.avi", {"public.movie"}, {"video/x-msvideo", "video/avi"}, {"avi"}},
        {"public.mpeg", {"public.movie"}, {"video/mpeg"}, {"mpeg", "mpg"}},
        {"org.webmproject.webm", {"public.movie"}, {"video/webm"}, {"webm"}},
        {"public.audio", {"public.audiovisual-content"}, {}, {}},
        {"public.mp3", {"public.audio"}, {"audio/mpeg"}, {"mp3"}},
        {"public.mpeg-4-audio", {"public.audio"}, {"audio/mp4", "audio/x-m4a"}, {"m4a"}},
        {"com.microsoft.waveform-audio", {"public.audio"}, {"audio/x-wav", "audio/wav", "audio/vnd.wave"}, {"wav"}},
        {"public.aiff-audio", {"public.audio"}, {"audio/x-aiff"}, {"aiff", "aif"}},
        {"org.xiph.flac", {"public.audio"}, {"audio/flac"}, {"flac"}},
        {"public.playlist", {"public.data"}, {}, {}},
        {"public.m3u-playlist", {"public.playlist", "public.text"}, {"audio/x-mpegurl"}, {"m3u", "m3u8"}},

        {"com.apple.webarchive", {"public.data", "public.composite-content"}, {}, {"webarchive"}},
        {"com.apple.applescript.script-bundle", {"com.apple.package"}, {}, {}},
        {"com.apple.property-list", {"public.data"}, {}, {"plist"}},
        {"com.apple.xml-property-list", {"com.apple.property-list", "public.xml"}, {}, {}},
        {"com.apple.binary-property-list", {"com.apple.property-list"}, {}, {}},
        {"public.archive", {"public.data"}, {}, {}},
        {"public.zip-archive", {"public.archive"}, {"application/zip"}, {"zip"}},
        {"org.gnu.gnu-zip-archive", {"public.archive"}, {"application/gzip"}, {"gz"}},
        {"public.bzip2-archive", {"public.archive"}, {"application/x-bzip"}, {"bz2"}},
        {"public.tar-archive", {"public.archive"}, {"application/x-tar"}, {"tar"}},
        {"com.apple.archive", {"public.archive"}, {}, {"aar"}},
        {"public.database", {"public.data"}, {}, {}},
        {"public.to-do-item", {"public.item"}, {}, {}},
        {"public.calendar-event", {"public.item"}, {}, {}},
        {"public.email-message", {"public.data"}, {"message/rfc822"}, {"eml"}},
        {"public.font", {"public.data"}, {}, {}},
        {"public.truetype-ttf-font", {"public.font"}, {"font/ttf"}, {"ttf"}},
        {"com.rsa.pkcs-12", {"public.data"}, {"application/x-pkcs12"}, {"p12", "pfx"}},
        {"public.x509-certificate",
         {"public.data"},
         {"application/pkix-cert", "application/x-x509-ca-cert"},
         {"cer", "crt"}},
        {"public.spreadsheet", {"public.content"}, {}, {}},
        {"public.presentation", {"public.composite-content"}, {}, {}},

        {"org.openxmlformats.openxml", {"public.zip-archive"}, {}, {}},
        {"com.microsoft.word.doc", {"public.data", "public.composite-content"}, {"application/msword"}, {"doc"}},
        {"com.microsoft.excel.xls", {"public.data", "public.spreadsheet"}, {"application/vnd.ms-excel"}, {"xls"}},
        {"com.microsoft.powerpoint.ppt",
         {"public.data", "public.presentation"},
         {"application/vnd.ms-powerpoint"},
         {"ppt"}},
        {"org.openxmlformats.wordprocessingml.document",
         {"org.openxmlformats.openxml", "public.composite-content"},
         {"application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
         {"docx"}},
        {"org.openxmlformats.spreadsheetml.sheet",
         {"org.openxmlformats.openxml", "public.spreadsheet"},
         {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
         {"xlsx"}},
        {"org.openxmlformats.presentationml.presentation",
         {"org.openxmlformats.openxml", "public.presentation"},
         {"application/vnd.openxmlformats-officedocument.presentationml.presentation"},
         {"pptx"}},
        {"com.apple.iwork.pages.sffpages",
         {"com.apple.package", "public.composite-content"},
         {"application/vnd.apple.pages"},
         {"pages"}},
        {"com.apple.iwork.numbers.sffnumbers",
         {"com.apple.package", "public.spreadsheet"},
         {"application/vnd.apple.numbers"},
         {"numbers"}},
        {"com.apple.iwork.keynote.sffkey",
         {"com.apple.package", "public.presentation"},
         {"application/vnd.apple.keynote"},
         {"key"}},
        {"com.apple.iwork.keynote.sffkth", {"com.apple.package", "public.composite-content"}, {}, {"kth"}},

        // Imported by this system.
        {"com.sketch.sketch-file", {"public.zip-archive"}, {}, {}},
        {"com.serif.affinity.afphoto", {"public.data"}, {}, {}},
        {"com.serif.affinity.afdesign", {"public.data"}, {}, {}},
        {"com.adobe.xd.xd-image", {"public.data"}, {}, {}},
        {"com.adobe.after-effects-project", {"public.data"}, {}, {}},
        {"com.adobe.premier-project", {"public.data"}, {}, {}},
        {"org.xiph.ogg-video", {"public.video"}, {}, {}},
        {"org.xiph.ogg-audio", {"public.audio"}, {}, {}},
        {"org.xiph.ogg-application", {"public.data"}, {}, {}},
    };
    return table;
}

struct Registry {
    std::vector<std::shared_ptr<const UTType::Declaration>> declarations;
    std::unordered_map<std::string, std::shared_ptr<const UTType::Declaration>> byKey;
    std::unordered_map<std::string, std::shared_ptr<const UTType::Declaration>> byExtension;
    std::unordered_map<std::string, std::shared_ptr<const UTType::Declaration>> byMIMEType;
};

void collectConformances(const std::string& key, const std::unordered_map<std::string, const Row*>& rowsByKey,
                         std::vector<std::string>& result) {
    if (std::find(result.begin(), result.end(), key) != result.end()) return;
    result.push_back(key);
    auto row = rowsByKey.find(key);
    if (row == rowsByKey.end()) return;
    for (const auto& parent : row->second->parents) collectConformances(lowercased(parent), rowsByKey, result);
}

const Registry& registry() {
    static const Registry instance = [] {
        Registry result;
        std::unordered_map<std::string, const Row*> rowsByKey;
        for (const Row& row : rows()) rowsByKey.emplace(lowercased(row.identifier), &row);
        for (const Row& row : rows()) {
            auto declaration = std::make_shared<UTType::Declaration>();
            declaration->identifier = row.identifier;
            declaration->key = lowercased(row.identifier);
            declaration->parents = row.parents;
            declaration->mimeTypes = row.mimeTypes;
            declaration->filenameExtensions = row.filenameExtensions;
            collectConformances(declaration->key, rowsByKey, declaration->conformances);
            result.declarations.push_back(declaration);
            result.byKey.emplace(declaration->key, declaration);
            // The first declaration of an extension or MIME type owns it.
            for (const auto& extension : row.filenameExtensions) result.byExtension.emplace(extension, declaration);
            for (const auto& mimeType : row.mimeTypes) result.byMIMEType.emplace(mimeType, declaration);
        }
        return result;
    }();
    return instance;
}

std::shared_ptr<const UTType::Declaration> declarationFor(std::string_view identifier) {
    std::string key = lowercased(identifier);
    const Registry& known = registry();
    if (auto found = known.byKey.find(key); found != known.byKey.end()) return found->second;
    auto declaration = std::make_shared<UTType::Declaration>();
    declaration->identifier = std::string(identifier);
    declaration->key = key;
    declaration->parents = {"public.data"};
    declaration->conformances = {key, "public.data", "public.item"};
    declaration->isDynamic = true;
    return declaration;
}

}  // namespace

UTType::UTType(std::string_view identifier) : declaration_(declarationFor(identifier)) {}

UTType::UTType(std::shared_ptr<const Declaration> declaration) : declaration_(std::move(declaration)) {}

std::optional<UTType> UTType::fromFilenameExtension(std::string_view filenameExtension) {
    const Registry& known = registry();
    auto found = known.byExtension.find(lowercased(filenameExtension));
    if (found == known.byExtension.end()) return std::nullopt;
    return UTType(found->second);
}

std::optional<UTType> UTType::fromMIMEType(std::string_view mimeType) {
    const Registry& known = registry();
    auto found = known.byMIMEType.find(lowercased(mimeType));
    if (found == known.byMIMEType.end()) return std::nullopt;
    return UTType(found->second);
}

const std::string& UTType::identifier() const {
    return declaration_->identifier;
}

bool UTType::isDynamic() const {
    return declaration_->isDynamic;
}

const std::vector<std::string>& UTType::mimeTypes() const {
    return declaration_->mimeTypes;
}

const std::vector<std::string>& UTType::filenameExtensions() const {
    return declaration_->filenameExtensions;
}

std::optional<std::string> UTType::preferredMIMEType() const {
    if (declaration_->mimeTypes.empty()) return std::nullopt;
    return declaration_->mimeTypes.front();
}

std::optional<std::string> UTType::preferredFilenameExtension() const {
    if (declaration_->filenameExtensions.empty()) return std::nullopt;
    return declaration_->filenameExtensions.front();
}

bool UTType::conforms(const UTType& other) const {
    const auto& conformances = declaration_->conformances;
    return std::find(conformances.begin(), conformances.end(), other.declaration_->key) != conformances.end();
}

bool UTType::isImage() const {
    return conforms(image()) || *this == livePhoto();
}

bool UTType::isVideo() const {
    return (conforms(audiovisualContent()) && !conforms(audio())) || *this == oggVideo();
}

bool UTType::isAudio() const {
    return conforms(audio()) || *this == oggAudio();
}

bool UTType::isWebArchive() const {
    return conforms(webArchive());
}

bool UTType::isDocument() const {
    if (isImage() || isVideo() || isAudio() || conforms(content())) return true;
    // Matched by equality: a type that merely conforms to one of these is not a document by this list.
    static const std::vector<const UTType*> documentTypes{&osaScriptBundle(),
                                                          &propertyList(),
                                                          &xmlPropertyList(),
                                                          &binaryPropertyList(),
                                                          &playlist(),
                                                          &gzip(),
                                                          &zip(),
                                                          &bz2(),
                                                          &database(),
                                                          &toDoItem(),
                                                          &calendarEvent(),
                                                          &emailMessage(),
                                                          &font(),
                                                          &pkcs12(),
                                                          &x509Certificate(),
                                                          &log(),
                                                          &spreadsheet(),
                                                          &archive(),
                                                          &presentation(),
                                                          &appleArchive(),
                                                          &wordDocument(),
                                                          &wordDocumentXML(),
                                                          &pagesDocument()};
    return std::any_of(documentTypes.begin(), documentTypes.end(),
                       [this](const UTType* type) { return *this == *type; });
}

bool UTType::operator==(const UTType& other) const {
    return declaration_->key == other.declaration_->key;
}

std::size_t UTType::hash() const {
    return std::hash<std::string>()(declaration_->key);
}

std::vector<UTType> registeredTypes() {
    std::vector<UTType> types;
    for (const Row& row : rows()) types.emplace_back(row.identifier);
    return types;
}

// clang-format off
const UTType& UTType::item() { static const UTType type("public.item"); return type; }
const UTType& UTType::content() { static const UTType type("public.content"); return type; }
const UTType& UTType::compositeContent() { static const UTType type("public.composite-content"); return type; }
const UTType& UTType::data() { static const UTType type("public.data"); return type; }
const UTType& UTType::directory() { static const UTType type("public.directory"); return type; }
const UTType& UTType::folder() { static const UTType type("public.folder"); return type; }
const UTType& UTType::package() { static const UTType type("com.apple.package"); return type; }
const UTType& UTType::text() { static const UTType type("public.text"); return type; }
const UTType& UTType::plainText() { static const UTType type("public.plain-text"); return type; }
const UTType& UTType::html() { static const UTType type("public.html"); return type; }
const UTType& UTType::json() { static const UTType type("public.json"); return type; }
const UTType& UTType::pdf() { static const UTType type("com.adobe.pdf"); return type; }
const UTType& UTType::image() { static const UTType type("public.image"); return type; }
const UTType& UTType::png() { static const UTType type("public.png"); return type; }
const UTType& UTType::jpeg() { static const UTType type("public.jpeg"); return type; }
const UTType& UTType::livePhoto() { static const UTType type("com.apple.live-photo"); return type; }
const UTType& UTType::audiovisualContent() { static const UTType type("public.audiovisual-content"); return type; }
const UTType& UTType::movie() { static const UTType type("public.movie"); return type; }
const UTType& UTType::video() { static const UTType type("public.video"); return type; }
const UTType& UTType::mpeg4Movie() { static const UTType type("public.mpeg-4"); return type; }
const UTType& UTType::audio() { static const UTType type("public.audio"); return type; }
const UTType& UTType::mp3() { static const UTType type("public.mp3"); return type; }
const UTType& UTType::webArchive() { static const UTType type("com.apple.webarchive"); return type; }
const UTType& UTType::osaScriptBundle() { static const UTType type("com.apple.applescript.script-bundle"); return type; }
const UTType& UTType::propertyList() { static const UTType type("com.apple.property-list"); return type; }
const UTType& UTType::xmlPropertyList() { static const UTType type("com.apple.xml-property-list"); return type; }
const UTType& UTType::binaryPropertyList() { static const UTType type("com.apple.binary-property-list"); return type; }
const UTType& UTType::playlist() { static const UTType type("public.playlist"); return type; }
const UTType& UTType::archive() { static const UTType type("public.archive"); return type; }
const UTType& UTType::gzip() { static const UTType type("org.gnu.gnu-zip-archive"); return type; }
const UTType& UTType::zip() { static const UTType type("public.zip-archive"); return type; }
const UTType& UTType::bz2() { static const UTType type("public.bzip2-archive"); return type; }
const UTType& UTType::appleArchive() { static const UTType type("com.apple.archive"); return type; }
const UTType& UTType::database() { static const UTType type("public.database"); return type; }
const UTType& UTType::toDoItem() { static const UTType type("public.to-do-item"); return type; }
const UTType& UTType::calendarEvent() { static const UTType type("public.calendar-event"); return type; }
const UTType& UTType::emailMessage() { static const UTType type("public.email-message"); return type; }
const UTType& UTType::font() { static const UTType type("public.font"); return type; }
const UTType& UTType::pkcs12() { static const UTType type("com.rsa.pkcs-12"); return type; }
const UTType& UTType::x509Certificate() { static const UTType type("public.x509-certificate"); return type; }
const UTType& UTType::log() { static const UTType type("public.log"); return type; }
const UTType& UTType::spreadsheet() { static const UTType type("public.spreadsheet"); return type; }
const UTType& UTType::presentation() { static const UTType type("public.presentation"); return type; }

const UTType& UTType::markdown() { static const UTType type("net.daringfireball.markdown"); return type; }
const UTType& UTType::sketchFile() { static const UTType type("com.sketch.sketch-file"); return type; }
const UTType& UTType::pagesDocument() { static const UTType type("com.apple.iwork.pages.sffpages"); return type; }
const UTType& UTType::numbersSpreadsheet() { static const UTType type("com.apple.iwork.numbers.sffnumbers"); return type; }
const UTType& UTType::keynotePresentation() { static const UTType type("com.apple.iwork.keynote.sffkey"); return type; }
const UTType& UTType::keynoteTheme() { static const UTType type("com.apple.iwork.keynote.sffkth"); return type; }
const UTType& UTType::affinityPhoto() { static const UTType type("com.serif.affinity.afphoto"); return type; }
const UTType& UTType::affinityDesign() { static const UTType type("com.serif.affinity.afdesign"); return type; }
const UTType& UTType::aiImage() { static const UTType type("com.adobe.illustrator.ai-image"); return type; }
const UTType& UTType::photoshopImage() { static const UTType type("com.adobe.photoshop-image"); return type; }
const UTType& UTType::xdImage() { static const UTType type("com.adobe.xd.xd-image"); return type; }
const UTType& UTType::aeProject() { static const UTType type("com.adobe.after-effects-project"); return type; }
const UTType& UTType::premierProject() { static const UTType type("com.adobe.premier-project"); return type; }
const UTType& UTType::excelSpreadsheet() { static const UTType type("com.microsoft.excel.xls"); return type; }
const UTType& UTType::powerpointPresentation() { static const UTType type("com.microsoft.powerpoint.ppt"); return type; }
const UTType& UTType::wordDocument() { static const UTType type("com.microsoft.word.doc"); return type; }
const UTType& UTType::excelSpreadsheetXML() { static const UTType type("org.openxmlformats.spreadsheetml.sheet"); return type; }
const UTType& UTType::powerpointPresentationXML() { static const UTType type("org.openxmlformats.presentationml.presentation"); return type; }
const UTType& UTType::wordDocumentXML() { static const UTType type("org.openxmlformats.wordprocessingml.document"); return type; }
const UTType& UTType::oggVideo() { static const UTType type("org.xiph.ogg-video"); return type; }
const UTType& UTType::oggAudio() { static const UTType type("org.xiph.ogg-audio"); return type; }
const UTType& UTType::oggApplication() { static const UTType type("org.xiph.ogg-application"); return type; }
// clang-format on

}  // namespace quoril::UTTypeExtensions
