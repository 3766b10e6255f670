// ODX files and PDX archives of our own, imported and looked up whole.
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/resource.h>
#include <zip.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Fixture.h"
#include "ToolRun.h"

using qelttest::runTool;
using qelttest::TempDir;
using qelttest::ToolRun;

namespace {

// A file of tests/odx/ by its path.
std::string samplePath(const std::string& name) { return QELT_ODX_SAMPLES + name; }

std::string imported(const TempDir& dir, const std::string& sample, std::vector<std::string> options) {
    std::string db = dir.file("faults.db");
    EXPECT_EQ(runTool({"init", db}).status, 0);
    std::vector<std::string> args = {"import", db, samplePath(sample)};
    args.insert(args.end(), options.begin(), options.end());
    const ToolRun run = runTool(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return db;
}

std::string lookup(const std::string& db, std::vector<std::string> args) {
    args.insert(args.begin(), {"lookup", "--db", db});
    const ToolRun run = runTool(args);
    EXPECT_EQ(run.status, 0) << run.err;
    return run.out;
}

// Inheritance through two levels, exclusion, DTC-REF, both widths, no display code, non-ASCII text, SDGs, LEVEL.
TEST(Odx, ImportsEachLayerWithWhatItInherits) {
    TempDir dir;
    const std::string db = imported(dir, "engine.odx-d",
                                    {"--ecu", "EngineBase=1", "--ecu", "Engine2=2", "--help-sdg", "Help",
                                     "--position-sdg", "where", "--level-as", "type"});
    EXPECT_EQ(lookup(db, {"--ecu", "1", "--raw", "0A7D01", "FFFFFF", "0171", "C10087", "030000"}),
              "CODE    FOUND  LABEL                           STATUS  TYPE  HELP\n"
              "0A7D01  yes    Batterie dégradée               0       1     Check the pack\\nThen the fuse\n"
              "FFFFFF  yes    电池故障                        0       0\n"
              "0171    yes    System too lean                 0       0\n"
              "C10087  yes    Lost communication with engine  0       2\n"
              "030000  no\n");
    // The variant drops LegacyDtcs (0171) and adds its own P0300.
    EXPECT_EQ(
        lookup(db, {"--ecu", "2", "--classes", "P0A7D-01", "P0300-00", "U0100-87", "P0171"}),
        "CODE      FOUND  LABEL                           STATUS  TYPE  ADDRESS    HELP\n"
        "P0A7D-01  yes    Batterie dégradée               0       1     Rear seat  Check the pack\\nThen the fuse\n"
        "P0300-00  yes    Random misfire                  0       0\n"
        "U0100-87  yes    Lost communication with engine  0       2\n"
        "P0171     no\n");
}

TEST(Odx, DecimalRawCodesAndLevelAsStatus) {
    TempDir dir;
    const std::string db =
        imported(dir, "engine.odx-d", {"--ecu", "EngineBase=1", "--raw-format", "decimal", "--level-as", "status"});
    EXPECT_EQ(lookup(db, {"--ecu", "1", "--raw", "687361", "369"}),
              "CODE    FOUND  LABEL              STATUS  TYPE  HELP\n"
              "687361  yes    Batterie dégradée  1       0\n"
              "369     yes    System too lean    0       0\n");
}

// A PDX whose layer links a DTC-DOP of another file, declared ISO-8859-1.
TEST(Odx, PdxResolvesReferencesAcrossItsFiles) {
    TempDir dir;
    const std::string db = imported(dir, "body.pdx", {"--ecu", "BodyBase=5"});
    EXPECT_EQ(lookup(db, {"--ecu", "5", "--uds-response", "59 02 FF 92 34 F0 09 C1 00 87 01"}),
              "CODE    DISPLAY   FOUND  LABEL                          DTC-STATUS  STATUS-BITS\n"
              "9234F0  B1234-F0  yes    Türsensor offen                09          testFailed,confirmedDTC\n"
              "C10087  U0100-87  yes    Communication perdue (moteur)  01          testFailed\n");
}

TEST(Odx, ListsLayersWithTheirDtcCounts) {
    const ToolRun other = runTool({"odx", "list", samplePath("catalog.xml")});
    EXPECT_EQ(other.status, 1);
    EXPECT_EQ(other.err,
              "qelt: " + samplePath("catalog.xml") + ": not an ODX file (its root element is catalog, not ODX)\n");

    const ToolRun run = runTool({"odx", "list", samplePath("engine.odx-d")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "LAYER       KIND             DTCS\n"
              "Common      ECU-SHARED-DATA  1\n"
              "EngineBase  BASE-VARIANT     4\n"
              "Engine2     ECU-VARIANT      4\n");
}

TEST(Odx, EcuMapFileSaysWhichLayerIsWhichEcu) {
    struct Case {
        std::string map;
        int status;
        std::string err;
    };
    const std::string engine = samplePath("engine.odx-d");
    const Case cases[] = {
        {"layer,ecu\nEngineBase,1\nEngine2,2\n", 0, ""},
        {"layer,ecu\nEngineBase,1\nNope,3\n", 2,
         engine + " has no layer Nope; the layers are Common, EngineBase, Engine2"},
        {"layer,id\nEngineBase,1\n", 1, "MAP: the first row must be layer,ecu"},
        {"layer,ecu\nEngineBase\n", 1, "MAP: line 2: a row is a layer and an ECU id"},
        {"layer,ecu\nEngineBase,1\nEngineBase,2\n", 2, "MAP: line 3: layer EngineBase is mapped twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        TempDir dir;
        const std::string map = dir.file("ecus.csv");
        std::ofstream(map) << c.map;
        const std::string db = dir.file("faults.db");
        ASSERT_EQ(runTool({"init", db}).status, 0);
        const ToolRun run = runTool({"import", db, engine, "--ecu-map", map});
        EXPECT_EQ(run.status, c.status);
        std::string err = c.err;
        if (err.compare(0, 3, "MAP") == 0) {
            err.replace(0, 3, map);
        }
        EXPECT_EQ(run.err, err.empty() ? "" : "qelt: " + err + "\n");
        const std::string found = lookup(db, {"--ecu", "2", "--raw", "030000"});
        EXPECT_EQ(found.find(" yes ") != std::string::npos, c.status == 0) << found;
    }
}

// Each layer reaches the one below along two paths: 2^40 walks if a parent
// were worked out once per path.
TEST(Odx, AParentReachedAlongManyPathsIsReadOnce) {
    TempDir dir;
    const std::string file = dir.file("diamond.odx-d");
    {
        std::ofstream out(file);
        out << "<ODX><DIAG-LAYER-CONTAINER ID=\"C\"><SHORT-NAME>C</SHORT-NAME><BASE-VARIANTS>"
               "<BASE-VARIANT ID=\"L0\"><SHORT-NAME>L0</SHORT-NAME><DTC-DOPS>"
               "<DTC-DOP ID=\"D\"><SHORT-NAME>D</SHORT-NAME><DTCS><DTC ID=\"T\"><SHORT-NAME>T</SHORT-NAME>"
               "<TROUBLE-CODE>1</TROUBLE-CODE></DTC></DTCS></DTC-DOP></DTC-DOPS>"
               "</BASE-VARIANT>";
        for (int level = 1; level <= 40; ++level) {
            const std::string below = "L" + std::to_string(level - 1);
            out << "<BASE-VARIANT ID=\"L" << level << "\"><SHORT-NAME>L" << level
                << "</SHORT-NAME><PARENT-REFS><PARENT-REF ID-REF=\"" << below << "\"/><PARENT-REF ID-REF=\"" << below
                << "\"/></PARENT-REFS></BASE-VARIANT>";
        }
        out << "</BASE-VARIANTS></DIAG-LAYER-CONTAINER></ODX>\n";
    }
    const ToolRun run = runTool({"odx", "list", file});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("\nL40    BASE-VARIANT  1\n"), std::string::npos) << run.out;
}

// Layer i names layer parentOf(i) as its parent; layer 0 holds the one DTC.
std::string chainOfLayers(int layers, int (*parentOf)(int)) {
    std::string text = "<ODX><DIAG-LAYER-CONTAINER ID=\"C\"><SHORT-NAME>C</SHORT-NAME><BASE-VARIANTS>\n";
    for (int i = 0; i < layers; ++i) {
        const std::string name = "L" + std::to_string(i);
        text += "<BASE-VARIANT ID=\"" + name + "\"><SHORT-NAME>" + name + "</SHORT-NAME>";
        if (i == 0) {
            text +=
                "<DTC-DOPS><DTC-DOP ID=\"D\"><SHORT-NAME>D</SHORT-NAME><DTCS><DTC ID=\"T\"><SHORT-NAME>T</SHORT-NAME>"
                "<TROUBLE-CODE>1</TROUBLE-CODE><TEXT>root</TEXT></DTC></DTCS></DTC-DOP></DTC-DOPS>";
        }
        const int parent = parentOf(i);
        if (parent >= 0) {
            text += "<PARENT-REFS><PARENT-REF ID-REF=\"L" + std::to_string(parent) + "\"/></PARENT-REFS>";
        }
        text += "</BASE-VARIANT>\n";
    }
    return text + "</BASE-VARIANTS></DIAG-LAYER-CONTAINER></ODX>\n";
}

// Each layer the parent of the next, as deep as a file of a few MB allows:
// no call depth per level (it overflowed the stack), no walk per layer listed.
TEST(Odx, AChainOfTwentyThousandLayersListsAndImports) {
    constexpr int kLayers = 20000;
    TempDir dir;
    const std::string file = dir.file("chain.odx-d");
    qelttest::writeFile(file, chainOfLayers(kLayers, [](int i) { return i - 1; }));
    const ToolRun list = runTool({"odx", "list", file});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("\nL19999  BASE-VARIANT  1\n"), std::string::npos);
    const std::string db = dir.file("faults.db");
    ASSERT_EQ(runTool({"init", db}).status, 0);
    const ToolRun run = runTool({"import", db, file, "--ecu", "L19999=1"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lookup(db, {"--ecu", "1", "--raw", "000001"}),
              "CODE    FOUND  LABEL  STATUS  TYPE  HELP\n000001  yes    root   0       0\n");
}

// Itself, through one layer, through a thousand: the first layer listed is where the cycle shows.
TEST(Odx, ALayerThatInheritsFromItselfIsRefused) {
    int (*const parents[])(int) = {
        [](int i) { return i; },
        [](int i) { return 2 - i; },
        [](int i) { return i == 0 ? 999 : i - 1; },
    };
    for (int (*const parentOf)(int) : parents) {
        TempDir dir;
        const std::string file = dir.file("cycle.odx-d");
        qelttest::writeFile(file, chainOfLayers(1000, parentOf));
        const ToolRun run = runTool({"odx", "list", file});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "qelt: layer L0 inherits from itself through PARENT-REFS\n");
    }
}

TEST(Odx, RefusesWhatItCannotImportAndWritesNothing) {
    struct Case {
        std::string file;
        std::vector<std::string> options;
        int status;
        std::string err;
    };
    const std::string engine = samplePath("engine.odx-d");
    const Case cases[] = {
        {"engine.odx-d",
         {},
         2,
         engine + ": say which layer becomes which ECU with --ecu LAYER=ID or --ecu-map; the layers are Common, "
                  "EngineBase, Engine2"},
        {"engine.odx-d",
         {"--ecu", "Nope=3"},
         2,
         engine + " has no layer Nope; the layers are Common, EngineBase, Engine2"},
        {"engine.odx-d",
         {"--ecu", "EngineBase"},
         2,
         "--ecu: \"EngineBase=\" is not LAYER=ID with an ECU id from 0 to 2147483647"},
        // Both layers inherit the DTCs of Common: one ECU would get them twice.
        {"engine.odx-d",
         {"--ecu", "EngineBase=7", "--ecu", "Engine2=7"},
         1,
         engine + ": line 13, layer EngineBase, DTC U0100_87: the same ECU, method code and raw code as line 13, "
                  "layer Engine2, DTC U0100_87 (--allow-duplicates imports it all the same)"},
        {"climbing.pdx",
         {"--ecu", "BodyBase=1"},
         1,
         samplePath("climbing.pdx") + ": entry \"../body.odx-d\" names a place outside the archive"},
        {"absolute.pdx",
         {"--ecu", "BodyBase=1"},
         1,
         samplePath("absolute.pdx") + ": entry \"/tmp/body.odx-d\" names a place outside the archive"},
        {"bomb.pdx",
         {"--ecu", "BodyBase=1"},
         1,
         samplePath("bomb.pdx") + ": not a readable PDX archive: Zip archive inconsistent"},
        {"laughs.odx-d",
         {"--ecu", "X=1"},
         1,
         samplePath("laughs.odx-d") + ": entity declarations are refused: ODX files have none, and these expand "
                                      "without bound"},
        {"catalog.xml",
         {"--ecu", "X=1"},
         1,
         samplePath("catalog.xml") + ": not an ODX file (its root element is catalog, not ODX)"},
        {"page.xml", {}, 1, samplePath("page.xml") + ": not an ODX file (its root element is html, not ODX)"},
        {"external.odx-d",
         {"--ecu", "X=1"},
         1,
         samplePath("external.odx-d") + ": line 4, column 1: a DOCTYPE is refused: ODX files have none, and a DTD "
                                        "could reach outside the file"},
        {"broken.odx-d",
         {"--ecu", "X=1"},
         1,
         samplePath("broken.odx-d") + ": line 3, column 15: Opening and ending tag mismatch: DTC line 3 and DTCS"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string db = dir.file("faults.db");
        ASSERT_EQ(runTool({"init", db}).status, 0);
        std::vector<std::string> args = {"import", db, samplePath(c.file)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, c.status) << c.file;
        EXPECT_EQ(run.err, "qelt: " + c.err + "\n") << c.file;
        EXPECT_EQ(lookup(db, {"--ecu", "1", "--raw", "0A7D01"}),
                  "CODE    FOUND  LABEL  STATUS  TYPE  HELP\n0A7D01  no\n");
    }
}

// One layer with one DTC-DOP of one DTC; the element text is put in as given.
std::string oneDtc(const std::string& bitLength, const std::string& troubleCode, const std::string& level) {
    return "<ODX>\n<DIAG-LAYER-CONTAINER ID=\"C\"><SHORT-NAME>C</SHORT-NAME><BASE-VARIANTS>\n"
           "<BASE-VARIANT ID=\"B\"><SHORT-NAME>Base</SHORT-NAME><DTC-DOPS>\n"
           "<DTC-DOP ID=\"D\"><SHORT-NAME>Dops</SHORT-NAME>\n"
           "<DIAG-CODED-TYPE>" +
           bitLength + "</DIAG-CODED-TYPE>\n<DTCS><DTC ID=\"T\"><SHORT-NAME>Dtc1</SHORT-NAME>\n" + troubleCode + "\n" +
           level +
           "\n</DTC></DTCS></DTC-DOP></DTC-DOPS></BASE-VARIANT>\n"
           "</BASE-VARIANTS></DIAG-LAYER-CONTAINER></ODX>\n";
}

// The document in a container of another short name than oneDtc's and
// manyDtcs's C: a set refuses one container name read twice.
std::string renamedContainer(std::string document, const std::string& name) {
    const std::string shortName = "<SHORT-NAME>C<";
    return document.replace(document.find(shortName), shortName.size(), "<SHORT-NAME>" + name + "<");
}

// Numbers that could only come from a damaged file are refused where they stand.
TEST(Odx, RefusesNumbersNoDtcHas) {
    struct Case {
        std::string bitLength;
        std::string troubleCode;
        std::string level;
        std::string err;  // after "FILE: "; empty: imported
    };
    const std::string code = "<TROUBLE-CODE>1</TROUBLE-CODE>";
    const auto bits = [](const std::string& n) { return "<BIT-LENGTH>" + n + "</BIT-LENGTH>"; };
    const auto trouble = [](const std::string& n) { return "<TROUBLE-CODE>" + n + "</TROUBLE-CODE>"; };
    const auto level = [](const std::string& n) { return "<LEVEL>" + n + "</LEVEL>"; };
    const std::string badBits = "line 5: DTC-DOP Dops: BIT-LENGTH ";
    const Case cases[] = {
        {bits("16"), code, level("2"), ""},
        {bits("32"), trouble("4294967295"), "", ""},
        {bits("1"), trouble("1"), level("0"), ""},
        {"", trouble("16777215"), "", ""},
        {bits("-8"), code, "", badBits + "\"-8\" is not a whole number from 1 to 32"},
        {bits("0"), code, "", badBits + "\"0\" is not a whole number from 1 to 32"},
        {bits("33"), code, "", badBits + "\"33\" is not a whole number from 1 to 32"},
        {bits("4294967297"), code, "", badBits + "\"4294967297\" is not a whole number from 1 to 32"},
        {bits("abc"), code, "", badBits + "\"abc\" is not a whole number from 1 to 32"},
        {bits("0x10"), code, "", badBits + "\"0x10\" is not a whole number from 1 to 32"},
        {bits(""), code, "", "line 5: DTC-DOP Dops: BIT-LENGTH \"\" is not a whole number from 1 to 32"},
        {bits("8"), code, level("3abc"), "line 8: DTC Dtc1: LEVEL \"3abc\" is not a whole number from 0 to 255"},
        {bits("8"), code, level("256"), "line 8: DTC Dtc1: LEVEL \"256\" is not a whole number from 0 to 255"},
        {bits("8"), code, level("-1"), "line 8: DTC Dtc1: LEVEL \"-1\" is not a whole number from 0 to 255"},
        {bits("32"), trouble("4294967296"), "",
         "line 7: DTC Dtc1: TROUBLE-CODE \"4294967296\" is not a whole number from 0 to 4294967295"},
        {bits("8"), trouble("256"), "",
         "line 6, layer Base, DTC Dtc1: TROUBLE-CODE 256 does not fit the DTC-DOP's 8 bits"},
        {"", trouble("16777216"), "",
         "line 6, layer Base, DTC Dtc1: TROUBLE-CODE 16777216 does not fit the DTC-DOP's 24 bits"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string db = dir.file("faults.db");
        ASSERT_EQ(runTool({"init", db}).status, 0);
        const std::string file = dir.file("one.odx-d");
        qelttest::writeFile(file, oneDtc(c.bitLength, c.troubleCode, c.level));
        const ToolRun run = runTool({"import", db, file, "--ecu", "Base=1", "--level-as", "type"});
        SCOPED_TRACE(c.bitLength + c.troubleCode + c.level);
        EXPECT_EQ(run.status, c.err.empty() ? 0 : 1);
        EXPECT_EQ(run.err, c.err.empty() ? "" : "qelt: " + file + ": " + c.err + "\n");
    }
}

// Containers may name their layers alike; --ecu cannot say which is meant.
TEST(Odx, ALayerNameTwoContainersShareIsRefused) {
    TempDir dir;
    const std::string db = dir.file("faults.db");
    ASSERT_EQ(runTool({"init", db}).status, 0);
    const std::string file = dir.file("two.odx-d");
    qelttest::writeFile(file,
                        "<ODX><DIAG-LAYER-CONTAINER ID=\"C1\"><SHORT-NAME>One</SHORT-NAME><BASE-VARIANTS>"
                        "<BASE-VARIANT ID=\"B1\"><SHORT-NAME>Base</SHORT-NAME></BASE-VARIANT></BASE-VARIANTS>"
                        "</DIAG-LAYER-CONTAINER><DIAG-LAYER-CONTAINER ID=\"C2\"><SHORT-NAME>Two</SHORT-NAME>"
                        "<BASE-VARIANTS><BASE-VARIANT ID=\"B2\"><SHORT-NAME>Base</SHORT-NAME></BASE-VARIANT>"
                        "</BASE-VARIANTS></DIAG-LAYER-CONTAINER></ODX>\n");
    const ToolRun run = runTool({"import", db, file, "--ecu", "Base=1"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "qelt: " + file + ": the layer name Base is ambiguous: ID B1 in One and ID B2 in Two share that name\n");
}

// A container of base variants, as given.
std::string container(const std::string& name, const std::string& baseVariants) {
    return "<DIAG-LAYER-CONTAINER ID=\"" + name + "\"><SHORT-NAME>" + name + "</SHORT-NAME><BASE-VARIANTS>" +
           baseVariants + "</BASE-VARIANTS></DIAG-LAYER-CONTAINER>\n";
}

// A BASE-VARIANT of the DTC-DOPs given; its ID is its name.
std::string baseVariant(const std::string& name, const std::string& dops, const std::string& parents = "") {
    return "<BASE-VARIANT ID=\"" + name + "\"><SHORT-NAME>" + name + "</SHORT-NAME><DTC-DOPS>" + dops + "</DTC-DOPS>" +
           parents + "</BASE-VARIANT>\n";
}

std::string dtcDop(const std::string& name, const std::string& dtcs, const std::string& links = "") {
    return "<DTC-DOP ID=\"" + name + "\"><SHORT-NAME>" + name + "</SHORT-NAME><DTCS>" + dtcs + "</DTCS>" +
           (links.empty() ? "" : "<LINKED-DTC-DOPS>" + links + "</LINKED-DTC-DOPS>") + "</DTC-DOP>";
}

std::string dtc(const std::string& name, int code, const std::string& more = "") {
    return "<DTC ID=\"" + name + "\"><SHORT-NAME>" + name + "</SHORT-NAME><TROUBLE-CODE>" + std::to_string(code) +
           "</TROUBLE-CODE><TEXT>" + name + "</TEXT>" + more + "</DTC>";
}

// A LINKED-DTC-DOP to dop, leaving out the DTCs named.
std::string link(const std::string& dop, const std::vector<std::string>& leftOut = {}) {
    std::string text = "<LINKED-DTC-DOP>";
    if (!leftOut.empty()) {
        text += "<NOT-INHERITED-DTC-SNREFS>";
        for (const std::string& name : leftOut) {
            text += "<NOT-INHERITED-DTC-SNREF SHORT-NAME=\"" + name + "\"/>";
        }
        text += "</NOT-INHERITED-DTC-SNREFS>";
    }
    return text + "<DTC-DOP-REF ID-REF=\"" + dop + "\"/></LINKED-DTC-DOP>";
}

// The DTCs a link leaves out are left out of what it brings, its own links'
// too; another DTC-DOP linking the same one without leaving them out brings them.
TEST(Odx, LinkedDtcDopsLeaveOutTheDtcsTheyName) {
    TempDir dir;
    const std::string file = dir.file("links.odx-d");
    qelttest::writeFile(
        file,
        "<ODX>" +
            container("C",
                      baseVariant("Shared", dtcDop("Deeper", dtc("DeepDropped", 3) + dtc("DeepKept", 4)) +
                                                dtcDop("Common", dtc("Kept", 1) + dtc("Dropped", 2), link("Deeper"))) +
                          baseVariant("LeavesOut", dtcDop("OwnA", "", link("Common", {"Dropped", "DeepDropped"}))) +
                          baseVariant("TakesAll", dtcDop("OwnB", "", link("Common", {"Dropped"})) +
                                                      dtcDop("OwnB2", "", link("Common")))) +
            "</ODX>\n");
    const ToolRun list = runTool({"odx", "list", file});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out,
              "LAYER      KIND          DTCS\n"
              "Shared     BASE-VARIANT  4\n"
              "LeavesOut  BASE-VARIANT  2\n"
              "TakesAll   BASE-VARIANT  4\n");
    const std::string db = dir.file("faults.db");
    ASSERT_EQ(runTool({"init", db}).status, 0);
    const ToolRun run = runTool({"import", db, file, "--ecu", "LeavesOut=1"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lookup(db, {"--ecu", "1", "--raw", "000001", "000002", "000003", "000004"}),
              "CODE    FOUND  LABEL     STATUS  TYPE  HELP\n"
              "000001  yes    Kept      0       0\n"
              "000002  no\n"
              "000003  no\n"
              "000004  yes    DeepKept  0       0\n");
}

// Links that leave out another DTC at each step of a ladder reach the last
// DTC-DOP along 2^40 paths, each leaving out a set of its own: the walk stops.
TEST(Odx, LinksLeavingOutDtcsAlongCountlessPathsAreStopped) {
    constexpr int kLevels = 40;
    std::string dops = dtcDop("D" + std::to_string(kLevels), dtc("Last", 1));
    for (int level = kLevels - 1; level >= 0; --level) {
        const std::string below = "D" + std::to_string(level + 1);
        const std::string n = std::to_string(level);
        dops += dtcDop("D" + n, "", link(below, {"x" + n}) + link(below, {"y" + n}));
    }
    TempDir dir;
    const std::string file = dir.file("ladder.odx-d");
    qelttest::writeFile(file, "<ODX>" + container("C", baseVariant("Ladder", dops)) + "</ODX>\n");
    const auto start = std::chrono::steady_clock::now();
    const ToolRun run = runTool({"odx", "list", file});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "qelt: layer Ladder: its LINKED-DTC-DOPS leave out different DTCs along so many paths that walking "
              "them takes more than 250000 steps, as many as the DTCs an import reads\n");
}

// A vendor's export gives the caption once, in the first DTC, and refers to it
// from the others: each is matched by the caption's short name.
TEST(Odx, SdgCaptionRefsAreMatchedByTheCaptionTheyName) {
    const auto sdg = [](const std::string& caption, const std::string& text) {
        return "<SDGS><SDG>" + caption + "<SD>" + text +
               "</SD></SDG><SDG SI=\"where\"><SDG-CAPTION-REF ID-REF=\"cap.pos\"/><SD>" + text +
               " place</SD></SDG></SDGS>";
    };
    const std::string dtcs =
        dtc("First", 1,
            "<DISPLAY-TROUBLE-CODE>P0001</DISPLAY-TROUBLE-CODE><SDGS><SDG><SDG-CAPTION "
            "ID=\"cap.help\"><SHORT-NAME>Help</SHORT-NAME></SDG-CAPTION><SD>one</SD></SDG>"
            "<SDG><SDG-CAPTION ID=\"cap.pos\"><SHORT-NAME>Position</SHORT-NAME></SDG-CAPTION><SD>one place</SD></SDG>"
            "</SDGS>") +
        dtc("Second", 2,
            "<DISPLAY-TROUBLE-CODE>P0002</DISPLAY-TROUBLE-CODE>" +
                sdg("<SDG-CAPTION-REF ID-REF=\"cap.help\"/>", "two")) +
        dtc("Third", 3,
            "<DISPLAY-TROUBLE-CODE>P0003</DISPLAY-TROUBLE-CODE>" +
                sdg("<SDG-CAPTION-REF ID-REF=\"cap.help\" DOCREF=\"C\" DOCTYPE=\"CONTAINER\"/>", "three"));
    TempDir dir;
    const std::string file = dir.file("captions.odx-d");
    qelttest::writeFile(file, "<ODX>" + container("C", baseVariant("Base", dtcDop("D", dtcs))) + "</ODX>\n");
    const std::string db = dir.file("faults.db");
    ASSERT_EQ(runTool({"init", db}).status, 0);
    const ToolRun run =
        runTool({"import", db, file, "--ecu", "Base=1", "--help-sdg", "Help", "--position-sdg", "Position"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(lookup(db, {"--ecu", "1", "--classes", "P0001", "P0002", "P0003"}),
              "CODE   FOUND  LABEL   STATUS  TYPE  ADDRESS      HELP\n"
              "P0001  yes    First   0       0     one place    one\n"
              "P0002  yes    Second  0       0     two place    two\n"
              "P0003  yes    Third   0       0     three place  three\n");

    // A reference to no caption is said when a caption is looked for.
    qelttest::writeFile(
        file, "<ODX>" + container("C", baseVariant("Base", dtcDop("D", dtc("Lost", 1, sdg("", "x"))))) + "</ODX>\n");
    const ToolRun lost = runTool({"import", db, file, "--ecu", "Base=2", "--help-sdg", "Help"});
    EXPECT_EQ(lost.status, 1);
    EXPECT_EQ(lost.err,
              "qelt: " + file + ": line 1, layer Base, DTC Lost: SDG-CAPTION-REF cap.pos names no SDG-CAPTION\n");
}

// A DOCREF names a layer (meaning its container) or a container; one of the
// other kind than its DOCTYPE says is read as what it names, and said.
TEST(Odx, ADocrefOfTheOtherKindThanItsDoctypeIsReadWithAWarning) {
    struct Case {
        std::string docType;
        std::string docRef;
        std::string warning;  // after "FILE: line 1: "
    };
    const Case cases[] = {
        {"CONTAINER", "Shared", ""},
        {"LAYER", "Net", ""},
        {"LAYER", "Shared", "PARENT-REF DOCTYPE=\"LAYER\" names Shared, which is a container; taken as that container"},
        {"CONTAINER", "Net",
         "PARENT-REF DOCTYPE=\"CONTAINER\" names Net, which is a layer; taken as that layer's container"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.docType + " " + c.docRef);
        TempDir dir;
        const std::string file = dir.file("docref.odx-d");
        qelttest::writeFile(
            file, "<ODX>" +
                      container("Body", baseVariant("Body", "",
                                                    "<PARENT-REFS><PARENT-REF ID-REF=\"Net\" DOCREF=\"" + c.docRef +
                                                        "\" DOCTYPE=\"" + c.docType + "\"/></PARENT-REFS>")) +
                      container("Shared", baseVariant("Net", dtcDop("D", dtc("T", 1)))) + "</ODX>\n");
        const ToolRun run = runTool({"odx", "list", file});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, c.warning.empty() ? "" : "qelt: warning: " + file + ": line 1: " + c.warning + "\n");
        EXPECT_EQ(run.out, "LAYER  KIND          DTCS\nBody   BASE-VARIANT  1\nNet    BASE-VARIANT  1\n");
    }
}

// Two layers given one ECU meet the rule every imported row meets: DTCs both
// have are duplicates, unless --allow-duplicates; DTCs of their own are not.
TEST(Odx, TwoLayersOfOneEcuMeetTheDuplicateRule) {
    struct Case {
        bool shared;
        std::vector<std::string> options;
        std::string err;  // after "FILE: "; empty: imported
    };
    const Case cases[] = {
        {false, {}, ""},
        {true,
         {},
         "line 1, layer Second, DTC Both: the same ECU, method code and raw code as line 1, layer First, DTC "
         "Both (--allow-duplicates imports it all the same)"},
        {true, {"--allow-duplicates"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        TempDir dir;
        const std::string file = dir.file("two.odx-d");
        const std::string both = c.shared ? dtcDop("Shared", dtc("Both", 3)) : "";
        const std::string parent = "<PARENT-REFS><PARENT-REF ID-REF=\"Common\"/></PARENT-REFS>";
        qelttest::writeFile(file, "<ODX>" +
                                      container("C", baseVariant("Common", both) +
                                                         baseVariant("First", dtcDop("D1", dtc("One", 1)), parent) +
                                                         baseVariant("Second", dtcDop("D2", dtc("Two", 2)), parent)) +
                                      "</ODX>\n");
        const std::string db = dir.file("faults.db");
        ASSERT_EQ(runTool({"init", db}).status, 0);
        std::vector<std::string> args = {"import", db, file, "--ecu", "First=4", "--ecu", "Second=4"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, c.err.empty() ? 0 : 1);
        EXPECT_EQ(run.err, c.err.empty() ? "" : "qelt: " + file + ": " + c.err + "\n");
        const std::string found = lookup(db, {"--ecu", "4", "--raw", "000001", "000002"});
        EXPECT_EQ(found.find(" no") == std::string::npos, c.err.empty()) << found;
    }
}

// A DOP of that many DTCs, all on line 2 (libxml2 names no line past 65535),
// in layer Big; layer Heir inherits them.
std::string manyDtcs(std::size_t count) {
    std::string text =
        "<ODX><DIAG-LAYER-CONTAINER ID=\"C\"><SHORT-NAME>C</SHORT-NAME><BASE-VARIANTS>"
        "<BASE-VARIANT ID=\"Big\"><SHORT-NAME>Big</SHORT-NAME><DTC-DOPS><DTC-DOP ID=\"D\">"
        "<SHORT-NAME>D</SHORT-NAME><DTCS>\n";
    for (std::size_t i = 0; i < count; ++i) {
        text += "<DTC/>";
    }
    return text +
           "\n</DTCS></DTC-DOP></DTC-DOPS></BASE-VARIANT><BASE-VARIANT ID=\"Heir\"><SHORT-NAME>Heir</SHORT-NAME>"
           "<PARENT-REFS><PARENT-REF ID-REF=\"Big\"/></PARENT-REFS></BASE-VARIANT></BASE-VARIANTS>"
           "</DIAG-LAYER-CONTAINER></ODX>\n";
}

// An import reads at most 250,000 DTCs and makes at most as many rows: the
// message names the file, the place and the cap, and nothing is written.
TEST(Odx, AnImportTakesAQuarterOfAMillionDtcsAtMost) {
    constexpr std::size_t kCap = 250000;
    struct Case {
        std::size_t dtcs;
        std::vector<std::string> layers;
        std::string listed;    // odx list's error after "FILE: "; empty: it lists
        std::string imported;  // import's
    };
    const std::string over = "line 2: DTC number 250001: an import reads at most 250000 DTCs";
    const Case cases[] = {
        {kCap,
         {"--ecu", "Big=1"},
         "",
         "line 2, layer Big, DTC : no DISPLAY-TROUBLE-CODE and no raw code from TROUBLE-CODE, so no lookup could "
         "find the fault"},
        {kCap + 1, {"--ecu", "Big=1"}, over, over},
        {kCap / 2 + 1,
         {"--ecu", "Big=1", "--ecu", "Heir=2"},
         "",
         "layer Heir brings the DTCs to import to 250002, more than the 250000 an import takes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dtcs);
        TempDir dir;
        const std::string file = dir.file("many.odx-d");
        qelttest::writeFile(file, manyDtcs(c.dtcs));
        const ToolRun list = runTool({"odx", "list", file});
        EXPECT_EQ(list.status, c.listed.empty() ? 0 : 1);
        EXPECT_EQ(list.err, c.listed.empty() ? "" : "qelt: " + file + ": " + c.listed + "\n");
        const std::string db = dir.file("faults.db");
        ASSERT_EQ(runTool({"init", db}).status, 0);
        std::vector<std::string> args = {"import", db, file};
        args.insert(args.end(), c.layers.begin(), c.layers.end());
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "qelt: " + file + ": " + c.imported + "\n");
    }
}

// Layers 1 to layers - 1, each with parent 0 (a star) or the one before (a
// chain), and each with a DTC-DOP of its own or none; layer 0 has dtcs DTCs.
std::string layersOver(int layers, std::size_t dtcs, bool star, bool ownDops) {
    std::string text =
        "<ODX><DIAG-LAYER-CONTAINER ID=\"C\"><SHORT-NAME>C</SHORT-NAME><BASE-VARIANTS>\n"
        "<BASE-VARIANT ID=\"L0\"><SHORT-NAME>L0</SHORT-NAME><DTC-DOPS><DTC-DOP ID=\"D\">"
        "<SHORT-NAME>D</SHORT-NAME><DTCS>";
    for (std::size_t i = 0; i < dtcs; ++i) {
        text += "<DTC/>";
    }
    text += "</DTCS></DTC-DOP></DTC-DOPS></BASE-VARIANT>\n";
    for (int i = 1; i < layers; ++i) {
        const std::string name = "L" + std::to_string(i);
        text += "<BASE-VARIANT ID=\"" + name + "\"><SHORT-NAME>" + name + "</SHORT-NAME>";
        if (ownDops) {
            text +=
                "<DTC-DOPS><DTC-DOP ID=\"D" + name + "\"><SHORT-NAME>" + name + "</SHORT-NAME></DTC-DOP></DTC-DOPS>";
        }
        text += "<PARENT-REFS><PARENT-REF ID-REF=\"L" + std::to_string(star ? 0 : i - 1) +
                "\"/></PARENT-REFS></BASE-VARIANT>\n";
    }
    return text + "</BASE-VARIANTS></DIAG-LAYER-CONTAINER></ODX>\n";
}

// odx list counts every layer's DTCs: layers of the same DTC-DOPs are counted
// once, and what is counted, or inherited, over all layers is bounded, so a
// small file of many layers over many DTCs lists or is refused in a second.
TEST(Odx, ListingManyLayersOverManyDtcsIsBounded) {
    struct Case {
        int layers;
        std::size_t dtcs;
        bool star;
        bool ownDops;
        std::string err;  // after "qelt: "; empty: it lists
    };
    const Case cases[] = {
        // 20,000 layers of 250,000 DTCs each: all of one DTC-DOP.
        {20000, 250000, false, false, ""},
        // 41 layers of 250,000 DTCs, each its own set of DTC-DOPs: the 41st passes 10,000,000 counted.
        {41, 250000, true, true,
         "layer L40: counting the layers' DTCs, inherited ones again for each heir of other DTC-DOPs, passes "
         "10000000"},
        // A chain of layers each adding a DTC-DOP inherits i DTC-DOPs at step i.
        {708, 0, false, true,
         "layer L707: the layers inherit more than 250000 DTC-DOPs, each counted again for each heir, as many as the "
         "DTCs an import reads"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layers);
        TempDir dir;
        const std::string file = dir.file("layers.odx-d");
        qelttest::writeFile(file, layersOver(c.layers, c.dtcs, c.star, c.ownDops));
        const auto start = std::chrono::steady_clock::now();
        const ToolRun run = runTool({"odx", "list", file});
        // A few seconds at most under the sanitizers; the chain took minutes when
        // each layer was counted again.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        EXPECT_EQ(run.status, c.err.empty() ? 0 : 1);
        EXPECT_EQ(run.err, c.err.empty() ? "" : "qelt: " + c.err + "\n");
        const std::string last = "\nL" + std::to_string(c.layers - 1) + " ";
        EXPECT_EQ(run.out.find(last) != std::string::npos, c.err.empty());
    }
}

// An element with that many attributes, written in UTF-8 or UTF-16 (with its byte-order mark).
std::string withAttributes(long count, bool utf16, const std::string& around = "") {
    std::string text = "<ODX>" + around + "<A";
    for (long i = 0; i < count; ++i) {
        text += " a" + std::to_string(i) + "='1'";
    }
    text += "/>" + around + "</ODX>\n";
    if (!utf16) {
        return text;
    }
    std::string wide = "\xFF\xFE";
    for (const char c : text) {
        wide += {c, '\0'};
    }
    return wide;
}

// libxml2 takes minutes over an element with 300,000 attributes: they are
// counted as the bytes go in, and past 256 the file is refused at once.
TEST(Odx, ElementsWithManyAttributesAreRefusedBeforeTheyCost) {
    struct Case {
        long attributes;
        bool utf16;
        std::string around;
        bool refused;
    };
    // Markup where '=' and quotes mean nothing.
    const std::string equals(1000, '=');
    const std::string quiet = "<!-- ' " + equals + " --><![CDATA[ \" " + equals + " ]]><?pi " + equals + "?>" + equals;
    const Case cases[] = {
        {256, false, "", false},   {257, false, "", true},     {300000, false, "", true}, {300000, true, "", true},
        {256, true, quiet, false}, {256, false, quiet, false}, {257, false, quiet, true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string file = dir.file("attributes.odx-d");
        qelttest::writeFile(file, withAttributes(c.attributes, c.utf16, c.around));
        const auto start = std::chrono::steady_clock::now();
        const ToolRun run = runTool({"odx", "list", file});
        SCOPED_TRACE(std::to_string(c.attributes) + (c.utf16 ? " in UTF-16" : "") + (c.around.empty() ? "" : " quiet"));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(run.status, c.refused ? 1 : 0);
        EXPECT_EQ(run.err, c.refused ? "qelt: " + file +
                                           ": line 1: an element with more than 256 attributes (ODX "
                                           "elements have a few)\n"
                                     : "");
    }
}

// A text is kept whole however it is split, up to 1 MiB: a label of 900 MB
// came from a small file whose text comments cut into pieces.
TEST(Odx, TextsLongerThanAMebibyteAreRefused) {
    const std::string piece(1024, 'x');
    std::string split;
    for (int i = 0; i < 1024; ++i) {
        split += piece + "<!-- -->";
    }
    struct Case {
        std::string dtc;  // inside the DTC element
        bool refused;
    };
    const Case cases[] = {
        {"<TEXT>" + split + "</TEXT>", false},
        {"<TEXT>" + split + "y</TEXT>", true},
        {"<TEXT><![CDATA[" + split + "]]>y</TEXT>", true},
        // The SD texts of an SDG are one text, one a line.
        {"<SDGS><SDG><SD>" + std::string(1 << 19, 's') + "</SD><SD>" + std::string(1 << 19, 's') + "</SD></SDG></SDGS>",
         true},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string file = dir.file("text.odx-d");
        std::string document = oneDtc("", "", "");
        document.replace(document.find("\n\n"), 2, "\n" + c.dtc + "\n");
        qelttest::writeFile(file, document);
        const ToolRun run = runTool({"odx", "list", file});
        EXPECT_EQ(run.status, c.refused ? 1 : 0) << run.err;
        EXPECT_EQ(run.err, c.refused ? "qelt: " + file + ": line 7: a text longer than 1 MiB\n" : "");
    }
}

// A PDX archive of these entries, by name and content.
void writeArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& entries) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, body] : entries) {
        zip_source_t* source = zip_source_buffer(archive, body.data(), body.size(), 0);
        const zip_int64_t entry = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        ASSERT_GE(entry, 0);
        // The fastest level: the tests' large bodies are runs of one letter.
        ASSERT_EQ(zip_set_file_compression(archive, static_cast<zip_uint64_t>(entry), ZIP_CM_DEFLATE, 1), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

// A PDX archive of one ODX entry.
void writePdx(const std::string& path, const std::string& body) { writeArchive(path, {{"one.odx-d", body}}); }

// The archive's bytes with the size entry name declares, in its local and
// central headers alike, made size: the data stays as it was.
std::string declaringSize(std::string zip, const std::string& name, std::uint32_t size) {
    const auto put = [&zip](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            zip[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFFU);
        }
    };
    const auto get = [&zip](std::size_t at, int bytes) {
        std::uint32_t value = 0;
        for (int i = bytes - 1; i >= 0; --i) {
            value = (value << 8U) | static_cast<unsigned char>(zip[at + static_cast<std::size_t>(i)]);
        }
        return value;
    };
    for (std::size_t at = zip.find("PK\x01\x02"); at != std::string::npos; at = zip.find("PK\x01\x02", at + 4)) {
        if (zip.compare(at + 46, get(at + 28, 2), name) == 0) {
            put(at + 24, size);
            put(get(at + 42, 4) + 22, size);
        }
    }
    return zip;
}

// The ODX entries of a PDX hold 512 MiB at most together: an entry that
// takes them past it is refused before it is read, by the size it declares
// (one that yields more than it declares is refused as it is read).
TEST(Odx, ThePdxEntriesHoldHalfAGibibyteAtMost) {
    constexpr std::uint32_t kCap = 512U << 20;
    const std::string odx = oneDtc("", "<TROUBLE-CODE>1</TROUBLE-CODE>", "");
    const std::string other = renamedContainer(odx, "E");
    struct Case {
        std::uint32_t first;   // what the first entry declares; 0: its size
        std::uint32_t second;  // the same for the second
        std::string err;       // after "qelt: FILE: "; empty: it lists
    };
    const std::string size = std::to_string(odx.size());
    const Case cases[] = {
        {0, 0, ""},
        {kCap + 1, 0,
         "a.odx-d: declares 536870913 bytes, after 0 in the 0 ODX entries read before it: more than the 512 MiB of "
         "ODX a PDX may hold"},
        {0, kCap - static_cast<std::uint32_t>(odx.size()) + 1,
         "b.odx-d: declares " + std::to_string(kCap - odx.size() + 1) + " bytes, after " + size +
             " in the 1 ODX entries read before it: more than the 512 MiB of ODX a PDX may hold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        TempDir dir;
        const std::string file = dir.file("two.pdx");
        writeArchive(file, {{"a.odx-d", odx}, {"b.odx-d", other}});
        std::string bytes = qelttest::readFile(file);
        bytes = c.first == 0 ? bytes : declaringSize(bytes, "a.odx-d", c.first);
        bytes = c.second == 0 ? bytes : declaringSize(bytes, "b.odx-d", c.second);
        qelttest::writeFile(file, bytes);
        const ToolRun run = runTool({"odx", "list", file});
        EXPECT_EQ(run.status, c.err.empty() ? 0 : 1);
        EXPECT_EQ(run.err, c.err.empty() ? "" : "qelt: " + file + ": " + c.err + "\n");
    }
}

// The tool run with its address space capped: room for it and its libraries
// (about 70 MB), not for hundreds of MB more.
ToolRun runCapped(const std::vector<std::string>& args) {
    constexpr rlim_t kCap = rlim_t{256} << 20;
    rlimit before{};
    EXPECT_EQ(getrlimit(RLIMIT_AS, &before), 0);
    rlimit capped = before;
    capped.rlim_cur = kCap;
    EXPECT_EQ(setrlimit(RLIMIT_AS, &capped), 0);
    const ToolRun run = runTool(args);
    EXPECT_EQ(setrlimit(RLIMIT_AS, &before), 0);
    return run;
}

#if defined(__SANITIZE_ADDRESS__)
#define QELT_SKIP_CAPPED GTEST_SKIP() << "the sanitizer's allocator reserves more address space than the cap"
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define QELT_SKIP_CAPPED GTEST_SKIP() << "the sanitizer's allocator reserves more address space than the cap"
#endif
#endif
#ifndef QELT_SKIP_CAPPED
#define QELT_SKIP_CAPPED static_cast<void>(0)
#endif

// A small archive that unpacks to 300 labels of a megabyte, each within the
// caps: the message names the file, the database is untouched.
TEST(Odx, OutOfMemoryNamesTheFile) {
    QELT_SKIP_CAPPED;
    TempDir dir;
    const std::string file = dir.file("many.pdx");
    {
        // Gone before the capped run: the tool starts from this process.
        std::string body =
            "<ODX><DIAG-LAYER-CONTAINER ID=\"C\"><SHORT-NAME>C</SHORT-NAME><BASE-VARIANTS><BASE-VARIANT ID=\"B\">"
            "<SHORT-NAME>B</SHORT-NAME><DTC-DOPS><DTC-DOP ID=\"D\"><SHORT-NAME>D</SHORT-NAME><DTCS>";
        const std::string label(1000000, 'x');
        for (int i = 0; i < 300; ++i) {
            body += "<DTC ID=\"T" + std::to_string(i) + "\"><SHORT-NAME>T</SHORT-NAME><TEXT>" + label + "</TEXT></DTC>";
        }
        body += "</DTCS></DTC-DOP></DTC-DOPS></BASE-VARIANT></BASE-VARIANTS></DIAG-LAYER-CONTAINER></ODX>";
        writePdx(file, body);
    }
    const std::string db = dir.file("faults.db");
    ASSERT_EQ(runTool({"init", db}).status, 0);
    const ToolRun run = runCapped({"import", db, file, "--ecu", "B=1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "qelt: out of memory reading " + file + "\n");
    EXPECT_EQ(lookup(db, {"--ecu", "1", "--raw", "0A7D01"}), "CODE    FOUND  LABEL  STATUS  TYPE  HELP\n0A7D01  no\n");
}

// libxml2 reads a text that comments cut into pieces whole before it hands
// over the first piece: 100 MB of it took 450 MB. It is stopped on the way in.
TEST(Odx, ATextCutByCommentsIsStoppedBeforeLibxml2HoldsIt) {
    QELT_SKIP_CAPPED;
    TempDir dir;
    const std::string file = dir.file("label.pdx");
    {
        // Gone before the capped run: the tool starts from this process.
        std::string document = oneDtc("", "<TROUBLE-CODE>1</TROUBLE-CODE>", "");
        std::string text = "<TEXT>";
        const std::string piece = std::string(1000, 'x') + "<!---->";
        for (int i = 0; i < 100000; ++i) {
            text += piece;
        }
        document.replace(document.find("\n\n"), 2, "\n" + text + "</TEXT>\n");
        writePdx(file, document);
    }
    const ToolRun run = runCapped({"odx", "list", file});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "qelt: " + file + ": one.odx-d: line 8: a text longer than 1 MiB\n");
}

// What other tools write where the meaning is plain is read as meant, and said.
TEST(Odx, ReadsWhatOtherToolsWriteWithAWarning) {
    TempDir dir;
    const std::string file = dir.file("lenient.odx-d");
    qelttest::writeFile(file,
                        "<ODX>\n<DIAG-LAYER-CONTAINER ID=\"C\"><SHORT-NAME>C</SHORT-NAME><BASE-VARIANTS>\n"
                        "<BASE-VARIANT ID=\"B\"><SHORT-NAME>Base</SHORT-NAME><DTC-DOPS>\n"
                        "<DTC-DOP ID=\"D\"><SHORT-NAME>Dops</SHORT-NAME>\n"
                        "<DIAG-CODED-TYPE xsi:type=\"STANDARD-LENGTH-TYPE\"><BIT-LENGTH> 16 </BIT-LENGTH>"
                        "</DIAG-CODED-TYPE>\n<DTCS><DTC ID=\"T1\"><SHORT-NAME>T1</SHORT-NAME>\n"
                        "<TROUBLE-CODE>\n  1 </TROUBLE-CODE><LEVEL>\t2</LEVEL>\n"
                        "<TEXT><TI>Low <B>battery</B></TI></TEXT></DTC>\n"
                        "<DTC ID=\"T2\"><SHORT-NAME>T2</SHORT-NAME><TROUBLE-CODE>2</TROUBLE-CODE>"
                        "<TEXT>Plain <!-- note --></TEXT></DTC>\n"
                        "<DTC ID=\"T3\"><SHORT-NAME>T3</SHORT-NAME><TROUBLE-CODE>3</TROUBLE-CODE><TEXT><TI>High</TI>"
                        "<TI> voltage</TI></TEXT></DTC>\n"
                        "</DTCS></DTC-DOP></DTC-DOPS></BASE-VARIANT>\n"
                        "</BASE-VARIANTS></DIAG-LAYER-CONTAINER></ODX>\n");
    const std::string db = dir.file("faults.db");
    ASSERT_EQ(runTool({"init", db}).status, 0);
    const ToolRun run = runTool({"import", db, file, "--ecu", "Base=1", "--level-as", "status"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "qelt: warning: " + file +
                           ": line 9: TEXT holds an element (TI); its text is taken as the "
                           "TEXT's (2 more alike)\n"
                           "qelt: warning: " +
                           file +
                           ": line 5: the prefix xsi is not declared; taken as the XML Schema instance namespace\n"
                           "qelt: warning: " +
                           file + ": line 5: blanks around the number in BIT-LENGTH are dropped (2 more alike)\n");
    EXPECT_EQ(lookup(db, {"--ecu", "1", "--raw", "0001", "0002", "0003"}),
              "CODE  FOUND  LABEL         STATUS  TYPE  HELP\n"
              "0001  yes    Low battery   2       0\n"
              "0002  yes    Plain         0       0\n"
              "0003  yes    High voltage  0       0\n");
}

// libxml2 keeps a node's line in 16 bits: past line 65,535 every place
// said the same line. Elements with and without text, at their start and
// their end, in a file and in a PDX entry.
TEST(Odx, PlacesPastLine65535AreExact) {
    constexpr long kPad = 70000;
    struct Case {
        std::string bitLength;
        std::string troubleCode;
        int status;
        // After "qelt: "; "@" stands for the document, "&" for it as a DTC's place, N for kPad.
        std::string err;
    };
    const std::string code = "<TROUBLE-CODE>1</TROUBLE-CODE>";
    const Case cases[] = {
        {"<BIT-LENGTH>0</BIT-LENGTH>", code, 1,
         "@: line 5+N: DTC-DOP Dops: BIT-LENGTH \"0\" is not a whole number from 1 to 32"},
        {"<BIT-LENGTH/>", code, 1, "@: line 5+N: DTC-DOP Dops: BIT-LENGTH \"\" is not a whole number from 1 to 32"},
        {"<BIT-LENGTH>8</BIT-LENGTH>", "<TROUBLE-CODE>x</TROUBLE-CODE>", 1,
         "@: line 7+N: DTC Dtc1: TROUBLE-CODE \"x\" is not a whole number from 0 to 4294967295"},
        {"<BIT-LENGTH>8</BIT-LENGTH>", "<TROUBLE-CODE>256</TROUBLE-CODE>", 1,
         "& line 6+N, layer Base, DTC Dtc1: TROUBLE-CODE 256 does not fit the DTC-DOP's 8 bits"},
        {"<BIT-LENGTH>8</BIT-LENGTH>", code + "<TEXT>a<TI>b</TI></TEXT>", 0,
         "warning: @: line 7+N: TEXT holds an element (TI); its text is taken as the TEXT's"},
        // An element's line is not its first text's.
        {"<BIT-LENGTH>8</BIT-LENGTH>", code + "<TEXT>a<TI>\nb</TI></TEXT>", 0,
         "warning: @: line 7+N: TEXT holds an element (TI); its text is taken as the TEXT's"},
        {"<BIT-LENGTH xsi:type=\"X\">8</BIT-LENGTH>", code, 0,
         "warning: @: line 5+N: the prefix xsi is not declared; taken as the XML Schema instance namespace"},
    };
    const std::string head = "<ODX>\n";
    // One empty database, copied for each case.
    const TempDir empty;
    const std::string blank = empty.file("faults.db");
    ASSERT_EQ(runTool({"init", blank}).status, 0);
    for (const bool archive : {false, true}) {
        for (const Case& c : cases) {
            TempDir dir;
            const std::string db = dir.file("faults.db");
            std::filesystem::copy_file(blank, db);
            const std::string file = dir.file(archive ? "one.pdx" : "one.odx-d");
            const std::string body =
                oneDtc(c.bitLength, c.troubleCode, "").replace(0, head.size(), head + std::string(kPad, '\n'));
            if (archive) {
                writePdx(file, body);
            } else {
                qelttest::writeFile(file, body);
            }
            std::string err = c.err;
            const std::size_t document = err.find_first_of("@&");
            const std::string entry = archive ? file + ": one.odx-d" : file;
            err.replace(document, 1, err[document] == '@' ? entry : archive ? entry + "," : file + ":");
            const std::size_t plus = err.find("+N");
            const std::size_t digit = err.rfind(' ', plus) + 1;
            err.replace(digit, plus + 2 - digit, std::to_string(std::stol(err.substr(digit)) + kPad));
            const ToolRun run = runTool({"import", db, file, "--ecu", "Base=1", "--level-as", "type"});
            SCOPED_TRACE(file + " " + c.bitLength + c.troubleCode);
            EXPECT_EQ(run.status, c.status);
            EXPECT_EQ(run.err, "qelt: " + err + "\n");
        }
    }
}

// text in the encoding iconv names.
std::string encoded(const std::string& text, const char* encoding) {
    iconv_t convert = iconv_open(encoding, "UTF-8");
    EXPECT_NE(convert, reinterpret_cast<iconv_t>(-1));
    std::string out(text.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* to = &out[0];
    std::size_t toLeft = out.size();
    EXPECT_NE(iconv(convert, &in, &inLeft, &to, &toLeft), static_cast<std::size_t>(-1));
    iconv_close(convert);
    out.resize(out.size() - toLeft);
    return out;
}

// Each kind of file that is no ODX document, or one libxml2 cannot read as it
// stands, is told what it is, by odx list and import alike.
TEST(Odx, SaysWhatAFileIsWhenItIsNoOdx) {
    const std::string odx = oneDtc("", "<TROUBLE-CODE>1</TROUBLE-CODE>", "");
    struct Case {
        std::string name;
        std::string bytes;     // none: a folder, or nothing at all when named "missing"
        std::string listed;    // what odx list says after "qelt: FILE" (or with FILE in it); empty: it lists
        std::string imported;  // the same for import, when it differs
        int importStatus = 1;  // when import fails
    };
    const std::string notOdx =
        " is not an ODX file or PDX archive: it opens with neither '<' nor a zip header (CSV "
        "files are imported with qelt import)";
    const std::string utf32 = ": a UTF-32 document: convert it to UTF-8 or UTF-16 (iconv -f UTF-32 -t UTF-8)";
    const Case cases[] = {
        {"folder", "", " is a folder, not an ODX file or PDX archive", "FILE is a folder, not a CSV, ODX or PDX file"},
        {"missing", "", "cannot read FILE: No such file or directory", "cannot read FILE: No such file or directory"},
        {"empty.pdx", std::string("PK\x05\x06", 4) + std::string(18, '\0'),
         ": an empty zip archive, not a PDX (which holds ODX files)", ""},
        {"le.odx-d", encoded(odx, "UTF-32LE"), utf32, ""},
        {"be.odx-d", encoded(odx, "UTF-32BE"), utf32, ""},
        {"bom.odx-d", encoded(odx, "UTF-32"), utf32, ""},
        {"declared.odx-d", encoded("<?xml version=\"1.0\" encoding=\"IBM037\"?>\n" + odx, "IBM037"), "", ""},
        {"undeclared.odx-d", encoded(odx, "IBM037"),
         ": an EBCDIC document with no XML declaration to name its code page: add one (<?xml version=\"1.0\" "
         "encoding=\"IBM037\"?>) or convert it to UTF-8",
         ""},
        {"faults.csv", "ecu,method\n1,P1\n", notOdx, "--ecu is for ODX and PDX files; FILE is read as a CSV file", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string file = dir.file(c.name);
        if (c.name == "folder") {
            std::filesystem::create_directory(file);
        } else if (c.name != "missing") {
            qelttest::writeFile(file, c.bytes);
        }
        // The message with the file's name in place of FILE, or after it.
        const auto told = [&file](std::string text) {
            const std::size_t at = text.find("FILE");
            return at == std::string::npos ? file + text : text.replace(at, 4, file);
        };
        const ToolRun list = runTool({"odx", "list", file});
        EXPECT_EQ(list.status, c.listed.empty() ? 0 : 1);
        EXPECT_EQ(list.err, c.listed.empty() ? "" : "qelt: " + told(c.listed) + "\n");
        const std::string db = dir.file("faults.db");
        ASSERT_EQ(runTool({"init", db}).status, 0);
        const ToolRun run = runTool({"import", db, file, "--ecu", "Base=1"});
        const std::string& text = c.imported.empty() ? c.listed : c.imported;
        EXPECT_EQ(run.status, text.empty() ? 0 : c.importStatus);
        EXPECT_EQ(run.err, text.empty() ? "" : "qelt: " + told(text) + "\n");
    }
}

// An ODX file takes no CSV option.
TEST(Odx, CsvOptionsAreRefused) {
    TempDir dir;
    const std::string db = dir.file("f.db");
    ASSERT_EQ(runTool({"init", db}).status, 0);
    qelttest::writeFile(dir.file("f.odx-d"), "<ODX/>\n");
    for (const char* option : {"--delimiter", "--encoding"}) {
        const ToolRun run = runTool({"import", db, dir.file("f.odx-d"), option, ";", "--ecu", "L=1"});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, std::string("qelt: ") + option + " is for CSV files; " + dir.file("f.odx-d") +
                               " is an ODX file or PDX archive\n");
    }
}

// A base variant in one document, and in another the ECU variants that
// inherit from it, as suppliers deliver them: Engine2's PARENT-REF names the
// document Base, and its DTC-REF (when asked for) the layer EngineBase.
const std::string kBaseDocument =
    "<ODX>\n<DIAG-LAYER-CONTAINER ID=\"DLC.Base\"><SHORT-NAME>Base</SHORT-NAME><BASE-VARIANTS>\n"
    "<BASE-VARIANT ID=\"BV\"><SHORT-NAME>EngineBase</SHORT-NAME><DTC-DOPS>\n"
    "<DTC-DOP ID=\"DOP.Base\"><SHORT-NAME>BaseDtcs</SHORT-NAME><DTCS>\n"
    "<DTC ID=\"DTC.P0100\"><SHORT-NAME>P0100</SHORT-NAME><TROUBLE-CODE>256</TROUBLE-CODE><TEXT>Air flow</TEXT></DTC>\n"
    "<DTC ID=\"DTC.P0200\"><SHORT-NAME>P0200</SHORT-NAME><TROUBLE-CODE>512</TROUBLE-CODE><TEXT>Injector</TEXT></DTC>\n"
    "</DTCS></DTC-DOP></DTC-DOPS></BASE-VARIANT>\n</BASE-VARIANTS></DIAG-LAYER-CONTAINER></ODX>\n";

std::string ecuDocument(bool dtcRef) {
    return std::string("<ODX>\n<DIAG-LAYER-CONTAINER ID=\"DLC.Variants\"><SHORT-NAME>Variants</SHORT-NAME>") +
           "<ECU-VARIANTS>\n<ECU-VARIANT ID=\"EV\"><SHORT-NAME>Engine2</SHORT-NAME><DTC-DOPS>\n"
           "<DTC-DOP ID=\"DOP.Ecu\"><SHORT-NAME>EcuDtcs</SHORT-NAME><DTCS>\n"
           "<DTC ID=\"DTC.P0300\"><SHORT-NAME>P0300</SHORT-NAME><TROUBLE-CODE>768</TROUBLE-CODE>"
           "<TEXT>Misfire</TEXT></DTC>\n" +
           (dtcRef ? "<DTC-REF ID-REF=\"DTC.P0200\" DOCREF=\"EngineBase\" DOCTYPE=\"LAYER\"/>\n" : "") +
           "</DTCS></DTC-DOP></DTC-DOPS>\n"
           "<PARENT-REFS><PARENT-REF ID-REF=\"BV\" DOCREF=\"Base\" DOCTYPE=\"CONTAINER\"/></PARENT-REFS>"
           "</ECU-VARIANT>\n"
           "<ECU-VARIANT ID=\"EV3\"><SHORT-NAME>Engine3</SHORT-NAME>"
           "<PARENT-REFS><PARENT-REF ID-REF=\"EV\"/></PARENT-REFS></ECU-VARIANT>\n"
           "</ECU-VARIANTS></DIAG-LAYER-CONTAINER></ODX>\n";
}

struct VariantFiles {
    TempDir dir;
    std::string base = dir.file("base.odx-d");
    std::string ecu = dir.file("ecu.odx-d");
    std::string db = dir.file("faults.db");

    explicit VariantFiles(bool dtcRef = true) {
        qelttest::writeFile(base, kBaseDocument);
        qelttest::writeFile(ecu, ecuDocument(dtcRef));
        EXPECT_EQ(runTool({"init", db}).status, 0);
    }
};

// The files given are one set, in any order: references resolve across them.
TEST(OdxSet, ABaseAndAnEcuVariantGivenAsTwoFiles) {
    VariantFiles files;
    const ToolRun list = runTool({"odx", "list", files.ecu, files.base});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out,
              "LAYER       KIND          DTCS\n"
              "Engine2     ECU-VARIANT   3\n"
              "Engine3     ECU-VARIANT   3\n"
              "EngineBase  BASE-VARIANT  2\n");
    const ToolRun run = runTool({"import", files.db, files.base, files.ecu, "--ecu", "Engine3=3"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "3 faults imported into " + files.db + "\n");
    EXPECT_EQ(lookup(files.db, {"--ecu", "3", "--raw", "000100", "000200", "000300"}),
              "CODE    FOUND  LABEL     STATUS  TYPE  HELP\n"
              "000100  yes    Air flow  0       0\n"
              "000200  yes    Injector  0       0\n"
              "000300  yes    Misfire   0       0\n");
}

// A DOCREF's kind is judged once the whole set is read: the document it
// names may be in a file given after the one that names it.
TEST(OdxSet, ADocrefOfTheOtherKindIsWarnedOfWhereverItsDocumentIs) {
    VariantFiles files;
    std::string ecu = ecuDocument(true);
    const std::string named = "DOCREF=\"Base\" DOCTYPE=\"CONTAINER\"";
    ecu.replace(ecu.find(named), named.size(), "DOCREF=\"Base\" DOCTYPE=\"LAYER\"");
    qelttest::writeFile(files.ecu, ecu);
    const ToolRun list = runTool({"odx", "list", files.ecu, files.base});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.err, "qelt: warning: " + files.ecu +
                            ": line 8: PARENT-REF DOCTYPE=\"LAYER\" names Base, which is a container; taken as that "
                            "container\n");
    EXPECT_EQ(list.out,
              "LAYER       KIND          DTCS\n"
              "Engine2     ECU-VARIANT   3\n"
              "Engine3     ECU-VARIANT   3\n"
              "EngineBase  BASE-VARIANT  2\n");
}

// The DTCs an import reads are counted over all the files of the set.
TEST(OdxSet, TheDtcsOfAllTheFilesAreCappedTogether) {
    TempDir dir;
    const std::string first = dir.file("first.odx-d");
    const std::string second = dir.file("second.odx-d");
    constexpr std::size_t kCap = 250000;
    const std::size_t half = kCap / 2;
    qelttest::writeFile(first, manyDtcs(half));
    qelttest::writeFile(second, renamedContainer(manyDtcs(half + 1), "E"));
    const ToolRun run = runTool({"odx", "list", first, second});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "qelt: " + second + ": line 2: DTC number 250001: an import reads at most 250000 DTCs\n");
}

// A DTC's place names its file when the source is several.
TEST(OdxSet, APlaceInASetNamesItsFile) {
    VariantFiles files;
    const ToolRun run =
        runTool({"import", files.db, files.base, files.ecu, "--ecu", "EngineBase=7", "--ecu", "Engine2=7"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "qelt: " + files.base + ", " + files.ecu + ": " + files.base +
                           ", line 5, layer EngineBase, DTC P0100: the same ECU, method code and raw code as " +
                           files.base +
                           ", line 5, layer Engine2, DTC P0100 (--allow-duplicates imports it all the same)\n");
}

// The ECU variants without their base: listed, the missing parent marked and
// named; imported only when asked, without the parent's DTCs.
TEST(OdxSet, AMissingParentIsNamedAndImportedOnlyWhenAsked) {
    VariantFiles files(false);
    const std::string missing =
        "layer Engine2: PARENT-REF BV in Base: the document Base is in none of the files read (" + files.ecu +
        "); give the file that holds it too";
    const ToolRun list = runTool({"odx", "list", files.ecu});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out,
              "LAYER    KIND         DTCS  MISSING-PARENTS\n"
              "Engine2  ECU-VARIANT  1     BV in Base\n"
              "Engine3  ECU-VARIANT  1     through Engine2\n");
    EXPECT_EQ(list.err, "qelt: warning: " + missing + "\n");

    const ToolRun refused = runTool({"import", files.db, files.ecu, "--ecu", "Engine3=3"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "qelt: " + missing + " (--without-missing-parents imports the layer without the parent's DTCs)\n");
    EXPECT_EQ(lookup(files.db, {"--ecu", "3", "--raw", "000300"}),
              "CODE    FOUND  LABEL  STATUS  TYPE  HELP\n000300  no\n");

    const ToolRun run = runTool({"import", files.db, files.ecu, "--ecu", "Engine3=3", "--without-missing-parents"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "qelt: warning: " + missing + "; the parent's DTCs are not imported\n");
    EXPECT_EQ(lookup(files.db, {"--ecu", "3", "--raw", "000100", "000300"}),
              "CODE    FOUND  LABEL    STATUS  TYPE  HELP\n"
              "000100  no\n"
              "000300  yes    Misfire  0       0\n");
}

// Whether the set is files or an archive, the document that is not there is
// named, with where it was looked for; a file given beside the archive completes it.
TEST(OdxSet, AReferenceToADocumentNotInTheSetNamesIt) {
    struct Case {
        std::string name;
        std::vector<std::string> files;  // "ecu.pdx" is the archive of ECU alone
        std::vector<std::string> options;
        std::string err;  // empty: imported
    };
    const std::string parentRef = "layer Engine2: PARENT-REF BV in Base: ";
    const std::string asked = " (--without-missing-parents imports the layer without the parent's DTCs)";
    const Case cases[] = {
        {"archive lacks parent", {"ecu.pdx"}, {}, parentRef + "the archive PDX lacks the document Base" + asked},
        {"archive lacks DTC",
         {"ecu.pdx"},
         {"--without-missing-parents"},
         "layer Engine2: DTC-DOP EcuDtcs: DTC-REF DTC.P0200 in EngineBase: the archive PDX lacks the document "
         "EngineBase"},
        {"files lack DTC",
         {"ecu.odx-d"},
         {"--without-missing-parents"},
         "layer Engine2: DTC-DOP EcuDtcs: DTC-REF DTC.P0200 in EngineBase: the document EngineBase is in none of the "
         "files read (ECU); give the file that holds it too"},
        {"archive and a file", {"ecu.pdx", "base.odx-d"}, {}, ""},
        {"same document twice",
         {"base.odx-d", "ecu.odx-d", "base.odx-d"},
         {},
         "BASE: line 2: the document (DIAG-LAYER-CONTAINER) Base is read twice: BASE has it too"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VariantFiles files;
        const std::string pdx = files.dir.file("ecu.pdx");
        writeArchive(pdx, {{"index.xml", "<CATALOG/>"}, {"ecu.odx-d", ecuDocument(true)}});
        std::vector<std::string> args = {"import", files.db};
        for (const std::string& file : c.files) {
            args.push_back(files.dir.file(file));
        }
        args.insert(args.end(), {"--ecu", "Engine2=2"});
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = runTool(args);
        std::string err = c.err;
        for (const auto& [placeholder, path] :
             {std::pair<std::string, std::string>{"PDX", pdx}, {"ECU", files.ecu}, {"BASE", files.base}}) {
            for (std::size_t at = err.find(placeholder); at != std::string::npos; at = err.find(placeholder, at)) {
                err.replace(at, placeholder.size(), path);
                at += path.size();
            }
        }
        EXPECT_EQ(run.status, err.empty() ? 0 : 1);
        EXPECT_EQ(run.err, err.empty() ? "" : "qelt: " + err + "\n");
    }
}

// CSV files are imported one at a time; ODX with them is no set.
TEST(OdxSet, ACsvFileAmongOthersIsAUsageError) {
    VariantFiles files;
    const std::string csv = files.dir.file("faults.csv");
    const std::string other = files.dir.file("more.csv");
    qelttest::writeFile(csv, "ecu,method_code\n1,P1\n");
    qelttest::writeFile(other, "ecu,method_code\n1,P2\n");
    struct Case {
        std::vector<std::string> files;
        std::string err;
    };
    const Case cases[] = {
        {{csv, files.base},
         csv + " is read as CSV and " + files.base +
             " as ODX: a CSV file is imported on its own, ODX and PDX files together"},
        {{files.base, files.ecu, csv},
         csv + " is read as CSV and " + files.base + " and " + files.ecu +
             " as ODX: a CSV file is imported on its own, ODX and PDX files together"},
        {{csv, other},
         csv + " and " + other +
             " are read as CSV: one CSV file is imported at a time (only ODX and PDX files are read "
             "together)"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"import", files.db};
        args.insert(args.end(), c.files.begin(), c.files.end());
        const ToolRun run = runTool(args);
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "qelt: " + c.err + "\n");
    }
    EXPECT_EQ(lookup(files.db, {"--ecu", "1", "P1"}), "CODE  FOUND  LABEL  STATUS  TYPE\nP1    no\n");
}

}  // namespace
