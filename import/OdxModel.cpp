#include "OdxModel.h"

#include <libxml/xmlreader.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "CsvReader.h"
#include "Failure.h"
#include "Report.h"

namespace qeltcli {

namespace {

bool isLayerKind(const std::string& name) {
    return name == "BASE-VARIANT" || name == "ECU-VARIANT" || name == "ECU-SHARED-DATA" || name == "PROTOCOL" ||
           name == "FUNCTIONAL-GROUP";
}

// Files never reach outside themselves: no DTD, no external entity, from disk or network.
xmlParserInputPtr refuseExternal(const char* /*url*/, const char* /*id*/, xmlParserCtxtPtr /*context*/) {
    return nullptr;
}

std::string text(const xmlChar* value) {
    return value == nullptr ? std::string() : reinterpret_cast<const char*>(value);
}

std::string attribute(xmlTextReaderPtr reader, const char* name) {
    xmlChar* value = xmlTextReaderGetAttribute(reader, reinterpret_cast<const xmlChar*>(name));
    std::string out = text(value);
    xmlFree(value);
    return out;
}

std::string key(const std::string& document, const std::string& id) { return document + '/' + id; }

struct ReaderFree {
    void operator()(xmlTextReaderPtr reader) const { xmlFreeTextReader(reader); }
};
// libxml2 prints some errors (an encoder error in a chunk) through its
// generic handler, which knows no parser: they are dropped, since the
// structured handler or the reader's status reports the failure.
void ignoreGenericError(void* /*context*/, const char* /*format*/, ...) {}

// libxml2 keeps a node's line in 16 bits, at most this. XML_PARSE_BIG_LINES
// (2.9) keeps more for text nodes alone, and an element gets the line of its
// first text, which is not always its own and which the reader has freed by
// the element's end: so each element and text takes the parser's line as it
// is made, in psvi, which nothing else uses without schema validation.
constexpr long kMaxNodeLine = USHRT_MAX;
// The reader of the document being read on this thread.
thread_local xmlTextReaderPtr t_reader = nullptr;

void keepBigLine(xmlNodePtr node) {
    if (t_reader == nullptr || (node->type != XML_ELEMENT_NODE && node->type != XML_TEXT_NODE)) {
        return;
    }
    const long line = xmlTextReaderGetParserLineNumber(t_reader);
    if (line >= kMaxNodeLine) {
        // As libxml2 keeps the line of a text node.
        node->psvi = reinterpret_cast<void*>(static_cast<std::intptr_t>(line));  // NOLINT(performance-no-int-to-ptr)
    }
}

// Until the reader is freed, libxml2 reports and makes nodes through these.
struct GlobalsReset {
    void operator()(void* /*parser*/) const {
        xmlSetStructuredErrorFunc(nullptr, nullptr);
        xmlSetGenericErrorFunc(nullptr, nullptr);
        xmlRegisterNodeDefault(nullptr);
        t_reader = nullptr;
    }
};

// libxml2 (2.9) checks each attribute of a start tag against all before it:
// an element with 300,000 of them takes minutes. ODX elements have a handful
// (ID, OID, DOCREF, DOCTYPE, xmlns...), so the bytes are scanned as they are
// handed over and the read fails past this many, before libxml2 has the tag.
constexpr long kMaxAttributes = 256;
// A text is at most as long as a CSV field.
constexpr std::size_t kMaxTextBytes = CsvReader::kMaxFieldBytes;
// libxml2 reads a text cut by comments whole before it hands over the first
// piece, holding three times its size: the scan stops it first. A character
// reference (&quot;) is at most six characters a byte.
constexpr std::size_t kMaxTextCharacters = 6 * kMaxTextBytes;

// What follows a warning said once for count places alike.
std::string moreAlike(long count) { return count > 1 ? " (" + std::to_string(count - 1) + " more alike)" : ""; }

std::string textTooLong(const std::string& name, long line) {
    return name + ": line " + std::to_string(line) + ": a text longer than " + std::to_string(kMaxTextBytes >> 20) +
           " MiB";
}

class InputGuard {
public:
    InputGuard(OdxModel::ReadFn readFn, void* context) : m_readFn(readFn), m_context(context) {}

    static int read(void* self, char* buf, int size) {
        auto* guard = static_cast<InputGuard*>(self);
        const int got = guard->m_readFn(guard->m_context, buf, size);
        if (got > 0 && !guard->scan(reinterpret_cast<const unsigned char*>(buf), static_cast<std::size_t>(got))) {
            return -1;
        }
        return got;
    }

    enum class Tripped { No, Attributes, Text };
    // What stopped the read, at which line.
    Tripped tripped() const { return m_tripped; }
    long line() const { return m_tripped == Tripped::Text ? m_textLine : m_line; }

private:
    enum class State { Text, Open, Tag, Quoted, Markup, Comment, Cdata, Other };

