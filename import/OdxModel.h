#ifndef QELTCLI_ODXMODEL_H
#define QELTCLI_ODXMODEL_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace qeltcli {

// A reference as ODX writes it: an ODXLINK ID, and the document (container
// or layer short name) that holds it when that is another one.
struct OdxRef {
    std::string id;
    std::string docRef;
};
// How messages show a reference: its ID, and its DOCREF when it has one.
std::string shownRef(const OdxRef& ref);

struct OdxSdg {
    // The caption's short name, when the SDG holds its SDG-CAPTION.
    std::string caption;
    // Else SDG-CAPTION-REF, looked up from the document holding the SDG.
    OdxRef captionRef;
    std::string document;
    std::string semantic;
    // The SD texts, one a line.
    std::string text;
};

struct OdxDtc {
    std::string id;
    std::string shortName;
    // TROUBLE-CODE, a decimal number of at most kMaxBitLength bits.
    std::optional<std::uint32_t> troubleCode;
    std::string display;
    std::string text;
    std::optional<unsigned> level;
    std::vector<OdxSdg> sdgs;
    // Where it is: the document (OdxModel::fileName) and the line of its DTC element.
    std::size_t file = 0;
    long line = 0;
};

// DTCs are coded in at most 32 bits (UDS sends 24, OBD 16): anything wider
// is a damaged file, not a code an ECU could send.
constexpr unsigned kMaxBitLength = 32;
// LEVEL is a byte.
constexpr unsigned kMaxLevel = 255;
// The DTCs one import reads, and the rows it makes of them. A real catalogue
// has some tens of thousands; this many import in about 2.5 s and 180 MB, so
// a file made to exhaust time or memory stops there (a million took 10 s and 700 MB).
constexpr std::size_t kMaxDtcs = 250000;
// What odx list counts of the layers' DTCs, each layer's own and inherited
// (layers of the same DTC-DOPs once). Counting takes about 10 ns a DTC, so
// this many take a tenth of a second; a real PDX, hundreds of variants of
// some thousands of DTCs each, most sharing their base's DTC-DOPs, counts
// a few million at most.
constexpr std::size_t kMaxDtcsCounted = 10000000;

// A LINKED-DTC-DOP: the DTC-DOP it brings in, less the DTCs it names by short name.
struct OdxLink {
    OdxRef ref;
    std::set<std::string> notInheritedDtcs;
};

struct OdxDtcDop {
    std::string id;
    std::string shortName;
    std::string document;
    // BIT-LENGTH of its coded type; 0 when absent.
    unsigned bitLength = 0;
    std::vector<std::size_t> dtcs;
    std::vector<OdxRef> dtcRefs;
    std::vector<OdxLink> linkedDops;
};

struct OdxParent {
    OdxRef ref;
    // Short names of the DTC-DOPs the child does not take over.
    std::set<std::string> notInheritedDops;
};

struct OdxLayer {
    std::string kind;  // BASE-VARIANT, ECU-VARIANT, ...
    std::string id;
    std::string shortName;
    std::string document;
    std::vector<std::size_t> dops;
    std::vector<OdxParent> parents;
};

// One DTC of a layer, with the DTC-DOP it came through (its coded width).
struct LayerDtc {
    const OdxDtc* dtc;
    unsigned bitLength;
};

// A PARENT-REF that names no layer of the set, and the layer that has it.
struct MissingParent {
    const OdxLayer* layer;
    const OdxParent* parent;
};

// Everything read from a set of ODX files and PDX archives, read as one:
// references resolve across all their documents.
class OdxModel {
public:
    // A file given, before its documents are read: messages about a missing
    // document list them, and say that an archive lacks it.
    void addInput(const std::string& path, bool archive);
    // Reads one ODX document. name is how errors name it; read fills buf
    // with up to size bytes and returns how many, 0 at the end, -1 on error.
    using ReadFn = int (*)(void* context, char* buf, int size);
    void read(const std::string& name, ReadFn readFn, void* context);

