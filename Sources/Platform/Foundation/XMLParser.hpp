#pragma once

#include "Platform/Error/Error.hpp"
#include "Platform/Foundation/ByteStream.hpp"
#include "Platform/Foundation/Data.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace quoril {

class XMLParser;

// What an XMLParser reports while it reads, in document order. Every callback has a default that ignores it.
class XMLParserDelegate {
public:
    using Attributes = std::map<std::string, std::string>;

    virtual ~XMLParserDelegate() = default;
    virtual void parserDidStartDocument(XMLParser&) {}
    virtual void parserDidEndDocument(XMLParser&) {}
    // Names are qualified names as written ("w:p"): namespaces are not processed, and "xmlns" attributes
    // arrive as attributes.
    virtual void didStartElement(XMLParser&, const std::string& /*elementName*/, const Attributes& /*attributes*/) {}
    virtual void didEndElement(XMLParser&, const std::string& /*elementName*/) {}
    // Text may arrive in several pieces; references to the five predefined entities and character
    // references arrive resolved.
    virtual void foundCharacters(XMLParser&, const std::string& /*text*/) {}
    virtual void foundCDATA(XMLParser&, const Data& /*block*/) {}
    virtual void parseErrorOccurred(XMLParser&, const Error& /*error*/) {}
};

// A streaming XML reader on libxml2's SAX interface. For safety it declares no entities: a document that
// declares any (which every "billion laughs" and external-entity attack must) stops with
// undeclaredEntityError, no external DTD is loaded and nothing is fetched from the network.
class XMLParser {
public:
    // Errors in NSXMLParserErrorDomain; codes are libxml2's, which Foundation's share.
    class Error : public quoril::Error {
    public:
        static constexpr std::int64_t undeclaredEntityError = 26;
        static constexpr std::int64_t delegateAbortedParseError = 512;

        Error(std::int64_t code, std::string message, int line);
        const std::string& message() const noexcept { return message_; }
        int line() const noexcept { return line_; }

    private:
        std::string message_;
        int line_;
    };

    explicit XMLParser(Data data);
    explicit XMLParser(std::unique_ptr<ByteSource> stream);
    ~XMLParser();
    XMLParser(const XMLParser&) = delete;
    XMLParser& operator=(const XMLParser&) = delete;

    // Not owned: the delegate must outlive parse().
    void setDelegate(XMLParserDelegate* delegate) { delegate_ = delegate; }

    // Reads the whole document, calling the delegate: true when it was well-formed and nothing stopped it.
    // A failing stream reports its error through parserError() like a malformed document; an exception
    // thrown by the delegate stops the parse and comes out of parse().
    bool parse();
    // From a delegate callback: stops the parse, which then fails with delegateAbortedParseError.
    void abortParsing();
    const std::optional<Error>& parserError() const noexcept { return error_; }

    // The state of one parse, shared with libxml2's callbacks.
    struct Context;

private:

    std::unique_ptr<ByteSource> source_;
    XMLParserDelegate* delegate_ = nullptr;
    std::optional<Error> error_;
    Context* running_ = nullptr;
};

}  // namespace quoril