    // Only ASCII marks tags, in UTF-8 and the like as in UTF-16: a UTF-16
    // code unit with a high byte is a character like any other.
    bool scan(const unsigned char* data, std::size_t size) {
        if (m_units == Units::Unknown) {
            // By the byte-order mark or the '<' that opens every XML document.
            const unsigned a = size > 0 ? data[0] : 0;
            const unsigned b = size > 1 ? data[1] : 0;
            m_units = (a == 0xFF && b == 0xFE) || (a == '<' && b == 0)   ? Units::Utf16Le
                      : (a == 0xFE && b == 0xFF) || (a == 0 && b == '<') ? Units::Utf16Be
                                                                         : Units::Bytes;
        }
        for (std::size_t i = 0; i < size; ++i) {
            unsigned unit = data[i];
            if (m_units != Units::Bytes) {
                if (!m_half) {
                    m_half = true;
                    m_first = data[i];
                    continue;
                }
                m_half = false;
                unit = m_units == Units::Utf16Le ? (unit << 8U) | m_first : (m_first << 8U) | unit;
            }
            if (!step(unit)) {
                return false;
            }
        }
        return true;
    }

    // One character; false when the input is refused.
    bool step(unsigned c) {
        m_line += c == '\n' ? 1 : 0;
        switch (m_state) {
        case State::Text:
            m_state = c == '<' ? State::Open : State::Text;
            return c == '<' || textGoesOn();
        case State::Open:
            m_state = c == '!' ? State::Markup : (c == '?' || c == '/' ? State::Other : State::Tag);
            // Comments, CDATA sections and processing instructions leave the text whole.
            if (c != '!' && c != '?') {
                m_textCharacters = 0;
                m_textLine = m_line;
            }
            m_attributes = 0;
            m_run = 0;
            break;
        case State::Tag:
            if (c == '"' || c == '\'') {
                m_quote = c;
                m_state = State::Quoted;
            } else if (c == '>') {
                m_state = State::Text;
            } else if (c == '=' && ++m_attributes > kMaxAttributes) {
                m_tripped = Tripped::Attributes;
                return false;
            }
            break;
        case State::Quoted:
            m_state = c == m_quote ? State::Tag : State::Quoted;
            break;
        case State::Markup:
            // "<!--" opens a comment, "<![" a CDATA section, anything else a declaration.
            m_state = c == '-' ? State::Comment : (c == '[' ? State::Cdata : State::Other);
            break;
        case State::Comment:
        case State::Cdata: {
            const bool cdata = m_state == State::Cdata;
            // Both end at "-->" or "]]>": a '>' after two of their closing character.
            if (c == '>' && m_run >= 2) {
                m_state = State::Text;
            }
            m_run = c == (cdata ? ']' : '-') ? m_run + 1 : 0;
            return !cdata || textGoesOn();
        }
        case State::Other:
            m_state = c == '>' ? State::Text : State::Other;
            break;
        }
        return true;
    }

    enum class Units { Unknown, Bytes, Utf16Le, Utf16Be };

    OdxModel::ReadFn m_readFn;
    void* m_context;
    Units m_units = Units::Unknown;
    bool m_half = false;
    unsigned m_first = 0;
    State m_state = State::Text;
    unsigned m_quote = '"';
    long m_attributes = 0;
    int m_run = 0;
    long m_line = 1;
    std::size_t m_textCharacters = 0;
    long m_textLine = 1;
    Tripped m_tripped = Tripped::No;

    bool textGoesOn() {
        if (++m_textCharacters > kMaxTextCharacters) {
            m_tripped = Tripped::Text;
            return false;
        }
        return true;
    }
};

}  // namespace

// Reads one document as a stream: the element path says what a text or an
// attribute belongs to, so that memory grows with the DTCs kept, not the file.
class OdxParser {
public:
    OdxParser(OdxModel& model, std::string name) : m_model(model), m_name(std::move(name)) {}

