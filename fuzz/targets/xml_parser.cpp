// The XML parser on documents from outside: it never resolves an entity (every entity declared in the
// input expands to a marker that no callback may see), elements close in the order they opened, and a
// parse succeeds exactly when it has no error, with a whole document and a balanced tree.
#include "FuzzSupport.hpp"
#include "Platform/Foundation/XMLParser.hpp"

#include <string>
#include <vector>

using namespace quoril;

namespace {

// Every text and attribute that reaches the delegate, and whether the elements nest.
struct Recorder : XMLParserDelegate {
    std::vector<std::string> open;
    bool nested = true;
    bool started = false;
    bool ended = false;
    std::string seen;

    void parserDidStartDocument(XMLParser&) override { started = true; }
    void parserDidEndDocument(XMLParser&) override { ended = true; }
    void didStartElement(XMLParser&, const std::string& name, const Attributes& attributes) override {
        open.push_back(name);
        for (const auto& [key, value] : attributes) seen += key + "=" + value + "\n";
    }
    void didEndElement(XMLParser&, const std::string& name) override {
        if (open.empty() || open.back() != name) nested = false;
        if (!open.empty()) open.pop_back();
    }
    void foundCharacters(XMLParser&, const std::string& text) override { seen += text; }
    void foundCDATA(XMLParser&, const Data& block) override { seen.append(block.begin(), block.end()); }
};

// A marker that only an entity's replacement text could bring into a callback.
constexpr std::string_view marker = "ENTITY-EXPANDED";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::text(data, size);
    // Inputs that mention the marker themselves, or a CDATA section that could carry it as it stands, could
    // show it without any entity.
    if (text.find(marker) != std::string_view::npos || text.find("<![CDATA[") != std::string_view::npos) return 0;
    // Any entity declared here expands to the marker.
    std::string document(text);
    for (std::size_t at = document.find("<!ENTITY"); at != std::string::npos; at = document.find("<!ENTITY", at + 1)) {
        std::size_t quote = document.find_first_of("\"'", at);
        if (quote == std::string::npos) break;
        // Only a quote inside the declaration opens its value; one past a tag's bracket is another text's.
        if (document.find_first_of("<>", at + 1) < quote) continue;
        document.insert(quote + 1, marker);
    }
    Recorder recorder;
    XMLParser parser(Data(document.begin(), document.end()));
    parser.setDelegate(&recorder);
    const bool succeeded = parser.parse();
    FUZZ_REQUIRE(succeeded == !parser.parserError().has_value());
    FUZZ_REQUIRE(recorder.seen.find(marker) == std::string::npos);
    FUZZ_REQUIRE(recorder.nested);
    if (succeeded) FUZZ_REQUIRE(recorder.open.empty() && recorder.started && recorder.ended);
    return 0;
}
