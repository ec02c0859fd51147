// The catalogue of bad inputs: one row per input that a user, a full disk or a stray link
// can hand to Chainwell, with what it must give (the result code and the collected texts
// of a solve, or the failure of a query) and the files it must leave as they were.
//
// Each row sets up a scratch directory from a few words:
//   "m.map"           the file with the content of a sound model (kSound below)
//   "m.map=TEXT"      the file with TEXT
//   "m.map/"          a directory
//   "m.map>TARGET"    a symbolic link to TARGET
//   "m.map#000"       the sound file with mode 000 (unreadable, except for root)
// then runs one of
//   Solve     solveModel on m.mdl (or on `target`), checking code and texts
//   SolveMtx  s_mg on m.mtx (or on `target`): the solver alone
//   Query     runQuery of a script that loads m (or `target`) and reads p and val
// "{dir}" in texts stands for the scratch directory.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "core/CoreApi.h"
#include "run/ErrorStorage.h"
#include "solver/solver.h"
#include "support/Files.h"
#include "support/ScratchDir.h"

namespace {

using testsupport::readFile;
using testsupport::writeFile;

const std::map<std::string, std::string> kSound = {
    {"m.mdl", "module m[2];\n[0]->1 [1]; [1]->1 [0];\n[0] = 3; [1] = 4;\n"},
    {"m.mtx", "module m[2];\n1 2,1.000000\n1 1,1.000000\n"},
    {"m.map", "module m[2];\n1\n2\n"},
    {"m.pbt", "module m[2];\n0.5\n0.5\n"},
    {"m.val", "module m[2];\n3\n4\n"},
};

enum class Action { Solve, SolveMtx, Query };

struct BadInput {
    const char* name;
    Action action;
    std::vector<std::string> files;
    // Solve and SolveMtx: the result code and the texts of the call; Query: the failure
    // as a report shows it, or "" when the query must succeed.
    int code;
    std::string expected;
    std::vector<std::string> untouched;    // exist (or not) and hold what they held before
    std::vector<std::string> absent = {};  // do not exist afterwards
    const char* needs = "";                // "non-root", or a path that must exist
    std::string target = "";               // the model, mtx file or stem, when not m
};

void PrintTo(const BadInput& row, std::ostream* os)
{
    *os << row.name;
}

std::string fill(std::string text, const std::string& dir)
{
    for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;)
        text.replace(at, 5, dir);
    return text;
}

// What a path holds, for the comparison before and after: "absent", "directory", or its
// kind and content.
std::string state(const std::string& path)
{
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0)
        return "absent";
    if (S_ISDIR(st.st_mode))
        return "directory";
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        const ssize_t n = ::readlink(path.c_str(), target, sizeof target);
        return "link to " + std::string(target, n > 0 ? std::size_t(n) : 0);
    }
    return "file mode " + std::to_string(st.st_mode & 07777) + ": " + readFile(path);
}

class Catalogue : public testsupport::ScratchDirTest, public ::testing::WithParamInterface<BadInput> {
protected:
    void setUp(const std::vector<std::string>& files)
    {
        for (const std::string& word : files) {
            if (word.back() == '/') {
                ASSERT_EQ(::mkdir(path(word).c_str(), 0755), 0) << word;
                continue;
            }
            const std::size_t mark = word.find_first_of("=>#");
            const std::string name = word.substr(0, mark);
            const char kind = mark == std::string::npos ? ' ' : word[mark];
            const std::string rest = mark == std::string::npos ? "" : word.substr(mark + 1);
            const std::string at = path(name);
            if (kind == '>') {
                ASSERT_EQ(::symlink(rest.c_str(), at.c_str()), 0) << word;
            } else if (kind == '=') {
                ASSERT_TRUE(writeFile(at, rest)) << word;
            } else {
                const auto sound = kSound.find(name.substr(name.rfind('/') + 1));
                ASSERT_NE(sound, kSound.end()) << word;
                ASSERT_TRUE(writeFile(at, sound->second)) << word;
                if (kind == '#') {
                    ASSERT_EQ(::chmod(at.c_str(), 0), 0) << word;
                }
            }
        }
    }
};