    void run(OdxModel::ReadFn readFn, void* context) {
        xmlSetExternalEntityLoader(refuseExternal);
        // Encoding and input errors bypass the reader's handler: they come
        // here too rather than to standard error, until the reader is freed.
        xmlSetStructuredErrorFunc(this, onError);
        xmlSetGenericErrorFunc(nullptr, ignoreGenericError);
        const std::unique_ptr<void, GlobalsReset> resetGlobals(this);
        // No entity substitution, no DTD loading, no network; libxml2's own
        // limits on entity amplification and depth stay on (no XML_PARSE_HUGE).
        InputGuard guard(readFn, context);
        const std::unique_ptr<xmlTextReader, ReaderFree> reader(
            xmlReaderForIO(InputGuard::read, nullptr, &guard, nullptr, nullptr, XML_PARSE_NONET | XML_PARSE_NOBLANKS));
        if (!reader) {
            throw Failure(kExitFailed, "cannot read " + m_name);
        }
        xmlTextReaderSetStructuredErrorHandler(reader.get(), onError, this);
        t_reader = reader.get();
        xmlRegisterNodeDefault(keepBigLine);
        int status = 0;
        while ((status = xmlTextReaderRead(reader.get())) == 1 && m_error.empty()) {
            node(reader.get());
        }
        if (guard.tripped() == InputGuard::Tripped::Attributes) {
            throw Failure(kExitFailed, m_name + ": line " + std::to_string(guard.line()) +
                                           ": an element with more than " + std::to_string(kMaxAttributes) +
                                           " attributes (ODX elements have a few)");
        }
        if (guard.tripped() == InputGuard::Tripped::Text) {
            throw Failure(kExitFailed, textTooLong(m_name, guard.line()));
        }
        if (m_outOfMemory) {
            throw std::bad_alloc();
        }
        if (!m_error.empty() || status < 0) {
            throw Failure(kExitFailed, m_error.empty() ? m_name + ": not well-formed XML" : m_error);
        }
        if (!m_sawOdx) {
            throw Failure(kExitFailed, m_name + ": not an ODX file (no ODX element)");
        }
        warnLenient();
    }

private:
    static void onError(void* self, xmlErrorPtr error) {
        auto* parser = static_cast<OdxParser*>(self);
        if (error != nullptr && error->code == XML_NS_ERR_UNDEFINED_NAMESPACE && error->str1 != nullptr &&
            std::strcmp(error->str1, "xsi") == 0) {
            // Generators write xsi:type without declaring xsi; what it means is plain.
            parser->lenient(Leniency::UndeclaredXsi, error->line, "");
            return;
        }
        if (error != nullptr && error->code == XML_ERR_NO_MEMORY) {
            parser->m_outOfMemory = true;
        }
        if (parser->m_error.empty() && error != nullptr && error->code == XML_ERR_ENTITY_LOOP) {
            // Where libxml2 stops inside an expansion is no place in the file.
            parser->m_error = parser->m_name +
                              ": entity declarations are refused: ODX files have none, and these "
                              "expand without bound";
        } else if (parser->m_error.empty() && error != nullptr && error->level >= XML_ERR_ERROR) {
            std::string message = text(reinterpret_cast<const xmlChar*>(error->message));
            while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
                message.pop_back();
            }
            parser->m_error = parser->m_name + ": line " + std::to_string(error->line) + ", column " +
                              std::to_string(error->int2) + ": " + message;
        }
    }

    [[noreturn]] void fail(xmlTextReaderPtr reader, const std::string& what) const {
        throw Failure(kExitFailed, m_name + ": line " + std::to_string(xmlTextReaderGetParserLineNumber(reader)) +
                                       ", column " + std::to_string(xmlTextReaderGetParserColumnNumber(reader)) + ": " +
                                       what);
    }

    // The line of the element the reader is on: the parser itself has read ahead.
    static long lineOf(xmlTextReaderPtr reader) {
        const xmlNode* node = xmlTextReaderCurrentNode(reader);
        if (node == nullptr) {
            return xmlTextReaderGetParserLineNumber(reader);
        }
        // A CDATA section has no line of its own: it is its element's.
        if (node->type == XML_CDATA_SECTION_NODE && node->parent != nullptr) {
            node = node->parent;
        }
        return node->psvi != nullptr ? static_cast<long>(reinterpret_cast<std::intptr_t>(node->psvi))
                                     : xmlGetLineNo(node);
    }

    // The root element, or the one a DOCTYPE names, says whether this is ODX at all.
    void notOdxUnless(const std::string& root) const {
        if (root != "ODX") {
            throw Failure(kExitFailed, m_name + ": not an ODX file (its root element is " + root + ", not ODX)");
        }
    }

    // What a file gets wrong where the meaning is plain: read as meant, and
    // said once a document for each kind, at its first place.
    enum class Leniency { TextElements, UndeclaredXsi, Blanks };
    struct Lenient {
        long line;
        std::string what;
        long count;
    };

    void lenient(Leniency kind, long line, const std::string& what) {
        ++m_lenient.emplace(kind, Lenient{line, what, 0}).first->second.count;
    }

    void warnLenient() const {
        for (const auto& [kind, first] : m_lenient) {
            std::string message = m_name + ": line " + std::to_string(first.line) + ": ";
            switch (kind) {
            case Leniency::TextElements:
                message += "TEXT holds an element (" + first.what + "); its text is taken as the TEXT's";
                break;
            case Leniency::UndeclaredXsi:
                message += "the prefix xsi is not declared; taken as the XML Schema instance namespace";
                break;
            case Leniency::Blanks:
                message += "blanks around the number in " + first.what + " are dropped";
                break;
            }
            m_model.m_warnings.push_back(message + moreAlike(first.count));
        }
    }

    // A text is kept whole, split as it may be by comments or CDATA
    // sections, up to the length of a CSV field.
    void append(xmlTextReaderPtr reader, std::string& to, const std::string& more) const {
        if (to.size() + more.size() > kMaxTextBytes) {
            throw Failure(kExitFailed, textTooLong(m_name, lineOf(reader)));
        }
        to += more;
    }

    // An element by its short name, or its ID when it has none.
    static std::string named(const std::string& shortName, const std::string& id) {
        return shortName.empty() ? "ID " + id : shortName;
    }

