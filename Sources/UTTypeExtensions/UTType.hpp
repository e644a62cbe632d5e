#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quoril::UTTypeExtensions {

// A uniform type identifier from our registry: its identifier (reverse-DNS, compared without regard to case),
// the types it conforms to, and its MIME types and filename extensions (the first of each preferred).
// Any identifier text makes a type: one the registry does not know is a dynamic type that conforms to data.
// A cheap, immutable value; safe to share between threads.
class UTType {
public:
    explicit UTType(std::string_view identifier);

    static std::optional<UTType> fromFilenameExtension(std::string_view filenameExtension);
    static std::optional<UTType> fromMIMEType(std::string_view mimeType);

    const std::string& identifier() const;
    bool isDynamic() const;
    const std::vector<std::string>& mimeTypes() const;
    const std::vector<std::string>& filenameExtensions() const;
    std::optional<std::string> preferredMIMEType() const;
    std::optional<std::string> preferredFilenameExtension() const;

    // True for the type itself and every type above it.
    bool conforms(const UTType& other) const;

    bool isImage() const;
    bool isVideo() const;
    bool isAudio() const;
    bool isDocument() const;
    bool isWebArchive() const;

    bool operator==(const UTType& other) const;
    std::size_t hash() const;

    // The system's predefined types used by the predicates and as parents.
    static const UTType& item();
    static const UTType& content();
    static const UTType& compositeContent();
    static const UTType& data();
    static const UTType& directory();
    static const UTType& folder();
    static const UTType& package();
    static const UTType& text();
    static const UTType& plainText();
    static const UTType& html();
    static const UTType& json();
    static const UTType& pdf();
    static const UTType& image();
    static const UTType& png();
    static const UTType& jpeg();
    static const UTType& livePhoto();
    static const UTType& audiovisualContent();
    static const UTType& movie();
    static const UTType& video();
    static const UTType& mpeg4Movie();
    static const UTType& audio();
    static const UTType& mp3();
    static const UTType& webArchive();
    static const UTType& osaScriptBundle();
    static const UTType& propertyList();
    static const UTType& xmlPropertyList();
    static const UTType& binaryPropertyList();
    static const UTType& playlist();
    static const UTType& archive();
    static const UTType& gzip();
    static const UTType& zip();
    static const UTType& bz2();
    static const UTType& appleArchive();
    static const UTType& database();
    static const UTType& toDoItem();
    static const UTType& calendarEvent();
    static const UTType& emailMessage();
    static const UTType& font();
    static const UTType& pkcs12();
    static const UTType& x509Certificate();
    static const UTType& log();
    static const UTType& spreadsheet();
    static const UTType& presentation();

    // The system's own named types.
    static const UTType& markdown();
    static const UTType& sketchFile();
    static const UTType& pagesDocument();
    static const UTType& numbersSpreadsheet();
    static const UTType& keynotePresentation();
    static const UTType& keynoteTheme();
    static const UTType& affinityPhoto();
    static const UTType& affinityDesign();
    static const UTType& aiImage();
    static const UTType& photoshopImage();
    static const UTType& xdImage();
    static const UTType& aeProject();
    static const UTType& premierProject();
    static const UTType& excelSpreadsheet();
    static const UTType& powerpointPresentation();
    static const UTType& wordDocument();
    static const UTType& excelSpreadsheetXML();
    static const UTType& powerpointPresentationXML();
    static const UTType& wordDocumentXML();
    static const UTType& oggVideo();
    static const UTType& oggAudio();
    static const UTType& oggApplication();

    struct Declaration;

private:
    explicit UTType(std::shared_ptr<const Declaration> declaration);

    std::shared_ptr<const Declaration> declaration_;
};

// Every type the registry declares, in declaration order.
std::vector<UTType> registeredTypes();

}  // namespace quoril::UTTypeExtensions

template <>
struct std::hash<quoril::UTTypeExtensions::UTType> {
    std::size_t operator()(const quoril::UTTypeExtensions::UTType& type) const { return type.hash(); }
};
