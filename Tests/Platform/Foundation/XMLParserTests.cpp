#include "Platform/Foundation/XMLParser.hpp"

#include "Support/TemporaryDirectory.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace quoril {
namespace {

// Writes what the parser reports as one line per event.
class Recorder : public XMLParserDelegate {
public:
    void didStartElement(XMLParser&, const std::string& name, const Attributes& attributes) override {
        events += "<" + name;
        for (const auto& [key, value] : attributes) events += " " + key + "=" + value;
        events += ">";
    }
    void didEndElement(XMLParser&, const std::string& name) override { events += "</" + name + ">"; }
    void foundCharacters(XMLParser&, const std::string& text) override { events += text; }
    void foundCDATA(XMLParser&, const Data& block) override { events += "[" + std::string(block.begin(), block.end()) + "]"; }
    void parseErrorOccurred(XMLParser&, const quoril::Error& error) override { errors.push_back(error.code()); }

    std::string events;
    std::vector<std::int64_t> errors;
};

Data bytes(std::string_view text) { return Data(text.begin(), text.end()); }

TEST(XMLParserTests, reportsElementsAttributesAndTextAsWritten) {
    XMLParser parser(bytes(R"(<?xml version="1.0"?>
<w:document xmlns:w="urn:w"><w:p w:val="a &amp; b &#38; &lt;c&#x3e;">x &lt; y &#x41;<![CDATA[<raw>]]></w:p><e/></w:document>)"));
    Recorder recorder;
    parser.setDelegate(&recorder);
    EXPECT_TRUE(parser.parse());
    EXPECT_EQ(recorder.events, "<w:document xmlns:w=urn:w><w:p w:val=a & b & <c>>x < y A[<raw>]</w:p><e></e></w:document>");
    EXPECT_FALSE(parser.parserError());
}

TEST(XMLParserTests, refusesEntityDeclarationsSoNoExpansionOrExternalReadHappens) {
    const char* documents[] = {
        // billion laughs
        R"(<?xml version="1.0"?><!DOCTYPE lolz [<!ENTITY lol "lol"><!ENTITY lol1 "&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;">
<!ENTITY lol2 "&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;"><!ENTITY lol3 "&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;">]><lolz>&lol3;</lolz>)",
        // an external entity
        R"(<?xml version="1.0"?><!DOCTYPE r [<!ENTITY secret SYSTEM "file:///etc/passwd">]><r>&secret;</r>)",
        // an external parameter entity
        R"(<?xml version="1.0"?><!DOCTYPE r [<!ENTITY % p SYSTEM "http://127.0.0.1:9/p.dtd"> %p;]><r/>)",
    };
    for (const char* document : documents) {
        XMLParser parser(bytes(document));
        Recorder recorder;
        parser.setDelegate(&recorder);
        EXPECT_FALSE(parser.parse());
        ASSERT_TRUE(parser.parserError());
        EXPECT_EQ(parser.parserError()->code(), XMLParser::Error::undeclaredEntityError);
        EXPECT_EQ(recorder.events.find("lol"), std::string::npos);
        EXPECT_EQ(recorder.events.find("root:"), std::string::npos);
        EXPECT_EQ(recorder.errors, std::vector<std::int64_t>{XMLParser::Error::undeclaredEntityError});
    }
    // A reference to an entity that an external subset might declare is not resolved either.
    XMLParser external(bytes(R"(<!DOCTYPE r SYSTEM "file:///etc/x.dtd"><r>&ent;</r>)"));
    Recorder recorder;
    external.setDelegate(&recorder);
    EXPECT_FALSE(external.parse());
    EXPECT_EQ(recorder.events, "<r>");
    EXPECT_EQ(external.parserError()->code(), XMLParser::Error::undeclaredEntityError);
}

TEST(XMLParserTests, malformedDocumentsFailWithTheirLine) {
    XMLParser parser(bytes("<a>\n<b>\n</a>"));
    EXPECT_FALSE(parser.parse());
    ASSERT_TRUE(parser.parserError());
    EXPECT_EQ(parser.parserError()->line(), 3);
    EXPECT_EQ(parser.parserError()->domain(), "NSXMLParserErrorDomain");
    XMLParser empty(Data{});
    EXPECT_FALSE(empty.parse());
}

TEST(XMLParserTests, streamsLargeInputsAndStopsWhenTheDelegateSaysSo) {
    testing::TemporaryDirectory directory;
    const auto path = directory.path() / "large.xml";
    {
        std::ofstream file(path);
        file << "<list>";
        for (int i = 0; i < 20000; ++i) file << "<item n=\"" << i << "\">text " << i << "</item>";
        file << "</list>";
    }
    struct Counter : XMLParserDelegate {
        void didStartElement(XMLParser& parser, const std::string& name, const Attributes&) override {
            if (name == "item" && ++items == stopAt) parser.abortParsing();
        }
        int items = 0;
        int stopAt = -1;
    };
    XMLParser parser(ByteSource::file(path));
    Counter counter;
    parser.setDelegate(&counter);
    EXPECT_TRUE(parser.parse());
    EXPECT_EQ(counter.items, 20000);

    XMLParser stopped(ByteSource::file(path));
    Counter stopping;
    stopping.stopAt = 10;
    stopped.setDelegate(&stopping);
    EXPECT_FALSE(stopped.parse());
    EXPECT_EQ(stopping.items, 10);
    EXPECT_EQ(stopped.parserError()->code(), XMLParser::Error::delegateAbortedParseError);
}

TEST(XMLParserTests, anExceptionFromTheDelegateComesOutOfParse) {
    struct Thrower : XMLParserDelegate {
        void didEndElement(XMLParser&, const std::string&) override { throw std::runtime_error("stop here"); }
    };
    XMLParser parser(bytes("<a><b/></a>"));
    Thrower thrower;
    parser.setDelegate(&thrower);
    EXPECT_THROW(parser.parse(), std::runtime_error);
    // The parser can be used again afterwards.
    parser.setDelegate(nullptr);
    EXPECT_FALSE(parser.parse());  // its source is used up
}

}  // namespace
}  // namespace quoril