    // The text just read as a decimal integer from low to high; blanks around
    // it collapse, as for any XML Schema integer.
    std::uint64_t number(xmlTextReaderPtr reader, const std::string& owner, const std::string& element,
                         std::uint64_t low, std::uint64_t high) {
        const char* const kBlanks = " \t\r\n";
        const std::size_t first = m_text.find_first_not_of(kBlanks);
        const std::size_t last = m_text.find_last_not_of(kBlanks);
        std::uint64_t value = 0;
        if (first != std::string::npos) {
            const char* end = m_text.data() + last + 1;
            const auto [stop, error] = std::from_chars(m_text.data() + first, end, value);
            if (error == std::errc() && stop == end && value >= low && value <= high) {
                if (first != 0 || last + 1 != m_text.size()) {
                    lenient(Leniency::Blanks, lineOf(reader), element);
                }
                return value;
            }
        }
        throw Failure(kExitFailed, m_name + ": line " + std::to_string(lineOf(reader)) + ": " + owner + ": " + element +
                                       " \"" + shortened(m_text) + "\" is not a whole number from " +
                                       std::to_string(low) + " to " + std::to_string(high));
    }

    // ID-REF and DOCREF of the element; a DOCTYPE is kept to be checked
    // against what DOCREF names once every document is read.
    OdxRef reference(xmlTextReaderPtr reader) {
        OdxRef ref{attribute(reader, "ID-REF"), attribute(reader, "DOCREF")};
        std::string docType = attribute(reader, "DOCTYPE");
        if (!ref.docRef.empty() && (docType == "LAYER" || docType == "CONTAINER")) {
            const auto use =
                m_model.m_docRefs.emplace(std::make_tuple(m_model.m_files.size() - 1, std::move(docType), ref.docRef),
                                          OdxModel::DocRefUse{lineOf(reader), m_path.back(), 0});
            ++use.first->second.count;
        }
        return ref;
    }

    const std::string& parent(std::size_t up = 1) const {
        static const std::string kNone;
        return m_path.size() > up ? m_path[m_path.size() - 1 - up] : kNone;
    }

    void node(xmlTextReaderPtr reader) {
        switch (xmlTextReaderNodeType(reader)) {
        case XML_READER_TYPE_DOCUMENT_TYPE:
            notOdxUnless(text(xmlTextReaderConstName(reader)));
            fail(reader, "a DOCTYPE is refused: ODX files have none, and a DTD could reach outside the file");
        case XML_READER_TYPE_ENTITY_REFERENCE:
            fail(reader, "an entity reference is refused");
        case XML_READER_TYPE_ELEMENT: {
            if (!m_textDepth) {
                m_text.clear();
            }
            m_path.push_back(text(xmlTextReaderConstLocalName(reader)));
            start(reader);
            if (xmlTextReaderIsEmptyElement(reader) != 0) {
                end(reader);
            }
            break;
        }
        case XML_READER_TYPE_END_ELEMENT:
            end(reader);
            break;
        case XML_READER_TYPE_TEXT:
        case XML_READER_TYPE_CDATA:
        case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
            append(reader, m_text, text(xmlTextReaderConstValue(reader)));
            break;
        default:
            break;
        }
    }