    const std::vector<OdxLayer>& layers() const { return m_layers; }
    // The layers of that short name: more than one when containers share it.
    std::vector<const OdxLayer*> layersNamed(const std::string& shortName) const;
    // The DTCs a layer has, its own and inherited, each once, in file order;
    // a missing parent (see missingParents) adds none.
    std::vector<LayerDtc> dtcsOf(const OdxLayer& layer) const;
    // How many: counted once for each set of DTC-DOPs, which the layers of
    // a chain that add none share.
    std::size_t dtcCountOf(const OdxLayer& layer) const;
    // The PARENT-REFs along the inheritance of these layers, theirs and their
    // ancestors', that name no layer of the set, each once.
    std::vector<MissingParent> missingParents(const std::vector<const OdxLayer*>& layers) const;
    // The layer's own PARENT-REFs that name no layer.
    std::vector<const OdxParent*> missingParentsOf(const OdxLayer& layer) const;
    // The first parent of the layer that lacks a parent of its own, or
    // further up; nullptr when the layer has all it inherits through them.
    const OdxLayer* incompleteParentOf(const OdxLayer& layer) const;
    // What is wrong with a missing parent: the document it names is not in
    // the set (which files were read, what to do), or it has no such layer.
    std::string missingMessage(const MissingParent& missing) const;
    // The name a document was read under, as read's name gave it.
    const std::string& fileName(const OdxDtc& dtc) const { return m_files.at(dtc.file); }
    // The short name of an SDG's caption, given in it or by SDG-CAPTION-REF
    // (empty when it has none); null when the reference names no caption.
    const std::string* captionOf(const OdxSdg& sdg) const;
    // What the documents get wrong that was read as meant, one a line, each naming the file and line.
    // A DOCREF's kind is judged against every document read: ask once the whole set is in.
    std::vector<std::string> warnings() const;
    // A line listing the layers' short names, for error messages.
    std::string layerNames() const;

private:
    friend class OdxParser;
    const OdxDtcDop* findDop(const OdxRef& ref, const std::string& from) const;
    const OdxLayer* findLayer(const OdxRef& ref, const std::string& from) const;
    const OdxDtc* findDtc(const OdxRef& ref, const std::string& from) const;
    // What a reference from that place that found nothing says: "PLACE: KIND-REF ID in DOC" and why.
    std::string unresolved(const std::string& place, const char* element, const OdxRef& ref, const char* target) const;
    using DopsByName = std::map<std::string, const OdxDtcDop*>;
    struct Inherited {
        DopsByName dops;
        // Some PARENT-REF on the way up names no layer.
        bool incomplete = false;
    };
    // The DTC-DOPs a layer has by short name, its own over its parents'.
    // Each layer is worked out once, parents first, on a stack of our own:
    // a chain of layers as long as the file allows costs no call depth, and
    // a parent met along several paths or by several layers nothing more.
    const Inherited& inheritedOf(const OdxLayer& layer) const;
    const DopsByName& dopsOf(const OdxLayer& layer) const { return inheritedOf(layer).dops; }

    std::vector<OdxLayer> m_layers;
    std::vector<OdxDtcDop> m_dops;
    std::vector<OdxDtc> m_dtcs;
    std::vector<std::string> m_files;
    struct Input {
        std::string path;
        bool archive;
    };
    std::vector<Input> m_inputs;
    std::vector<std::string> m_warnings;
    // "document/id" and the index into each list.
    std::map<std::string, std::size_t> m_dopIds;
    std::map<std::string, std::size_t> m_dtcIds;
    std::map<std::string, std::size_t> m_layerIds;
    // "document/id" of each SDG-CAPTION and its short name.
    std::map<std::string, std::string> m_captions;
    // A DOCREF whose DOCTYPE says what it names: by file, DOCTYPE and DOCREF,
    // where it was first met and how often.
    struct DocRefUse {
        long line;
        std::string element;
        long count;
    };
    std::map<std::tuple<std::size_t, std::string, std::string>, DocRefUse> m_docRefs;
    // A layer's short name names its container too, as a DOCREF may.
    std::map<std::string, std::string> m_documentOfLayer;
    // Each container's short name, and the file (index into m_files) that holds it.
    std::map<std::string, std::size_t> m_documents;
    // inheritedOf's results by layer index, as they are worked out, and the DTC-DOPs they inherited.
    mutable std::vector<std::optional<Inherited>> m_inherited;
    mutable std::size_t m_dopsInherited = 0;
    // dtcCountOf's results by set of DTC-DOPs, and the DTCs they counted.
    mutable std::map<std::vector<const OdxDtcDop*>, std::size_t> m_dtcCounts;
    mutable std::size_t m_dtcsCounted = 0;
};

}  // namespace qeltcli

#endif
