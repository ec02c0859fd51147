// Comments, min and max, and #define lines before the header, through whole models: each
// case is translated with t_mg and compared by the error lines of its err file and, when it
// translates, by its map header and val file (valuations show the values of expressions).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/Pipeline.h"
#include "helpers.h"
#include "run/ErrorStorage.h"

namespace {

struct ModelCase {
    const char* name;
    std::string source;
    // The part of the err file after the listing: "No errors" or its error lines.
    std::string errors;
    // When the translation succeeds: the val file (its header shows the dimensions).
    std::string val;
};

void PrintTo(const ModelCase& c, std::ostream* os)
{
    *os << c.source;
}

class LanguageAdditions : public TempDirTest, public ::testing::WithParamInterface<ModelCase> { };

// The err file after its listing: the listing ends with the source and one newline.
std::string errorPart(const std::string& err, const std::string& source)
{
    std::string listing;
    int piece = 0;
    for (size_t at = 0; at < source.size();) {
        size_t end = source.find('\n', at);
        end = end == std::string::npos ? source.size() : end + 1;
        end = std::min(end, at + 79);
        char number[16];
        std::snprintf(number, sizeof number, "%2d: ", ++piece);
        listing += number + source.substr(at, end - at);
        at = end;
    }
    listing += "\n";
    EXPECT_EQ(err.substr(0, listing.size()), listing);
    return err.size() >= listing.size() ? err.substr(listing.size()) : err;
}

TEST_P(LanguageAdditions, Translate)
{
    const ModelCase& c = GetParam();
    g_errorStorage.clear();
    const int code = t_mg(model(c.source).c_str());
    EXPECT_EQ(errorPart(readFile(path("m.err")), c.source), c.errors);
    if (c.val.empty()) {
        EXPECT_EQ(code, 1);
        EXPECT_FALSE(fileExists(path("m.val")));
    } else {
        EXPECT_EQ(code, 0);
        EXPECT_EQ(readFile(path("m.val")), c.val);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Models, LanguageAdditions,
    ::testing::Values(
        // ---- comments
        ModelCase{"LineAndBlockComments",
                  "// a queue\nmodule m[3]; // three states\n/* valuations\n   follow */\n[1] = 7; // [2] = 9;\n"
                  "[2] = /* inside */ 8;\n",
                  "No errors", "module m[3];\n0\n7\n8\n"},
        ModelCase{"CommentsBetweenAnySymbols",
                  "module/**/m/**/[/**/2/**/]/**/;#define/**/a/**/3\n[/**/1/**/]/**/=/**/a/**/-/**/1/**/;", "No errors",
                  "module m[2];\n0\n2\n"},
        // "/" divides; "//" and "/*" start comments, also right after a "/".
        ModelCase{"SlashStillDivides",
                  "module m[4];\n[0] = 8/2;\n[1] = 8 / /*c*/ 4;\n[2] = 9/ // c\n3;\n[3] = 8/*/2*/;", "No errors",
                  "module m[4];\n4\n2\n3\n8\n"},
        // "/*" comments do not nest, and a "!" in a comment does not end the input.
        ModelCase{"BlockCommentsDoNotNestAndHideBang", "module m[2];\n/* a /* b */ [1] = 3; // ! \n/* ! */ [0] = 1;",
                  "No errors", "module m[2];\n1\n3\n"},
        // An unterminated comment is code 20 at its "/*", and takes the rest of the text.
        ModelCase{"UnterminatedComment", "module m[2];\n[0] = 1;\n  /* [1] = 2;\n[1] = 3;\n",
                  "3,3: Neocekavany symbol\n", ""},
        // Also inside a loop body that makes no pass, where nothing else is reported:
        // its "}" is missing then too.
        ModelCase{"UnterminatedCommentInSkippedBody", "module m[2];\nfor (i; 1; 0) {\n /* [i] = 1; }\n",
                  "3,2: Neocekavany symbol\n4,1: Ocekavan symbol '}'\n", ""},
        // ---- min and max
        ModelCase{
            "MinAndMax",
            "module m[7];\n#define c 3\n[0] = min(2, c);\n[1] = max(2, c);\n[2] = min(-1.5, 4)*2;\n"
            "[3] = max(min(5, 9), 1) + 1;\n[4] = -min(1, 4);\n[5] = 10 - max(1, 4) - 3;\n[6] = max( 2.5 , 2.4 )*2;",
            "No errors", "module m[7];\n2\n3\n-3\n6\n-1\n9\n5\n"},
        // Without "(" after them, min and max are names: of constants, of loop variables,
        // or unknown ones. min(...) is the function even where min is a constant.
        ModelCase{"MinAndMaxAreNamesElsewhere",
                  "module m[4];\n#define min 2\nfor (i; 0; 1) { [i] = min*10 + min(min + 1, 9); }\n"
                  "for (max; 2; 3) { [max] = max /* ( */; }",
                  "No errors", "module m[4];\n23\n23\n2\n3\n"},
        ModelCase{"UnknownMinIsAName", "module m[2];\n[0] = min;\n", "2,10: Neznamy identifikator\n", ""},
        // A missing "," is code 20 and the function takes its one argument; a missing ")"
        // code 8, and the symbol in its place is taken (here the ";"); a zero divisor in
        // an argument code 15.
        ModelCase{"MinMaxErrors", "module m[3];\n[0] = min(3);\n[1] = max(1, 2;\n[2] = min(1/0, 2);\n",
                  "2,13: Neocekavany symbol\n3,16: Ocekavan symbol ')'\n4,2: Ocekavan symbol ';'\n"
                  "4,15: Deleni nulou\n",
                  ""},
        // ---- #define before the header
        ModelCase{"DefinesSizeTheHeader",
                  "#define K 3\n#define D K - 1\nmodule m[K+1, max(D, 1)];\n#define r 2\n[K, 1] = K*r;\n", "No errors",
                  "module m[4,2];\n0\n0\n0\n0\n0\n0\n0\n6\n"},
        ModelCase{"CommentsAroundTheDefines", "// size\n#define K 2 // states\n/* header */ module m[K];\n[1] = K;",
                  "No errors", "module m[2];\n0\n2\n"},
        // A size below 1 is code 3, as a written one is, and ends the translation.
        ModelCase{"DefinedSizeZero", "#define K 0\nmodule m[K];\n[0] = 1;\n", "2,12: Vyraz mimo ocekavany rozsah\n",
                  ""},
        ModelCase{"DefinedSizeNegative", "#define K 2\nmodule m[K - 3];\n", "2,16: Vyraz mimo ocekavany rozsah\n", ""},
        ModelCase{"DefinedSizeBeyondInt", "#define K 1e10\nmodule m[K];\n", "2,12: Vyraz mimo ocekavany rozsah\n", ""},
        ModelCase{"DefinedSizesTooManyStates", "#define K 50000\nmodule m[K, K];\n",
                  "2,15: Prekrocen maximalni pocet stavu\n", ""},
        // A name defined before the header and again after it is defined twice.
        ModelCase{"DefinedTwiceAcrossTheHeader", "#define K 2\nmodule m[K];\n#define K 3\n[0] = K;\n",
                  "4,2: Identifikator jiz existuje\n", ""},
        // An error before the header ends the translation after the header, as one in
        // the header does.
        ModelCase{"ErrorBeforeTheHeaderEndsTheTranslation", "#define K 1/0\nmodule m[2];\n[0] = x;\n",
                  "2,7: Deleni nulou\n", ""},
        // A ";" after a define is unexpected; the symbols up to the header are skipped.
        ModelCase{"SemicolonAfterADefineBeforeTheHeader", "#define K 2;\nmodule m[K];\n", "1,13: Neocekavany symbol\n",
                  ""},
        // Without a header after the defines: code 5 where the text ends.
        ModelCase{"DefinesWithoutHeader", "#define K 2\n[0] = 1;\n",
                  "2,2: Neocekavany symbol\n3,1: Ocekavan symbol 'module'\n3,1: Ocekavan identifikator\n"
                  "3,1: Ocekavan symbol '['\n3,1: Neocekavany symbol\n3,1: Vyraz mimo ocekavany rozsah\n",
                  ""}),
    [](const ::testing::TestParamInfo<ModelCase>& info) { return std::string(info.param.name); });

using Rates = TempDirTest;

// A multi-server rate: min(n, c) servers busy, each at rate mu.
TEST_F(Rates, MinOfCustomersAndServers)
{
    ASSERT_EQ(t_mg(model("#define K 4\n#define c 2\n#define mu 1.5\nmodule mmck[K+1];\n"
                         "for (n; 1; K) {\n    [n-1]->1 [n];\n    [n]->min(n, c)*mu [n-1]; // c servers\n}\n")
                       .c_str()),
              0);
    EXPECT_EQ(readFile(path("m.mtx")), "module mmck[5];\n1 2,1.000000\n2 1,1.500000 3,1.000000\n"
                                       "2 2,3.000000 4,1.000000\n2 3,3.000000 5,1.000000\n1 4,3.000000\n");
}

}  // namespace