TEST_P(Catalogue, GivesItsResultAndLeavesFilesAlone)
{
    const BadInput& row = GetParam();
    if (std::string(row.needs) == "non-root" && ::geteuid() == 0)
        GTEST_SKIP() << "file permissions do not hold for root";
    if (*row.needs && std::string(row.needs) != "non-root" && ::access(row.needs, F_OK) != 0)
        GTEST_SKIP() << "no " << row.needs;
    ASSERT_NO_FATAL_FAILURE(setUp(row.files));
    std::map<std::string, std::string> before;
    for (const std::string& name : row.untouched)
        before[name] = state(path(name));

    switch (row.action) {
    case Action::Solve: {
        const chainwell::SolveOutcome outcome = chainwell::solveModel(path(row.target.empty() ? "m.mdl" : row.target));
        EXPECT_EQ(outcome.code, row.code);
        EXPECT_EQ(outcome.errorText(), fill(row.expected, dir));
        break;
    }
    case Action::SolveMtx: {
        g_errorStorage.clear();
        EXPECT_EQ(s_mg(path(row.target.empty() ? "m.mtx" : row.target).c_str()), row.code);
        EXPECT_EQ(g_errorStorage.get(), fill(row.expected, dir));
        break;
    }
    case Action::Query: {
        const std::string stem = path(row.target.empty() ? "m" : row.target);
        const chainwell::QueryOutcome outcome =
            chainwell::runQuery("load \"" + stem + "\" as m select p[0], val[1] from m");
        if (row.expected.empty()) {
            EXPECT_TRUE(outcome.ok) << outcome.failure();
        } else {
            EXPECT_FALSE(outcome.ok);
            EXPECT_EQ(outcome.failure(), fill(row.expected, dir));
        }
        break;
    }
    }
    for (const std::string& name : row.untouched)
        EXPECT_EQ(state(path(name)), before[name]) << name;
    for (const std::string& name : row.absent)
        EXPECT_EQ(state(path(name)), "absent") << name;
    g_errorStorage.clear();
}

// The texts of a model with no symbol in it: the five syntax errors of an empty header.
const std::string kEmptyModelTexts =
    "Error parsing file \n\nError parsing file \n\nError parsing file \n\nError parsing file \n\n"
    "Error parsing file \n\n";
const std::vector<std::string> kNotWritten = {"m.map", "m.mtx", "m.val", "m.pbt"};
const std::vector<std::string> kModelFiles = {"m.map", "m.pbt", "m.val"};