    void start(xmlTextReaderPtr reader) {
        const std::string& name = m_path.back();
        if (m_textDepth) {
            if (m_path.size() == *m_textDepth + 1) {
                lenient(Leniency::TextElements, lineOf(reader), name);
            }
        } else if (name == "TEXT" && parent() == "DTC" && m_dtc) {
            m_textDepth = m_path.size();
        } else if (m_path.size() == 1) {
            notOdxUnless(name);
            m_sawOdx = true;
        } else if (isLayerKind(name) && parent() == name + "S") {
            m_layer = m_model.m_layers.size();
            m_model.m_layers.push_back({name, attribute(reader, "ID"), "", m_document, {}, {}});
            m_model.m_layerIds[key(m_document, m_model.m_layers.back().id)] = *m_layer;
        } else if (name == "DTC-DOP" && parent() == "DTC-DOPS") {
            m_dop = m_model.m_dops.size();
            m_model.m_dops.push_back({attribute(reader, "ID"), "", m_document, 0, {}, {}, {}});
            m_model.m_dopIds[key(m_document, m_model.m_dops.back().id)] = *m_dop;
            if (m_layer) {
                m_model.m_layers[*m_layer].dops.push_back(*m_dop);
            }
        } else if (name == "DTC" && parent() == "DTCS" && m_dop) {
            if (m_model.m_dtcs.size() == kMaxDtcs) {
                throw Failure(kExitFailed, m_name + ": line " + std::to_string(lineOf(reader)) + ": DTC number " +
                                               std::to_string(kMaxDtcs + 1) + ": an import reads at most " +
                                               std::to_string(kMaxDtcs) + " DTCs");
            }
            m_dtc = m_model.m_dtcs.size();
            m_model.m_dtcs.push_back({attribute(reader, "ID"),
                                      "",
                                      std::nullopt,
                                      "",
                                      "",
                                      std::nullopt,
                                      {},
                                      m_model.m_files.size() - 1,
                                      lineOf(reader)});
            m_model.m_dtcIds[key(m_document, m_model.m_dtcs.back().id)] = *m_dtc;
            m_model.m_dops[*m_dop].dtcs.push_back(*m_dtc);
        } else if (name == "DTC-REF" && parent() == "DTCS" && m_dop) {
            m_model.m_dops[*m_dop].dtcRefs.push_back(reference(reader));
        } else if (name == "LINKED-DTC-DOP" && parent() == "LINKED-DTC-DOPS" && m_dop) {
            m_model.m_dops[*m_dop].linkedDops.emplace_back();
        } else if (name == "DTC-DOP-REF" && parent() == "LINKED-DTC-DOP" && m_dop &&
                   !m_model.m_dops[*m_dop].linkedDops.empty()) {
            m_model.m_dops[*m_dop].linkedDops.back().ref = reference(reader);
        } else if (name == "NOT-INHERITED-DTC-SNREF" && parent(2) == "LINKED-DTC-DOP" && m_dop &&
                   !m_model.m_dops[*m_dop].linkedDops.empty()) {
            m_model.m_dops[*m_dop].linkedDops.back().notInheritedDtcs.insert(attribute(reader, "SHORT-NAME"));
        } else if (name == "PARENT-REF" && m_layer) {
            m_model.m_layers[*m_layer].parents.push_back({reference(reader), {}});
        } else if (name == "DOP-BASE-SNREF" && parent() == "NOT-INHERITED-DOP" && m_layer &&
                   !m_model.m_layers[*m_layer].parents.empty()) {
            m_model.m_layers[*m_layer].parents.back().notInheritedDops.insert(attribute(reader, "SHORT-NAME"));
        } else if (name == "SDG" && m_dtc) {
            OdxSdg sdg;
            sdg.semantic = attribute(reader, "SI");
            m_model.m_dtcs[*m_dtc].sdgs.push_back(std::move(sdg));
        } else if (name == "SDG-CAPTION") {
            m_captionId = attribute(reader, "ID");
        } else if (name == "SDG-CAPTION-REF" && parent() == "SDG" && m_dtc && !m_model.m_dtcs[*m_dtc].sdgs.empty()) {
            OdxSdg& sdg = m_model.m_dtcs[*m_dtc].sdgs.back();
            sdg.captionRef = reference(reader);
            sdg.document = m_document;
        }
    }

    void end(xmlTextReaderPtr reader) {
        const std::string name = m_path.back();
        m_path.pop_back();
        if (m_textDepth) {
            if (m_path.size() >= *m_textDepth) {
                return;  // inside TEXT: its text goes on
            }
            m_textDepth.reset();
        }
        const std::string& up = m_path.empty() ? name : m_path.back();
        OdxDtc* dtc = m_dtc ? &m_model.m_dtcs[*m_dtc] : nullptr;
        if (name == "SHORT-NAME") {
            if (up == "DIAG-LAYER-CONTAINER") {
                m_document = m_text;
                // A DOCREF names a document by its short name: two of one name would make it ambiguous.
                const std::size_t file = m_model.m_files.size() - 1;
                const auto [known, isNew] = m_model.m_documents.emplace(m_document, file);
                if (!isNew) {
                    throw Failure(kExitFailed, m_name + ": line " + std::to_string(lineOf(reader)) +
                                                   ": the document (DIAG-LAYER-CONTAINER) " + m_document +
                                                   " is read twice: " + m_model.m_files[known->second] + " has it too");
                }
            } else if (isLayerKind(up) && m_layer) {
                m_model.m_layers[*m_layer].shortName = m_text;
                m_model.m_layers[*m_layer].document = m_document;
                m_model.m_documentOfLayer[m_text] = m_document;
            } else if (up == "DTC-DOP" && m_dop) {
                m_model.m_dops[*m_dop].shortName = m_text;
            } else if (up == "DTC" && dtc != nullptr) {
                dtc->shortName = m_text;
            } else if (up == "SDG-CAPTION") {
                // Any SDG's caption, for the SDG-CAPTION-REFs of others.
                if (!m_captionId.empty()) {
                    m_model.m_captions[key(m_document, m_captionId)] = m_text;
                }
                if (dtc != nullptr && !dtc->sdgs.empty() && parent() == "SDG") {
                    dtc->sdgs.back().caption = m_text;
                }
            }
        } else if (name == "BIT-LENGTH" && up == "DIAG-CODED-TYPE" && m_dop && !m_dtc) {
            const OdxDtcDop& dop = m_model.m_dops[*m_dop];
            m_model.m_dops[*m_dop].bitLength = static_cast<unsigned>(
                number(reader, "DTC-DOP " + named(dop.shortName, dop.id), name, 1, kMaxBitLength));
        } else if (dtc != nullptr && up == "DTC") {
            const std::string owner = "DTC " + named(dtc->shortName, dtc->id);
            if (name == "TROUBLE-CODE") {
                dtc->troubleCode =
                    static_cast<std::uint32_t>(number(reader, owner, name, 0, (std::uint64_t{1} << kMaxBitLength) - 1));
            } else if (name == "DISPLAY-TROUBLE-CODE") {
                dtc->display = m_text;
            } else if (name == "TEXT") {
                dtc->text = m_text;
            } else if (name == "LEVEL") {
                dtc->level = static_cast<unsigned>(number(reader, owner, name, 0, kMaxLevel));
            }
        } else if (name == "DTC" && up == "DTCS") {
            m_dtc.reset();
        } else if (name == "SD" && dtc != nullptr && !dtc->sdgs.empty()) {
            std::string& sdText = dtc->sdgs.back().text;
            append(reader, sdText, (sdText.empty() ? "" : "\n") + m_text);
        } else if (name == "DTC-DOP" && up == "DTC-DOPS") {
            m_dop.reset();
        } else if (isLayerKind(name) && up == name + "S") {
            m_layer.reset();
        }
        m_text.clear();
    }

