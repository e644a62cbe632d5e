#include "Platform/Foundation/XMLParser.hpp"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <array>

namespace quoril {

struct XMLParser::Context {
    explicit Context(XMLParser& owner) : parser(owner) {}

    XMLParser& parser;
    xmlParserCtxtPtr context = nullptr;
    std::optional<Error> stopReason;

    std::exception_ptr thrown;

    // Runs a delegate callback; an exception from it cannot cross libxml2, so it stops the parse and
    // parse() throws it once libxml2 has returned.
    template <typename Call>
    void deliver(Call&& call) {
        if (stopReason || thrown || !parser.delegate_) return;
        try {
            call(*parser.delegate_);
        } catch (...) {
            thrown = std::current_exception();
            xmlStopParser(context);
        }
    }

    void stop(Error error) {
        if (!stopReason) stopReason = std::move(error);
        xmlStopParser(context);
    }

    static Context& of(void* user) { return *static_cast<Context*>(user); }
    int line() const { return context ? xmlSAX2GetLineNumber(context) : 0; }
};

namespace {

using Context = XMLParser::Context;

std::string text(const xmlChar* characters) { return characters ? reinterpret_cast<const char*>(characters) : ""; }

void startDocument(void* user) {
    auto& context = Context::of(user);
    context.deliver([&](XMLParserDelegate& delegate) { delegate.parserDidStartDocument(context.parser); });
}

void endDocument(void* user) {
    auto& context = Context::of(user);
    context.deliver([&](XMLParserDelegate& delegate) { delegate.parserDidEndDocument(context.parser); });
}

// Without entity substitution libxml2 hands a literal "&" in an attribute value on as "&#38;" (every other
// reference is resolved or refused by then).
std::string attributeValue(const xmlChar* value) {
    std::string result = text(value);
    for (std::size_t position = 0; (position = result.find("&#38;", position)) != std::string::npos; ++position)
        result.replace(position, 5, "&");
    return result;
}

void startElement(void* user, const xmlChar* name, const xmlChar** attributes) {
    auto& context = Context::of(user);
    context.deliver([&](XMLParserDelegate& delegate) {
        XMLParserDelegate::Attributes map;
        for (auto** pair = attributes; pair && pair[0]; pair += 2)
            map.insert_or_assign(text(pair[0]), attributeValue(pair[1]));
        delegate.didStartElement(context.parser, text(name), map);
    });
}

void endElement(void* user, const xmlChar* name) {
    auto& context = Context::of(user);
    context.deliver([&](XMLParserDelegate& delegate) { delegate.didEndElement(context.parser, text(name)); });
}

void characters(void* user, const xmlChar* characters, int length) {
    auto& context = Context::of(user);
    context.deliver([&](XMLParserDelegate& delegate) {
        delegate.foundCharacters(context.parser, std::string(reinterpret_cast<const char*>(characters), length));
    });
}

void cdataBlock(void* user, const xmlChar* bytes, int length) {
    auto& context = Context::of(user);
    context.deliver([&](XMLParserDelegate& delegate) { delegate.foundCDATA(context.parser, Data(bytes, bytes + length)); });
}

void entityDeclaration(void* user, const xmlChar* name, int, const xmlChar*, const xmlChar*, xmlChar*) {
    auto& context = Context::of(user);
    context.stop(XMLParser::Error(XMLParser::Error::undeclaredEntityError,
                                  "entity declarations are refused: " + text(name), context.line()));
}

// A reference to an entity that only an (unread) external subset could declare.
void entityReference(void* user, const xmlChar* name) {
    auto& context = Context::of(user);
    context.stop(XMLParser::Error(XMLParser::Error::undeclaredEntityError, "undeclared entity: " + text(name),
                                  context.line()));
}

// libxml2 would print to stderr; the error is read from the context after the parse.
void quiet(void*, const char*, ...) {}

xmlSAXHandler handler() {
    xmlSAXHandler sax{};
    // A SAX1 handler: element and attribute names come as written, without namespace processing.
    sax.initialized = 1;
    sax.startDocument = startDocument;
    sax.endDocument = endDocument;
    sax.startElement = startElement;
    sax.endElement = endElement;
    sax.characters = characters;
    sax.ignorableWhitespace = characters;
    sax.cdataBlock = cdataBlock;
    sax.entityDecl = entityDeclaration;
    sax.reference = entityReference;
    // No getEntity, resolveEntity or externalSubset: nothing but the predefined entities resolves, and no
    // external subset is read.
    sax.warning = quiet;
    sax.error = quiet;
    sax.fatalError = quiet;
    return sax;
}

}  // namespace

XMLParser::Error::Error(std::int64_t code, std::string message, int line)
    : quoril::Error("NSXMLParserErrorDomain", code, "XMLParserError", {{"NSXMLParserErrorMessage", message}}),
      message_(std::move(message)),
      line_(line) {}

XMLParser::XMLParser(Data data) : source_(ByteSource::data(std::move(data))) {}
XMLParser::XMLParser(std::unique_ptr<ByteSource> stream) : source_(std::move(stream)) {}
XMLParser::~XMLParser() = default;

void XMLParser::abortParsing() {
    if (running_) running_->stop(Error(Error::delegateAbortedParseError, "the delegate aborted the parse", running_->line()));
}

bool XMLParser::parse() {
    if (running_) return false;
    error_.reset();
    xmlSAXHandler sax = handler();
    Context context(*this);
    context.context = xmlCreatePushParserCtxt(&sax, &context, nullptr, 0, nullptr);
    if (!context.context) {
        error_ = Error(1, "cannot create a parser", 0);
        return false;
    }
    xmlCtxtUseOptions(context.context, XML_PARSE_NONET);
    running_ = &context;

    std::array<std::uint8_t, 65536> buffer;
    try {
        while (!context.stopReason && !context.thrown) {
            std::size_t count = source_->read(buffer);
            if (xmlParseChunk(context.context, reinterpret_cast<const char*>(buffer.data()), static_cast<int>(count),
                              count == 0) != 0 || count == 0)
                break;
        }
    } catch (const quoril::Error& failure) {
        context.stop(Error(1, std::string("the input failed: ") + failure.what(), context.line()));
    }
    running_ = nullptr;
    // libxml2 leaves the document it built for a DTD (myDoc) to the caller.
    const auto freeContext = [&context] {
        if (context.context->myDoc) {
            xmlFreeDoc(context.context->myDoc);
            context.context->myDoc = nullptr;
        }
        xmlFreeParserCtxt(context.context);
    };
    if (context.thrown) {
        freeContext();
        std::rethrow_exception(context.thrown);
    }

    if (context.stopReason) {
        error_ = context.stopReason;
    } else if (!context.context->wellFormed) {
        const xmlError* last = xmlCtxtGetLastError(context.context);
        std::string message = last && last->message ? last->message : "the document is not well-formed";
        while (!message.empty() && message.back() == '\n') message.pop_back();
        error_ = Error(last ? last->code : 1, message, last ? last->line : context.line());
    }
    freeContext();
    if (error_ && delegate_) delegate_->parseErrorOccurred(*this, *error_);
    return !error_;
}

}  // namespace quoril