const BadInput kRows[] = {
    // ---- the model source
    {"EmptyModel", Action::Solve, {"m.mdl="}, 1, kEmptyModelTexts, {"m.mdl"}, kNotWritten},
    // A read failure counts as the end of the source: a directory reads as an empty model.
    {"ModelIsADirectory", Action::Solve, {"m.mdl/"}, 1, kEmptyModelTexts, {"m.mdl"}, kNotWritten},
    {"UnreadableModel",
     Action::Solve,
     {"m.mdl#000"},
     2,
     "Cannot open file  \"{dir}/m.mdl\"\n\nCannot open file  \"{dir}/m.mdl\"\n\n",
     {"m.mdl"},
     kNotWritten,
     "non-root"},
    {"ModelLinkToNothing",
     Action::Solve,
     {"m.mdl>gone.mdl"},
     2,
     "Cannot open file  \"{dir}/m.mdl\"\n\nCannot open file  \"{dir}/m.mdl\"\n\n",
     {"m.mdl"},
     kNotWritten},
    {"ModelNamedLikeAGeneratedFile",
     Action::Solve,
     {"m.val=module m[2];\n[0]->1 [1]; [1]->1 [0];\n"},
     2,
     "Generated file would replace the model source \"{dir}/m.val\"\n\n",
     {"m.val"},
     {"m.map", "m.mtx", "m.err", "m.pbt"},
     "",
     "m.val"},
    {"GeneratedFileLinksToTheModel",
     Action::Solve,
     {"m.mdl", "m.err>m.mdl", "m.pbt"},
     2,
     "Generated file would replace the model source \"{dir}/m.mdl\"\n\n",
     {"m.mdl", "m.err", "m.pbt"},
     {"m.map", "m.mtx", "m.val"}},
    {"ModelThroughALink", Action::Solve, {"real/", "real/m.mdl", "m.mdl>real/m.mdl"}, 0, "", {"real/m.mdl"}, {}},
    // ---- the generated files as targets
    {"MapTargetIsADirectory",
     Action::Solve,
     {"m.mdl", "m.map/"},
     2,
     "Cannot open file  \"{dir}/m.map\"\n\n",
     {"m.mdl", "m.map"},
     {"m.pbt"}},
    {"MtxTargetIsReadOnly",
     Action::Solve,
     {"m.mdl", "m.mtx>/sys/kernel/address_bits"},
     2,
     "Cannot open file  \"{dir}/m.mtx\"\n\n",
     {"m.mdl", "m.mtx"},
     {"m.pbt"},
     "/sys/kernel/address_bits"},
    {"ValTargetOnAFullDisk",
     Action::Solve,
     {"m.mdl", "m.val>/dev/full"},
     3,
     "Cannot close file  \"{dir}/m.val\"\n\n",
     {"m.mdl", "m.val"},
     {"m.pbt"},
     "/dev/full"},
    {"ErrTargetOnAFullDisk",
     Action::Solve,
     {"m.mdl", "m.err>/dev/full"},
     3,
     "Cannot close file  \"{dir}/m.err\"\n\n",
     {"m.mdl", "m.err"},
     {"m.pbt"},
     "/dev/full"},
    // The pbt file of the model solved before goes before new files are written, and a
    // link in its place is such a file: the link goes, its target stays, the solve writes
    // a new pbt file.
    {"PbtLinkToAFullDisk", Action::Solve, {"m.mdl", "m.pbt>/dev/full"}, 0, "", {"m.mdl"}, {}, "/dev/full"},
    {"PbtTargetIsADirectory",
     Action::Solve,
     {"m.mdl", "m.pbt/"},
     13,
     "Cannot open file {dir}/m.pbt\n",
     {"m.mdl", "m.pbt"},
     {}},
    // ---- the solver's mtx file
    {"EmptyMtx", Action::SolveMtx, {"m.mtx="}, 15, "Missing symbol 'module'\n", {"m.mtx"}, {"m.pbt"}},
    {"MtxCutInsideALine",
     Action::SolveMtx,
     {"m.mtx=module m[2];\n2 2,1.0 1,"},
     19,
     "Malformed mtx file {dir}/m.mtx\n",
     {"m.mtx"},
     {"m.pbt"}},
    {"MtxRateBeyondAFloat",
     Action::SolveMtx,
     {"m.mtx=module m[2];\n1 2,1e39\n1 1,1.0\n"},
     19,
     "Malformed mtx file {dir}/m.mtx\n",
     {"m.mtx"},
     {"m.pbt"}},
    {"MtxIsADirectory", Action::SolveMtx, {"m.mtx/"}, 15, "Missing symbol 'module'\n", {"m.mtx"}, {"m.pbt"}},
    {"UnreadableMtx",
     Action::SolveMtx,
     {"m.mtx#000"},
     13,
     "Cannot open file {dir}/m.mtx\n",
     {"m.mtx"},
     {"m.pbt"},
     "non-root"},
    {"MtxLinkToNothing",
     Action::SolveMtx,
     {"m.mtx>gone.mtx"},
     13,
     "Cannot open file {dir}/m.mtx\n",
     {"m.mtx"},
     {"m.pbt"}},
    {"PbtOnAFullDisk",
     Action::SolveMtx,
     {"m.mtx", "m.pbt>/dev/full"},
     14,
     "Cannot close file {dir}/m.pbt\n",
     {"m.mtx", "m.pbt"},
     {},
     "/dev/full"},
    {"PbtIsReadOnly",
     Action::SolveMtx,
     {"m.mtx", "m.pbt>/sys/kernel/address_bits"},
     13,
     "Cannot open file {dir}/m.pbt\n",
     {"m.mtx", "m.pbt"},
     {},
     "/sys/kernel/address_bits"},
    // ---- the files a query reads
    {"PbtCutShort",
     Action::Query,
     {"m.map", "m.pbt=module m[2];\n0.5\n", "m.val"},
     0,
     "20ModelReaderException:\n  File {dir}/m.pbt ends after 1 of the 2 numbers its header announces",
     kModelFiles},
    {"MapCutShort",
     Action::Query,
     {"m.map=module m[2];\n1\n", "m.pbt", "m.val"},
     0,
     "20ModelReaderException:\n  File {dir}/m.map ends after 1 of the 2 numbers its header announces",
     kModelFiles},
    {"ValShorterThanTheMap",
     Action::Query,
     {"m.map", "m.pbt", "m.val=module m[1];\n3\n"},
     0,
     "20ModelReaderException:\n  Valuation file {dir}/m.val holds 1 entries, fewer than the 2 states of the map",
     kModelFiles},
    {"GarbledProbability",
     Action::Query,
     {"m.map", "m.pbt=module m[2];\n0.5x\n0.5\n", "m.val"},
     0,
     "20ModelReaderException:\n  Unreadable number '0.5x' in file {dir}/m.pbt",
     kModelFiles},
    {"ProbabilityBeyondADouble",
     Action::Query,
     {"m.map", "m.pbt=module m[2];\n1e400\n0.5\n", "m.val"},
     0,
     "20ModelReaderException:\n  Unreadable number '1e400' in file {dir}/m.pbt",
     kModelFiles},
    {"ProbabilityNotANumber",
     Action::Query,
     {"m.map", "m.pbt=module m[2];\nnan\n0.5\n", "m.val"},
     0,
     "20ModelReaderException:\n  Unreadable number 'nan' in file {dir}/m.pbt",
     kModelFiles},
    {"ValuationBeyond32Bits",
     Action::Query,
     {"m.map", "m.pbt", "m.val=module m[2];\n3\n3000000000\n"},
     0,
     "20ModelReaderException:\n  Unreadable number '3000000000' in file {dir}/m.val",
     kModelFiles},
    {"RowBeyond32Bits",
     Action::Query,
     {"m.map=module m[2];\n1\n-9999999999\n", "m.pbt", "m.val"},
     0,
     "20ModelReaderException:\n  Unreadable number '-9999999999' in file {dir}/m.map",
     kModelFiles},
    {"MapDimensionsBeyond32Bits",
     Action::Query,
     {"m.map=module m[60000,60000];\n", "m.pbt", "m.val"},
     0,
     "20ModelReaderException:\n  Too many states in header module m[60000,60000];",
     kModelFiles},
    {"GarbledPbtHeader",
     Action::Query,
     {"m.map", "m.pbt=modul m[2];\n0.5\n0.5\n", "m.val"},
     0,
     "20ModelReaderException:\n  Unexpected header modul m[2];",
     kModelFiles},
    {"StalePbt",
     Action::Query,
     {"m.map", "m.pbt=module m[3];\n0.2\n0.3\n0.5\n", "m.val"},
     0,
     "20ModelReaderException:\n  Item count 2 prob count 3",
     kModelFiles},
    {"EmptyMap",
     Action::Query,
     {"m.map=", "m.pbt", "m.val"},
     0,
     "20ModelReaderException:\n  Unexpected header ",
     kModelFiles},
    {"EmptyPbt",
     Action::Query,
     {"m.map", "m.pbt=", "m.val"},
     0,
     "20ModelReaderException:\n  Unexpected header ",
     kModelFiles},
    {"MapIsADirectory",
     Action::Query,
     {"m.map/", "m.pbt", "m.val"},
     0,
     "20ModelReaderException:\n  Error reading file {dir}/m.map",
     kModelFiles},
    {"MissingVal",
     Action::Query,
     {"m.map", "m.pbt=module m[3];\n0.2\n0.3\n0.5\n"},
     0,
     "20ModelReaderException:\n  Error opening file {dir}/m.val",
     kModelFiles},
    {"UnreadablePbt",
     Action::Query,
     {"m.map", "m.pbt#000", "m.val"},
     0,
     "20ModelReaderException:\n  Error opening file {dir}/m.pbt",
     kModelFiles,
     {},
     "non-root"},
    {"PbtLinkToNothing",
     Action::Query,
     {"m.map", "m.pbt>gone.pbt", "m.val"},
     0,
     "20ModelReaderException:\n  Error opening file {dir}/m.pbt",
     kModelFiles},
    {"ModelFilesThroughLinks",
     Action::Query,
     {"real/", "real/m.map", "real/m.pbt", "real/m.val", "m.map>real/m.map", "m.pbt>real/m.pbt", "m.val>real/m.val"},
     0,
     "",
     {"real/m.map", "real/m.pbt", "real/m.val", "m.map", "m.pbt", "m.val"}},
};

INSTANTIATE_TEST_SUITE_P(Rows, Catalogue, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });

}  // namespace