    OdxModel& m_model;
    std::string m_name;
    std::string m_error;
    bool m_sawOdx = false;
    bool m_outOfMemory = false;
    // Set while in a DTC's TEXT: the depth of m_path there.
    std::optional<std::size_t> m_textDepth;
    std::map<Leniency, Lenient> m_lenient;
    std::vector<std::string> m_path;
    std::string m_text;
    std::string m_document;
    // The ID of the SDG-CAPTION being read.
    std::string m_captionId;
    std::optional<std::size_t> m_layer;
    std::optional<std::size_t> m_dop;
    std::optional<std::size_t> m_dtc;
};

void OdxModel::addInput(const std::string& path, bool archive) { m_inputs.push_back({path, archive}); }

void OdxModel::read(const std::string& name, ReadFn readFn, void* context) {
    m_files.push_back(name);
    OdxParser(*this, name).run(readFn, context);
}

std::string shownRef(const OdxRef& ref) { return ref.docRef.empty() ? ref.id : ref.id + " in " + ref.docRef; }

std::vector<const OdxLayer*> OdxModel::layersNamed(const std::string& shortName) const {
    std::vector<const OdxLayer*> named;
    for (const OdxLayer& candidate : m_layers) {
        if (candidate.shortName == shortName) {
            named.push_back(&candidate);
        }
    }
    return named;
}

std::string OdxModel::layerNames() const {
    std::string names;
    for (const OdxLayer& candidate : m_layers) {
        names += names.empty() ? "" : ", ";
        names += candidate.shortName;
    }
    return names.empty() ? "(none)" : names;
}

namespace {

// The document ref looks in: the one its DOCREF names (a layer's short name
// meaning its container), else the referring one.
std::string documentOf(const std::map<std::string, std::string>& documentOfLayer, const OdxRef& ref,
                       const std::string& from) {
    if (ref.docRef.empty()) {
        return from;
    }
    const auto layer = documentOfLayer.find(ref.docRef);
    return layer != documentOfLayer.end() ? layer->second : ref.docRef;
}

// The item of what ref names.
template <class T>
const T* resolve(const std::map<std::string, std::size_t>& ids, const std::vector<T>& items,
                 const std::map<std::string, std::string>& documentOfLayer, const OdxRef& ref,
                 const std::string& from) {
    const auto found = ids.find(key(documentOf(documentOfLayer, ref, from), ref.id));
    return found == ids.end() ? nullptr : &items[found->second];
}

}  // namespace

const std::string* OdxModel::captionOf(const OdxSdg& sdg) const {
    if (!sdg.caption.empty() || sdg.captionRef.id.empty()) {
        return &sdg.caption;
    }
    const auto found =
        m_captions.find(key(documentOf(m_documentOfLayer, sdg.captionRef, sdg.document), sdg.captionRef.id));
    return found == m_captions.end() ? nullptr : &found->second;
}

std::vector<std::string> OdxModel::warnings() const {
    std::vector<std::string> all = m_warnings;
    // A DOCREF is read as a layer's short name, else a container's: one of
    // the other kind than its DOCTYPE says still means what it names.
    for (const auto& [where, use] : m_docRefs) {
        const auto& [file, docType, docRef] = where;
        const bool isLayer = m_documentOfLayer.count(docRef) != 0;
        const bool isContainer = m_documents.count(docRef) != 0;
        const bool layerMeant = docType == "LAYER";
        if ((layerMeant ? isLayer : isContainer) || !(isLayer || isContainer)) {
            continue;
        }
        std::string message = m_files[file];
        message.append(": line ").append(std::to_string(use.line)).append(": ").append(use.element);
        message.append(" DOCTYPE=\"").append(docType).append("\" names ").append(docRef);
        message.append(isLayer ? ", which is a layer; taken as that layer's container"
                               : ", which is a container; taken as that container");
        all.push_back(message.append(moreAlike(use.count)));
    }
    return all;
}

const OdxDtcDop* OdxModel::findDop(const OdxRef& ref, const std::string& from) const {
    return resolve(m_dopIds, m_dops, m_documentOfLayer, ref, from);
}
const OdxLayer* OdxModel::findLayer(const OdxRef& ref, const std::string& from) const {
    return resolve(m_layerIds, m_layers, m_documentOfLayer, ref, from);
}
const OdxDtc* OdxModel::findDtc(const OdxRef& ref, const std::string& from) const {
    return resolve(m_dtcIds, m_dtcs, m_documentOfLayer, ref, from);
}

