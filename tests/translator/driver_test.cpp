// The translation driver through its public entry points: golden files of the bundled
// example, the err file's listing and error lines for faulty models (a table of
// models and the error lines they must produce), every translator result code with
// the texts left in g_errorStorage, and the files each outcome leaves on disk.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/Pipeline.h"
#include "files/number_format.h"
#include "helpers.h"
#include "run/ErrorStorage.h"
#include "support/LimitedChild.h"
#include "translator/translator.h"
#include "translator/translator_internal.h"

namespace {

const std::string DATA = std::string(CHAINWELL_TEST_DATA_DIR) + "/translator/";
const std::string EXAMPLE = std::string(CHAINWELL_SOURCE_DIR) + "/examples/bufferexample.mdl";

class Driver : public TempDirTest {
protected:
    int run(const std::string& text)
    {
        g_errorStorage.clear();
        return t_mg(model(text).c_str());
    }
    std::string err() const { return readFile(path("m.err")); }
};

TEST_F(Driver, ExampleFileIsTheBuiltInModelText)
{
    EXPECT_EQ(readFile(EXAMPLE),
              "module bufferexample [200];\n#define size 200\n#define lambda 0.9\n#define mu 1.0 \n\n"
              "for (i ;0; size-2){\n    [i]->lambda [i+1];\n}\n\nfor (i; 0; size-2){\n    [i+1]->mu [i];\n}\n");
}

// A few states of a larger box, met against the state order, with valuations of states in
// and out of the chain (and one set twice, one set to 0): rows in state order, runs of
// absent states between them.
TEST_F(Driver, SparseBoxGoldenFiles)
{
    const std::string src = path("sparse.mdl");
    writeFile(src, readFile(DATA + "sparse.mdl"));
    g_errorStorage.clear();
    ASSERT_EQ(t_mg(src.c_str()), 0) << g_errorStorage.get();
    for (const char* ext : {".map", ".mtx", ".val", ".err"})
        EXPECT_EQ(readFile(path(std::string("sparse") + ext)), readFile(DATA + "sparse" + ext)) << ext;
}

TEST_F(Driver, ExampleGoldenFiles)
{
    std::string src = path("bufferexample.mdl");
    writeFile(src, readFile(EXAMPLE));
    g_errorStorage.clear();
    ASSERT_EQ(t_mg(src.c_str()), 0);
    EXPECT_EQ(g_errorStorage.get(), "");
    for (const char* ext : {".map", ".mtx", ".val", ".err"})
        EXPECT_EQ(readFile(path(std::string("bufferexample") + ext)), readFile(DATA + "bufferexample" + ext)) << ext;
    std::string mtx = readFile(path("bufferexample.mtx"));
    EXPECT_EQ(mtx.find("module bufferexample[200];\n1 2,0.900000\n2 3,0.900000 1,1.000000\n"), 0u);
    EXPECT_NE(mtx.find("\n1 199,1.000000\n"), std::string::npos);
}

// The size and a 64-bit FNV-1a hash of a text, as the checksum goldens give them.
std::string sizeAndHash(const std::string& text)
{
    uint64_t hash = 0xCBF29CE484222325ull;
    for (const char c : text)
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return std::to_string(text.size()) + " " + hex;
}

// Many small loops nested deep (a polling system of ten stations: 240 nests of 8 or 9
// loops of two passes around one statement each, 89,600 transitions and valuations of
// states in and out of the chain): the generated files by size and checksum
// (polling_10.sums: extension, size, hash), as the translator wrote them when it read
// every loop body on every pass.
TEST_F(Driver, ManySmallLoopsGoldenChecksums)
{
    const std::string src = path("polling_10.mdl");
    writeFile(src, readFile(DATA + "polling_10.mdl"));
    g_errorStorage.clear();
    ASSERT_EQ(t_mg(src.c_str()), 0) << g_errorStorage.get();
    std::istringstream sums(readFile(DATA + "polling_10.sums"));
    std::string ext, size, hash;
    int files = 0;
    while (sums >> ext >> size >> hash) {
        EXPECT_EQ(sizeAndHash(readFile(path("polling_10." + ext))), size + " " + hash) << ext;
        ++files;
    }
    EXPECT_EQ(files, 4);
}

struct ErrCase {
    const char* name;
    std::string model;
    std::string errorLines;  // what follows the listing and its newline
};

void PrintTo(const ErrCase& c, std::ostream* os)
{
    *os << ::testing::PrintToString(c.model);
}

class SyntaxErrors : public Driver, public ::testing::WithParamInterface<ErrCase> { };

TEST_P(SyntaxErrors, ErrFileLines)
{
    const ErrCase& c = GetParam();
    ASSERT_EQ(run(c.model), 1);
    std::string e = err();
    ASSERT_GE(e.size(), c.errorLines.size());
    EXPECT_EQ(e.substr(e.size() - c.errorLines.size()), c.errorLines) << e;
    // Only the err file is written after a failed translation.
    EXPECT_FALSE(fileExists(path("m.map")));
    EXPECT_FALSE(fileExists(path("m.mtx")));
    EXPECT_FALSE(fileExists(path("m.val")));
}

INSTANTIATE_TEST_SUITE_P(
    Models, SyntaxErrors,
    ::testing::Values(
        ErrCase{"NoName", "module [3];",
                "\n1,9: Ocekavan identifikator\n1,10: Ocekavan symbol '['\n1,11: Neocekavany symbol\n"
                "1,11: Vyraz mimo ocekavany rozsah\n"},
        ErrCase{"ZeroSize", "module m[0];", "\n1,12: Vyraz mimo ocekavany rozsah\n"},
        ErrCase{"NoClosingBracket", "module m[3;", "\n1,12: Ocekavan symbol ']'\n"},
        ErrCase{"NoModule", "modul m[3];",
                "\n1,6: Ocekavan symbol 'module'\n1,8: Ocekavan symbol '['\n1,9: Neocekavany symbol\n"
                "1,9: Vyraz mimo ocekavany rozsah\n"},
        ErrCase{"NoSemicolonAfterHeader", "module m[3]\n[0] = x;", "\n2,2: Ocekavan symbol ';'\n"},
        ErrCase{"UnknownName", "module m[3];\n[0] = x;", "\n2,8: Neznamy identifikator\n"},
        ErrCase{"MissingParen", "module m[3];\n[0] = (1;", "\n2,10: Ocekavan symbol ')'\n2,10: Ocekavan symbol ';'\n"},
        ErrCase{"NoArrowOrEquals", "module m[3];\n[0] 1;",
                "\n2,6: Ocekavan symbol '->' nebo '='\n2,6: Ocekavan symbol ';'\n2,6: Neocekavany symbol\n"},
        ErrCase{"ForWithoutParen", "module m[3];\nfor i; 0; 1){}", "\n2,6: Ocekavan symbol '('\n"},
        ErrCase{"ForWithoutName", "module m[3];\nfor (; 0; 1){}", "\n2,7: Ocekavan identifikator\n"},
        ErrCase{"ForWithoutBrace", "module m[3];\nfor (i; 0; 1) [0]=1; }",
                "\n2,16: Ocekavan symbol '{'\n2,17: Neocekavany symbol\n2,23: Ocekavan symbol '}'\n"
                "2,17: Neocekavany symbol\n2,23: Ocekavan symbol '}'\n"},
        ErrCase{"BodyNotClosed", "module m[3];\nfor (i; 0; 1) { [i] = 1;",
                "\n2,25: Ocekavan symbol '}'\n2,25: Ocekavan symbol '}'\n"},
        ErrCase{"SkippedBodyNotClosed", "module m[3];\nfor (i; 1; 0) { [i] = 1; for (j; 0; 1) { }",
                "\n2,43: Ocekavan symbol '}'\n"},
        ErrCase{"DivisionByZero", "module m[3];\n[0] = 1/0;", "\n2,11: Deleni nulou\n"},
        ErrCase{"TooManyStates", "module m[50000,50000];", "\n1,22: Prekrocen maximalni pocet stavu\n"},
        ErrCase{"TwentyDimensions", "module m[1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1];",
                "\n1,50: Prekrocen maximalni pocet dimenzi\n"},
        ErrCase{"NameExists", "module m[3];\n#define a 1\n#define a 2\n", "\n4,1: Identifikator jiz existuje\n"},
        ErrCase{"LoopVariableExists", "module m[3];\n#define i 1\nfor (i; 0; 1) { [i] = 1; }",
                "\n3,16: Identifikator jiz existuje\n"},
        ErrCase{"BadExponent", "module m[3];\n[0] = 1e;", "\n2,9: Spatny format cisla\n"},
        ErrCase{"DefineAfterStatement", "module m[3];\n[0] = 1; #define a 2\n[1] = a;",
                "\n2,17: Neocekavany symbol\n3,8: Neznamy identifikator\n"},
        ErrCase{"CoordinateOutOfRange", "module m[3];\n[3] -> 1 [0];",
                "\n2,4: Vyraz mimo ocekavany rozsah\n2,4: Ocekavan symbol '->' nebo '='\n"
                "2,4: Ocekavan symbol ';'\n2,4: Neocekavany symbol\n2,14: Ocekavan symbol '->' nebo '='\n"},
        // Decided faults: a lone "." is code 19; a state reference with more
        // coordinates than dimensions is code 17; rates must be finite and not
        // negative; integers must fit in 32 bits.
        ErrCase{"LonePoint", "module m[3];\n[0] = .;", "\n2,8: Spatny format cisla\n"},
        ErrCase{"TooManyCoordinates", "module m[3];\n[0,0] = 1;", "\n2,6: Prekrocen maximalni pocet dimenzi\n"},
        ErrCase{"NegativeRateInLoop", "module m[3];\nfor (i; 0; 1) {\n  [i+1] -> -1 [i];\n}",
                "\n3,16: Vyraz mimo ocekavany rozsah\n3,16: Vyraz mimo ocekavany rozsah\n"},
        // A loop body is read from the text once and replayed on the later passes; what
        // each pass raises, and where, is what reading it again would raise.
        ErrCase{"BadNumberInLoopBody", "module m[3];\nfor (i; 0; 2) {\n  [i] = 1e;\n}",
                "\n3,11: Spatny format cisla\n3,11: Spatny format cisla\n3,11: Spatny format cisla\n"},
        ErrCase{"LonePointInNestedLoops", "module m[2,2];\nfor (i;0;1){ for (j;0;1){ [i,j] = .; } }",
                "\n2,36: Spatny format cisla\n2,36: Spatny format cisla\n2,36: Spatny format cisla\n"
                "2,36: Spatny format cisla\n"},
        ErrCase{"UnknownNameInLoopBody", "module m[3];\nfor (i; 0; 1) {\n  [i] = x;\n}",
                "\n3,10: Neznamy identifikator\n3,10: Neznamy identifikator\n"},
        ErrCase{"InnerLoopWithoutName", "module m[3];\nfor (i; 0; 1) { for (; 0; 1) { [i] = 1; } }",
                "\n2,23: Ocekavan identifikator\n2,23: Ocekavan identifikator\n"},
        ErrCase{"BadNumberInSkippedBody", "module m[3];\nfor (i; 1; 0) { [i] = 1e; }\n[0] = 2e;",
                "\n3,9: Spatny format cisla\n"},
        ErrCase{"InfiniteRate", "module m[3];\n[0] -> 1e39 [1];", "\n2,14: Vyraz mimo ocekavany rozsah\n"},
        ErrCase{"RateBeyondSinglePrecision", "module m[3];\n[0] -> 1e30*1e30 [1];",
                "\n2,19: Vyraz mimo ocekavany rozsah\n"},
        ErrCase{"ValuationBeyond32Bits", "module m[3];\n[0] = 3e9;", "\n2,11: Vyraz mimo ocekavany rozsah\n"},
        ErrCase{"LoopBoundBeyond32Bits", "module m[3];\nfor (i; 0; 3e9) { [0] = 1; }",
                "\n2,16: Vyraz mimo ocekavany rozsah\n"},
        ErrCase{"SizeBeyond32Bits", "module m[3e9];", "\n1,14: Vyraz mimo ocekavany rozsah\n"},
        // "!" ends the input: the rules that read on after a missing ")", "]" or "}" find
        // nothing behind it, so the text after it raises nothing.
        ErrCase{"BangInParentheses", "module m[3];\n[0] = (1 ! ) + x;\n[1] = y;",
                "\n2,11: Ocekavan symbol ')'\n2,11: Ocekavan symbol ';'\n"},
        ErrCase{"BangInDimensions", "module m[3 ! x];\n[0] = y;", "\n1,13: Ocekavan symbol ']'\n"},
        ErrCase{"BangInLoopBody", "module m[3];\nfor (i; 0; 1) { [i] = 1; !\n} [0] = x;",
                "\n2,27: Ocekavan symbol '}'\n2,27: Ocekavan symbol '}'\n"},
        // Nesting deeper than 1000 parentheses: reported where the limit is reached.
        ErrCase{"ParenthesesTooDeep",
                "module m[3];\n[0] = " + std::string(1001, '(') + "1" + std::string(1001, ')') + ";",
                "\n2,1008: Prilis hluboke vnoreni\n"},
        ErrCase{"CoordinateBeyond32Bits", "module m[3];\n[1e10] = 1;",
                "\n2,7: Vyraz mimo ocekavany rozsah\n2,7: Ocekavan symbol '->' nebo '='\n"
                "2,7: Ocekavan symbol ';'\n2,7: Neocekavany symbol\n"}),
    [](const ::testing::TestParamInfo<ErrCase>& info) { return std::string(info.param.name); });

TEST_F(Driver, ErrorsInsideLoopsAndTheEleventhError)
{
    // Twelve passes raise code 7 at the same place; the err file keeps ten of them,
    // the collector keeps a text for every one.
    std::string text = "module m [20];\n#define n 11\nfor (i; 0; n){\n    [i] = x;\n}\n";
    ASSERT_EQ(run(text), 1);
    std::string expected = " 1: module m [20];\n 2: #define n 11\n 3: for (i; 0; n){\n 4:     [i] = x;\n 5: }\n\n";
    for (int i = 0; i < 10; ++i)
        expected += "4,12: Neznamy identifikator\n";
    EXPECT_EQ(err(), expected);
    std::string summary;
    for (int i = 0; i < 10; ++i)
        summary += "Error parsing file \n\n";
    summary += " and 2 more...";
    EXPECT_EQ(g_errorStorage.get(), summary);
}

TEST_F(Driver, SeveralErrorsInOrderRaised)
{
    std::string text = "module m [5];\n#define a 1\nfor (i; 0; 1){\n    [i]->b [i+1];\n}\n[7] = 1;\n[0] -> 1 [1]\n";
    ASSERT_EQ(run(text), 1);
    EXPECT_EQ(err(), " 1: module m [5];\n 2: #define a 1\n 3: for (i; 0; 1){\n 4:     [i]->b [i+1];\n 5: }\n"
                     " 6: [7] = 1;\n 7: [0] -> 1 [1]\n\n"
                     "4,11: Neznamy identifikator\n4,11: Neznamy identifikator\n6,4: Vyraz mimo ocekavany rozsah\n"
                     "6,4: Ocekavan symbol '->' nebo '='\n6,4: Ocekavan symbol ';'\n6,4: Neocekavany symbol\n"
                     "8,1: Ocekavan symbol ';'\n");
}

TEST_F(Driver, ListingPiecesOfSeventyNineCharacters)
{
    std::string longLine = "module m[1];" + std::string(150, ' ') + "\n";
    ASSERT_EQ(run(longLine + "[0] = 1;"), 0);
    EXPECT_EQ(err(), " 1: " + longLine.substr(0, 79) + " 2: " + longLine.substr(79, 79) +
                         " 3: " + longLine.substr(158) + " 4: [0] = 1;\nNo errors");
}

TEST_F(Driver, SyntaxErrorLeavesEarlierFilesInPlace)
{
    ASSERT_EQ(run("module m[2];\n[0]->1 [1]; [1]->1 [0];"), 0);
    std::string map = readFile(path("m.map"));
    std::string mtx = readFile(path("m.mtx"));
    ASSERT_EQ(run("module m[2];\n[0]->1 [2];"), 1);
    EXPECT_EQ(readFile(path("m.map")), map);
    EXPECT_EQ(readFile(path("m.mtx")), mtx);
    // Coordinate out of range, then the statement's ";" is missing and the "]" is
    // skipped: one text per syntax error.
    EXPECT_EQ(g_errorStorage.get(), "Error parsing file \n\nError parsing file \n\nError parsing file \n\n");
}

TEST_F(Driver, MissingSourceIsCodeTwo)
{
    std::string src = path("none.mdl");
    g_errorStorage.clear();
    EXPECT_EQ(t_mg(src.c_str()), 2);
    // The message ends with a blank and the format adds one before the quoted path.
    std::string text = "Cannot open file  \"" + src + "\"\n";
    EXPECT_EQ(g_errorStorage.get(), text + "\n" + text + "\n");
    EXPECT_TRUE(fileExists(path("none.err")));
    EXPECT_EQ(readFile(path("none.err")), "");
}

TEST_F(Driver, UnwritableOutputIsCodeTwoAndLaterWritersStillRun)
{
    ASSERT_EQ(::mkdir(path("m.mtx").c_str(), 0755), 0);
    EXPECT_EQ(run("module m[2];\n[0]->1 [1]; [1]->1 [0];"), 2);
    EXPECT_EQ(g_errorStorage.get(), "Cannot open file  \"" + path("m.mtx") + "\"\n\n");
    EXPECT_TRUE(fileExists(path("m.map")));
    EXPECT_TRUE(fileExists(path("m.val")));
    EXPECT_EQ(err().substr(err().size() - 9), "No errors");
}

TEST_F(Driver, FailedWriteIsCodeThree)
{
    // Writing to a full device fails when the file is flushed and closed.
    if (!fileExists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    ASSERT_EQ(::symlink("/dev/full", path("m.map").c_str()), 0);
    EXPECT_EQ(run("module m[2];\n[0]->1 [1]; [1]->1 [0];"), 3);
    EXPECT_EQ(g_errorStorage.get(), "Cannot close file  \"" + path("m.map") + "\"\n\n");
    EXPECT_EQ(readFile(path("m.mtx")), "module m[2];\n1 2,1.000000\n1 1,1.000000\n");
}

// Runs t_mg on src in a child process limited to 1 GiB of address space; the child's
// exit status (as waitpid gives it) and the summary of the error collector.
testsupport::ChildRun t_mgInOneGibibyte(const std::string& src)
{
    return testsupport::runWithAddressSpaceLimit(std::size_t(1) << 30, [&](std::string& text) {
        g_errorStorage.clear();
        int code = t_mg(src.c_str());
        text = g_errorStorage.get();
        return code;
    });
}

TEST_F(Driver, OutOfMemoryIsCodeFour)
{
#if TESTSUPPORT_ADDRESS_SANITIZER
    GTEST_SKIP() << "an address-space limit does not work with the address or thread sanitizer";
#endif
    // A chain of two thousand million states needs tens of GB; a child process limited to
    // 1 GiB of address space runs out long before the loop ends.
    testsupport::ChildRun run = t_mgInOneGibibyte(
        model("module big[40000,50000];\nfor (i; 0; 39999) { for (j; 0; 49999) { [i,j] -> 1 [i,j]; } }\n"));
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 4);
    EXPECT_EQ(run.output, "Out of memory \"\"\n\n");
    EXPECT_EQ(readFile(path("m.err")).substr(0, 4), " 1: ");
}

// The record holds the states that occur, not the box: a box of 10^8 combinations with a
// few states translates in 1 GiB of address space (a line per combination would take
// 1.2 GB as arrays), and its map and val files still have a line for every one.
TEST_F(Driver, AHugeBoxWithFewStatesTranslatesInLittleMemory)
{
#if TESTSUPPORT_ADDRESS_SANITIZER
    GTEST_SKIP() << "an address-space limit does not work with the address or thread sanitizer";
#endif
    testsupport::ChildRun run = t_mgInOneGibibyte(
        model("module huge[10000,10000];\n[9999,9999] -> 1 [0,0];\n[0,0] -> 2 [9999,9999];\n[5000,1] = 3;\n"));
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    EXPECT_EQ(readFile(path("m.mtx")), "module huge[2];\n1 2,2.000000\n1 1,1.000000\n");
    const std::string header = "module huge[10000,10000];\n";
    // Every line "0\n" but one "1\n" and one "2\n" (map), or one "3\n" (val).
    struct stat st;
    ASSERT_EQ(::stat(path("m.map").c_str(), &st), 0);
    EXPECT_EQ(std::size_t(st.st_size), header.size() + 2 * std::size_t(100000000));
    ASSERT_EQ(::stat(path("m.val").c_str(), &st), 0);
    EXPECT_EQ(std::size_t(st.st_size), header.size() + 2 * std::size_t(100000000));
}

// What a translation keeps grows with the states and transitions that occur: a box of two
// thousand million combinations and ten states take a few kB.
TEST(Record, SizeFollowsTheStatesNotTheBox)
{
    const std::string source = "module big[40000,50000];\nfor (i; 0; 9) { [i, i*4999] -> 1 [9-i, (9-i)*4999]; }\n";
    for (const char* header : {"module big[40000,50000];", "module small[10,200000000];"}) {
        SCOPED_TRACE(header);
        const std::string text = header + source.substr(source.find('\n'));
        translator::MGD mgd;
        ::Run run;
        ASSERT_EQ(translator::translate(text, &mgd, run), 0);
        EXPECT_EQ(mgd.table.size(), 10);
        EXPECT_LT(translator::record_bytes(&mgd), std::size_t(64) << 10);
        translator::free_mgd(&mgd);
        EXPECT_EQ(translator::record_bytes(&mgd), std::size_t(0));
    }
}

// Once the states met fill a quarter of the box, each state's slot becomes its index and the
// transitions met so far are renumbered: a chain met against the state order (the last
// states first, a valuation before any transition) gives the files of the same chain met
// in order.
TEST_F(Driver, SlotsTurnedIntoIndexesMidwayKeepTheFiles)
{
    // A birth-death chain of 40 states: the switch comes at the 11th state met, with 18
    // transitions already met.
    const std::string inOrder = "module m[40];\nfor (i; 0; 38) { [i] -> 1 [i+1]; }\n"
                                "for (i; 0; 38) { [i+1] -> 2 [i]; }\n[3] = 4;\n[39] = 1;\n";
    const std::string reversed = "module m[40];\n[39] = 1;\nfor (i; 0; 38) { [38-i] -> 1 [39-i]; }\n"
                                 "for (i; 0; 38) { [39-i] -> 2 [38-i]; }\n[3] = 4;\n";
    std::string files[2];
    for (int k = 0; k < 2; ++k) {
        g_errorStorage.clear();
        ASSERT_EQ(t_mg(model(k == 0 ? inOrder : reversed).c_str()), 0) << g_errorStorage.get();
        for (const char* ext : {".map", ".mtx", ".val"})
            files[k] += readFile(path(std::string("m") + ext));
    }
    EXPECT_EQ(files[1], files[0]);
    std::string mtx = "module m[40];\n1 2,1.000000\n";
    for (int row = 2; row < 40; ++row)
        mtx += "2 " + std::to_string(row + 1) + ",1.000000 " + std::to_string(row - 1) + ",2.000000\n";
    EXPECT_EQ(readFile(path("m.mtx")), mtx + "1 39,2.000000\n");

    translator::MGD mgd;
    ::Run run;
    ASSERT_EQ(translator::translate(reversed, &mgd, run), 0);
    EXPECT_TRUE(mgd.table.byIndex());
    translator::free_mgd(&mgd);
}

TEST_F(Driver, ErrorsInEveryPassOfALongLoopDoNotExhaustMemory)
{
#if TESTSUPPORT_ADDRESS_SANITIZER
    GTEST_SKIP() << "an address-space limit does not work with the address or thread sanitizer";
#endif
    // Twenty million syntax errors: the collector shows ten and counts the rest, so
    // the translation ends with code 1 well inside 1 GiB.
    testsupport::ChildRun run =
        t_mgInOneGibibyte(model("module m[1];\nfor (i; 1; 2000000) { [0] = x+x+x+x+x+x+x+x+x+x; }\n"));
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    std::string summary;
    for (int i = 0; i < 10; ++i)
        summary += "Error parsing file \n\n";
    EXPECT_EQ(run.output, summary + " and 19999990 more...");
    // Two listing lines, the separating newline and the ten recorded errors.
    std::string e = err();
    EXPECT_EQ(std::count(e.begin(), e.end(), '\n'), 2 + 1 + 10);
}

// A solve of more transitions than the mtx writer takes in a batch (their text is made on
// a thread of its own beside the chain built from them), one row longer than a batch, and
// earlier files at the generated paths that are longer than the new ones: each file holds
// its new text and nothing of the earlier one.
TEST_F(Driver, LargeFilesWrittenOverLongerEarlierOnesHoldTheirTextAlone)
{
    const int n = 30000;
    const std::string source = "module m[30000];\nfor (i; 0; 29998) { [i] -> 1 [i+1]; }\n"
                               "for (i; 0; 29998) { [i+1] -> 2 [i]; }\nfor (i; 1; 40000) { [0] -> i [1]; }\n";
    for (const char* ext : {".map", ".mtx", ".val", ".err"})
        writeFile(path(std::string("m") + ext), std::string(8 << 20, 'x'));
    g_errorStorage.clear();
    ASSERT_EQ(ts_mg(model(source).c_str()), 0) << g_errorStorage.get();

    std::string mtx = "module m[30000];\n40001 2,1.000000";
    for (int rate = 1; rate <= 40000; ++rate)
        mtx += " 2," + std::to_string(rate) + ".000000";
    mtx += "\n";
    for (int row = 2; row < n; ++row)
        mtx += "2 " + std::to_string(row + 1) + ",1.000000 " + std::to_string(row - 1) + ",2.000000\n";
    mtx += "1 29999,2.000000\n";
    EXPECT_EQ(readFile(path("m.mtx")), mtx);
    std::string map = "module m[30000];\n", val = map;
    for (int row = 1; row <= n; ++row) {
        map += std::to_string(row) + "\n";
        val += "0\n";
    }
    EXPECT_EQ(readFile(path("m.map")), map);
    EXPECT_EQ(readFile(path("m.val")), val);
    EXPECT_EQ(err(), " 1: module m[30000];\n 2: for (i; 0; 29998) { [i] -> 1 [i+1]; }\n"
                     " 3: for (i; 0; 29998) { [i+1] -> 2 [i]; }\n 4: for (i; 1; 40000) { [0] -> i [1]; }\n\nNo errors");
}

TEST_F(Driver, SmallRatesKeepTheirValue)
{
    ASSERT_EQ(run("module m[2];\n[0] -> 1e-7 [1]; [1] -> 0.0000004 [0]; [0] -> 123456.7 [1];\n"), 0);
    EXPECT_EQ(readFile(path("m.mtx")), "module m[2];\n2 2,1e-07 2,123456.703125\n1 1,4e-07\n");
}

// A rate whose text is longer than most, between short ones.
TEST_F(Driver, LargeRatesAreWrittenInFull)
{
    ASSERT_EQ(run("module m[2];\n[0] -> 0.5 [1]; [0] -> 1e30 [1]; [0] -> 2 [1]; [1] -> 1e30 [0];\n"), 0);
    EXPECT_EQ(readFile(path("m.mtx")),
              "module m[2];\n3 2,0.500000 2,1000000015047466219876688855040.000000 2,2.000000\n"
              "1 1,1000000015047466219876688855040.000000\n");
}

TEST(RateText, FixedWhenItReadsBackOtherwiseShortestExponent)
{
    EXPECT_EQ(rate_text(double(0.9f)), "0.900000");
    EXPECT_EQ(rate_text(1.0), "1.000000");
    EXPECT_EQ(rate_text(0.0), "0.000000");
    EXPECT_EQ(rate_text(double(1e-7f)), "1e-07");
    EXPECT_EQ(rate_text(double(1.2345678e-5f)), "1.2345678e-05");
    EXPECT_EQ(rate_text(double(0.3333333f)), "3.333333e-01");
    EXPECT_EQ(rate_text(1e30), "1000000000000000019884624838656.000000");
    for (float f : {1e-30f, 3.1415927f, 7.5e-6f, 0.1f, 65504.5f, 1.17549435e-38f}) {
        std::string t = rate_text(double(f));
        EXPECT_EQ(std::strtof(t.c_str(), nullptr), f) << t;
    }
}

TEST_F(Driver, NoFixedLimits)
{
    // A constant table of several hundred names, a long number text, a long path.
    std::string text = "module m[2];\n";
    for (int i = 0; i < 300; ++i)
        text += "#define c" + std::to_string(i) + " " + std::to_string(i) + "\n";
    text += "[1] = c299 + 0." + std::string(400, '0') + "1e401;\n";
    std::string deep = dir;
    for (int i = 0; i < 12; ++i) {
        deep += "/" + std::string(100, 'd');
        ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
    }
    std::string src = deep + "/long.name.mdl";
    writeFile(src, text);
    g_errorStorage.clear();
    ASSERT_EQ(t_mg(src.c_str()), 0) << g_errorStorage.get();
    EXPECT_EQ(readFile(deep + "/long.name.val"), "module m[2];\n0\n300\n");
}

TEST_F(Driver, IdentifiersKeepFifteenCharacters)
{
    ASSERT_EQ(run("module abcdefghijklmnopq[2];\n#define abcdefghijklmnoXYZ 1\n[abcdefghijklmnoQQ] = 5;"), 0);
    EXPECT_EQ(readFile(path("m.val")), "module abcdefghijklmno[2];\n0\n5\n");
}

// The limits that the fuzz target lowers: a header over the state limit is a syntax error,
// and a translation that uses up its steps stops as a cancelled one does, even inside a
// loop of two thousand million passes. The limits belong to the run they are given to.
TEST_F(Driver, LoweredLimitsBoundStatesAndSteps)
{
    TranslationLimits limits;
    auto translate = [this, &limits](const std::string& text) {
        ::Run run;
        run.limits = limits;
        const int code = chainwell::translateToFiles(model(text).c_str(), SolveOptions(), DefineValues(), run);
        limits = run.limits;
        return code;
    };
    limits.states = 100;
    EXPECT_EQ(translate("module m[10,10];\n[0,0] -> 1 [1,0];\n[1,0] -> 1 [0,0];\n"), 0);
    EXPECT_EQ(translate("module m[101];\n"), 1);
    EXPECT_NE(err().find("Prekrocen maximalni pocet stavu"), std::string::npos);
    limits.steps = 1000;
    EXPECT_EQ(translate("module m[2];\nfor (i; 0; 2000000000) { [0] -> 1 [1]; [1] -> 1 [0]; }\n"),
              translator::TR_CANCELLED);
    EXPECT_EQ(limits.steps, 0);
    EXPECT_EQ(translate("module m[101];\n"), 1);
    // A run of its own has the language's limits.
    EXPECT_EQ(run("module m[101];\n"), 0);
}

struct NameCase {
    const char* src;
    const char* stem;
};

TEST(NameWithoutExt, CutsTheExtensionOfTheFileNameOnly)
{
    for (const NameCase& c : {NameCase{"D:\\models\\queue.txt", "D:\\models\\queue"},
                              NameCase{"/home/u/my.models/queue", "/home/u/my.models/queue"},
                              NameCase{"archive.tar.gz", "archive.tar"}, NameCase{"a/b.c\\d", "a/b.c\\d"},
                              NameCase{"x.mdl", "x"}, NameCase{"noext", "noext"}, NameCase{".hidden", ""}}) {
        std::string stem;
        name_without_ext(stem, c.src);
        EXPECT_EQ(stem, c.stem) << c.src;
    }
}

// The names of the files in the scratch directory, sorted.
std::vector<std::string> listing(const std::string& dir)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* entry = ::readdir(d)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A model source that one of the generated files would replace, by its name or through
// a link: result 2 and one text, whether only translating or also solving, and no file
// written or changed.
TEST_F(Driver, GeneratedFileThatWouldReplaceTheSourceIsRefused)
{
    const std::string text = "module q[2];\n[0]->1 [1]; [1]->1 [0];\n";
    struct Case {
        const char* label;
        const char* source;              // the path translated
        std::vector<const char*> setUp;  // "name" a file with the model, "name>target" a symbolic
                                         // link, "name=target" a hard link
    };
    const Case cases[] = {
        {"val", "queue.val", {"queue.val"}},
        {"map", "queue.map", {"queue.map"}},
        {"mtx", "queue.mtx", {"queue.mtx"}},
        {"err", "queue.err", {"queue.err"}},
        {"pbt", "queue.pbt", {"queue.pbt"}},
        {"generated name links to the source", "q.mdl", {"q.mdl", "q.val>q.mdl"}},
        {"source links to a generated name", "q.mdl", {"q.mtx", "q.mdl>q.mtx"}},
        {"hard link", "q.mdl", {"q.mdl", "q.err=q.mdl"}},
        {"through another directory", "sub/../q.mdl", {"sub/", "q.mdl", "q.map>sub/../q.mdl"}},
    };
    for (const Case& c : cases) {
        for (bool solveToo : {false, true}) {
            SCOPED_TRACE(std::string(c.label) + (solveToo ? ", solving" : ", translating"));
            testsupport::ScratchDir scratch;
            const std::string at = scratch.path() + "/";
            for (std::string item : c.setUp) {
                const size_t link = item.find_first_of(">=");
                if (item.back() == '/')
                    ASSERT_EQ(::mkdir((at + item).c_str(), 0755), 0);
                else if (link == std::string::npos)
                    writeFile(at + item, text);
                else if (item[link] == '>')
                    ASSERT_EQ(::symlink(item.substr(link + 1).c_str(), (at + item.substr(0, link)).c_str()), 0);
                else
                    ASSERT_EQ(::link((at + item.substr(link + 1)).c_str(), (at + item.substr(0, link)).c_str()), 0);
            }
            const std::vector<std::string> before = listing(scratch.path());
            const std::string source = at + c.source;
            g_errorStorage.clear();
            EXPECT_EQ(solveToo ? ts_mg(source.c_str()) : t_mg(source.c_str()), 2);
            EXPECT_EQ(g_errorStorage.get(), "Generated file would replace the model source \"" + source + "\"\n\n");
            EXPECT_EQ(readFile(source), text);
            EXPECT_EQ(listing(scratch.path()), before);
        }
    }
}

// A translation that writes new generated files first removes the pbt file of the model
// solved before, whether it then only translates, fails to solve or solves; a translation
// that fails with syntax errors writes none of map, mtx and val, and keeps the earlier pbt
// that belongs to them.
TEST_F(Driver, NewGeneratedFilesRemoveTheEarlierPbt)
{
    const std::string good = "module m[2];\n[0]->1 [1]; [1]->2 [0];\n";
    struct Case {
        const char* label;
        std::string second;
        bool solveToo;
        int code;
        bool pbtAfter;
    };
    const Case cases[] = {
        {"translate only", good, false, 0, false},
        {"absorbing state", "module m[2];\n[0]->1 [1];\n", true, 12, false},
        {"two closed classes", "module m[4];\n[0]->1 [1]; [1]->1 [0]; [2]->1 [3]; [3]->1 [2];\n", true, 18, false},
        {"syntax error", "module m[2];\n[0]->x [1];\n", true, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        g_errorStorage.clear();
        ASSERT_EQ(ts_mg(model(good).c_str()), 0);
        const std::string earlier = readFile(path("m.pbt"));
        ASSERT_EQ(earlier, "module m[2];\n0.666667\n0.333333\n");
        g_errorStorage.clear();
        const std::string src = model(c.second);
        EXPECT_EQ(c.solveToo ? ts_mg(src.c_str()) : t_mg(src.c_str()), c.code);
        EXPECT_EQ(fileExists(path("m.pbt")), c.pbtAfter);
        if (c.pbtAfter) {
            EXPECT_EQ(readFile(path("m.pbt")), earlier);
        }
    }
}

// When the earlier pbt file cannot be removed, the map, mtx and val files are not
// replaced either (they would no longer belong to it): code 2 naming the pbt file.
TEST_F(Driver, EarlierPbtThatCannotBeRemovedKeepsTheEarlierFiles)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the permissions of a directory do not hold for root";
    const std::string src = model("module m[2];\n[0]->1 [1]; [1]->1 [0];");
    for (const char* ext : {".map", ".mtx", ".val", ".err", ".pbt"})
        writeFile(path(std::string("m") + ext), "earlier");
    // The files stay writable, but none can be removed from the directory.
    ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
    g_errorStorage.clear();
    const int code = t_mg(src.c_str());
    ::chmod(dir.c_str(), 0755);
    EXPECT_EQ(code, 2);
    EXPECT_EQ(g_errorStorage.get(), "Cannot open file  \"" + path("m.pbt") + "\"\n\n");
    for (const char* ext : {".map", ".mtx", ".val", ".pbt"})
        EXPECT_EQ(readFile(path(std::string("m") + ext)), "earlier") << ext;
    EXPECT_EQ(err().substr(err().size() - 9), "No errors");
}

}  // namespace