std::string OdxModel::unresolved(const std::string& place, const char* element, const OdxRef& ref,
                                 const char* target) const {
    const std::string message = place + ": " + element + " " + shownRef(ref);
    if (ref.docRef.empty() || m_documents.count(ref.docRef) != 0 || m_documentOfLayer.count(ref.docRef) != 0) {
        return message + " names no " + target;
    }
    // The document is not in the set: say where it was looked for.
    if (m_inputs.size() == 1 && m_inputs.front().archive) {
        return message + ": the archive " + m_inputs.front().path + " lacks the document " + ref.docRef;
    }
    std::string files;
    for (const Input& input : m_inputs) {
        files += files.empty() ? "" : ", ";
        files += input.path;
    }
    return message + ": the document " + ref.docRef + " is in none of the files read (" + files +
           "); give the file that holds it too";
}

std::string OdxModel::missingMessage(const MissingParent& missing) const {
    return unresolved("layer " + missing.layer->shortName, "PARENT-REF", missing.parent->ref, "layer");
}

std::vector<const OdxParent*> OdxModel::missingParentsOf(const OdxLayer& layer) const {
    std::vector<const OdxParent*> missing;
    for (const OdxParent& parent : layer.parents) {
        if (findLayer(parent.ref, layer.document) == nullptr) {
            missing.push_back(&parent);
        }
    }
    return missing;
}

std::vector<MissingParent> OdxModel::missingParents(const std::vector<const OdxLayer*>& layers) const {
    // Each layer once, however many paths lead to it, on a stack of our own.
    std::vector<const OdxLayer*> stack = layers;
    std::set<const OdxLayer*> seen(layers.begin(), layers.end());
    std::vector<MissingParent> missing;
    while (!stack.empty()) {
        const OdxLayer* layer = stack.back();
        stack.pop_back();
        for (const OdxParent& parentRef : layer->parents) {
            const OdxLayer* parent = findLayer(parentRef.ref, layer->document);
            if (parent == nullptr) {
                missing.push_back({layer, &parentRef});
            } else if (seen.insert(parent).second) {
                stack.push_back(parent);
            }
        }
    }
    return missing;
}

const OdxLayer* OdxModel::incompleteParentOf(const OdxLayer& layer) const {
    for (const OdxParent& parentRef : layer.parents) {
        const OdxLayer* parent = findLayer(parentRef.ref, layer.document);
        if (parent != nullptr && inheritedOf(*parent).incomplete) {
            return parent;
        }
    }
    return nullptr;
}

const OdxModel::Inherited& OdxModel::inheritedOf(const OdxLayer& root) const {
    m_inherited.resize(m_layers.size());
    const auto indexOf = [this](const OdxLayer& layer) { return static_cast<std::size_t>(&layer - m_layers.data()); };
    // A layer is met twice on the stack: first its parents are put above
    // it, then, with theirs known, its own are worked out. open holds the
    // layers between the two, the path from root: a parent among them is a
    // cycle. A parent that is missing gives nothing, and marks the layer.
    std::vector<std::size_t> stack = {indexOf(root)};
    std::set<std::size_t> open;
    while (!stack.empty()) {
        const std::size_t at = stack.back();
        if (m_inherited[at]) {
            stack.pop_back();
            continue;
        }
        const OdxLayer& layer = m_layers[at];
        if (open.insert(at).second) {
            for (const OdxParent& parentRef : layer.parents) {
                const OdxLayer* parent = findLayer(parentRef.ref, layer.document);
                if (parent == nullptr) {
                    continue;
                }
                if (open.count(indexOf(*parent)) != 0) {
                    throw Failure(kExitFailed,
                                  "layer " + parent->shortName + " inherits from itself through PARENT-REFS");
                }
                stack.push_back(indexOf(*parent));
            }
            continue;
        }
        Inherited inherited;
        for (const std::size_t own : layer.dops) {
            inherited.dops[m_dops[own].shortName] = &m_dops[own];
        }
        for (const OdxParent& parentRef : layer.parents) {
            const OdxLayer* parent = findLayer(parentRef.ref, layer.document);
            if (parent == nullptr) {
                inherited.incomplete = true;
                continue;
            }
            const Inherited& fromParent = *m_inherited[indexOf(*parent)];
            m_dopsInherited += fromParent.dops.size();
            if (m_dopsInherited > kMaxDtcs) {
                throw Failure(kExitFailed, "layer " + layer.shortName + ": the layers inherit more than " +
                                               std::to_string(kMaxDtcs) +
                                               " DTC-DOPs, each counted again for each heir, as many as the DTCs "
                                               "an import reads");
            }
            inherited.incomplete = inherited.incomplete || fromParent.incomplete;
            for (const auto& [shortName, dop] : fromParent.dops) {
                // The layer's own DTC-DOP of the same short name wins over the parent's.
                if (parentRef.notInheritedDops.count(shortName) == 0) {
                    inherited.dops.emplace(shortName, dop);
                }
            }
        }
        m_inherited[at] = std::move(inherited);
        open.erase(at);
        stack.pop_back();
    }
    return *m_inherited[indexOf(root)];
}

std::size_t OdxModel::dtcCountOf(const OdxLayer& layer) const {
    std::vector<const OdxDtcDop*> dops;
    for (const auto& entry : dopsOf(layer)) {
        dops.push_back(entry.second);
    }
    const auto known = m_dtcCounts.find(dops);
    if (known != m_dtcCounts.end()) {
        return known->second;
    }
    const std::size_t count = dtcsOf(layer).size();
    m_dtcsCounted += count;
    if (m_dtcsCounted > kMaxDtcsCounted) {
        throw Failure(kExitFailed, "layer " + layer.shortName + ": counting the layers' DTCs, inherited ones again " +
                                       "for each heir of other DTC-DOPs, passes " + std::to_string(kMaxDtcsCounted));
    }
    m_dtcCounts.emplace(std::move(dops), count);
    return count;
}

std::vector<LayerDtc> OdxModel::dtcsOf(const OdxLayer& layer) const {
    const DopsByName& byName = dopsOf(layer);
    // Linked DTC-DOPs bring their DTCs too, less those each link names,
    // through the DTC-DOPs it links in turn. A DTC-DOP is walked once for
    // each set of DTCs the links on the way to it leave out (once, where no
    // link leaves any out); each set is kept once.
    std::set<std::set<std::string>> leftOuts;
    const std::set<std::string>* none = &*leftOuts.emplace().first;
    using Visit = std::pair<const OdxDtcDop*, const std::set<std::string>*>;
    std::vector<Visit> pending;
    pending.reserve(byName.size());
    for (const auto& entry : byName) {
        pending.emplace_back(entry.second, none);
    }
    std::set<Visit> done;
    std::set<const OdxDtcDop*> walked;
    const auto place = [&layer](const OdxDtcDop* dop) {
        return "layer " + layer.shortName + ": DTC-DOP " + dop->shortName;
    };
    // What walking a DTC-DOP again along another path, and carrying the
    // names links leave out, cost: nothing for a DTC-DOP walked once.
    std::size_t again = 0;
    const auto spend = [&again, &layer](std::size_t steps) {
        again += steps;
        if (again > kMaxDtcs) {
            throw Failure(kExitFailed, "layer " + layer.shortName +
                                           ": its LINKED-DTC-DOPS leave out different DTCs along so many paths that "
                                           "walking them takes more than " +
                                           std::to_string(kMaxDtcs) + " steps, as many as the DTCs an import reads");
        }
    };
    std::vector<LayerDtc> out;
    // By index into m_dtcs: odx list takes each layer's, so this is its inner loop.
    std::vector<bool> doneDtcs(m_dtcs.size());
    const auto take = [&](const OdxDtc* dtc, unsigned bits, const std::set<std::string>& leftOut) {
        const auto at = static_cast<std::size_t>(dtc - m_dtcs.data());
        if (!doneDtcs[at] && (leftOut.empty() || leftOut.count(dtc->shortName) == 0)) {
            doneDtcs[at] = true;
            out.push_back({dtc, bits});
        }
    };
    while (!pending.empty()) {
        const auto [dop, leftOut] = pending.back();
        pending.pop_back();
        if (!done.insert({dop, leftOut}).second) {
            continue;
        }
        if (!walked.insert(dop).second) {
            spend(1 + dop->dtcs.size() + dop->dtcRefs.size() + dop->linkedDops.size());
        }
        for (const std::size_t dtc : dop->dtcs) {
            take(&m_dtcs[dtc], dop->bitLength, *leftOut);
        }
        for (const OdxRef& ref : dop->dtcRefs) {
            const OdxDtc* dtc = findDtc(ref, dop->document);
            if (dtc == nullptr) {
                throw Failure(kExitFailed, unresolved(place(dop), "DTC-REF", ref, "DTC"));
            }
            take(dtc, dop->bitLength, *leftOut);
        }
        for (const OdxLink& link : dop->linkedDops) {
            const OdxDtcDop* linked = findDop(link.ref, dop->document);
            if (linked == nullptr) {
                throw Failure(kExitFailed, unresolved(place(dop), "DTC-DOP-REF", link.ref, "DTC-DOP"));
            }
            const std::set<std::string>* next = leftOut;
            if (!link.notInheritedDtcs.empty()) {
                std::set<std::string> more = *leftOut;
                more.insert(link.notInheritedDtcs.begin(), link.notInheritedDtcs.end());
                spend(more.size());
                next = &*leftOuts.insert(std::move(more)).first;
            }
            pending.emplace_back(linked, next);
        }
    }
    // File order, whatever order the DOPs were met in.
    const auto fileOrder = [](const LayerDtc& a, const LayerDtc& b) { return a.dtc < b.dtc; };
    if (!std::is_sorted(out.begin(), out.end(), fileOrder)) {
        std::sort(out.begin(), out.end(), fileOrder);
    }
    return out;
}

}  // namespace qeltcli
