// Tests of the core API that both front ends call. Strategy: real models in a scratch
// directory. The outcome of a solve is checked against what the files say; the chain
// handed over in memory must give byte for byte the pbt file that solving the written
// mtx file gives; cancellation is triggered from the progress callback at a chosen
// phase, so that each phase's way of stopping is reached deterministically; two solves
// run at once on two threads and keep their texts and figures apart, and so do two
// queries and their cancel flags.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/CoreApi.h"
#include "run/ErrorStorage.h"
#include "solver/solver.h"
#include "support/Files.h"
#include "support/LimitedChild.h"
#include "support/ScratchDir.h"

namespace fs = std::filesystem;
using testsupport::fileExists;
using testsupport::readFile;
using testsupport::writeFile;

namespace {

class CoreApiTest : public testsupport::ScratchDirTest {
protected:
    std::string write(const std::string& name, const std::string& text)
    {
        writeFile(path(name), text);
        return path(name);
    }
    bool exists(const std::string& name) const { return fileExists(path(name)); }
};

// A birth-death chain of n states (the iterative method takes it from 200,000 rows on).
std::string birthDeath(const std::string& name, long n)
{
    return "module " + name + " [" + std::to_string(n) + "];\n#define n " + std::to_string(n) +
           "\nfor (i; 0; n-2) {\n  [i] -> 0.9 [i+1];\n  [i+1] -> 1.0 [i];\n}\n";
}

TEST_F(CoreApiTest, SolvedModelReportsFiguresAndFilesWritten)
{
    const std::string model = write("bd.mdl", birthDeath("bd", 50));
    chainwell::SolveOutcome outcome = chainwell::solveModel(model);
    ASSERT_TRUE(outcome.ok()) << outcome.errorText();
    EXPECT_EQ("", outcome.errorText());
    EXPECT_EQ(50, outcome.figures.states);
    EXPECT_EQ(50, outcome.figures.rows);
    EXPECT_EQ(98, outcome.figures.transitions);
    EXPECT_EQ("dense LU", outcome.figures.method);
    EXPECT_LE(outcome.figures.residual, 1e-10);
    const std::vector<std::string> files = {path("bd.map"), path("bd.mtx"), path("bd.val"), path("bd.err"),
                                            path("bd.pbt")};
    EXPECT_EQ(files, outcome.figures.written);
    EXPECT_LE(outcome.started, outcome.finished);
}

TEST_F(CoreApiTest, FailuresCarryTheTextsOfTheCall)
{
    struct Case {
        const char* name;
        const char* text;
        int code;
        const char* texts;
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {"syntax", "module syntax [2];\n[0] -> x [1];\n", 1, "Error parsing file \n\n", {"syntax.err"}},
        {"absorbing",
         "module absorbing [2];\n[0] -> 1 [1];\n",
         12,
         "There are absorbing states\n",
         {"absorbing.map", "absorbing.mtx", "absorbing.val", "absorbing.err"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_errorStorage.clear();
        g_errorStorage.store("an earlier text");
        chainwell::SolveOutcome outcome = chainwell::solveModel(write(std::string(c.name) + ".mdl", c.text));
        EXPECT_EQ(c.code, outcome.code);
        EXPECT_EQ(c.texts, outcome.errorText());
        std::vector<std::string> written;
        for (const std::string& file : c.written)
            written.push_back(path(file));
        EXPECT_EQ(written, outcome.figures.written);
        // The process-wide collector still receives the texts, after what it held.
        EXPECT_EQ(std::string("an earlier text\n") + c.texts, g_errorStorage.get());
    }
    g_errorStorage.clear();
}

// However often the translation meets errors, the outcome holds each place once with its
// count and counters, and each collected text once with its count; the first ten texts
// and records stay as the err file and the collector have them.
TEST_F(CoreApiTest, RepeatedErrorsAreCountedOncePerPlace)
{
    std::string model = "module many [2];\nfor (k; 1; 15){\n  [0] -> x [1];\n}\n";
    for (int line = 0; line < 110; ++line)
        model += "[0] -> y [1];\n";
    const chainwell::SolveOutcome outcome = chainwell::solveModel(write("many.mdl", model));
    EXPECT_EQ(1, outcome.code);
    EXPECT_EQ(10u, outcome.syntaxErrors.size());
    EXPECT_EQ(10u, outcome.errors.size());
    EXPECT_EQ(115u, outcome.moreErrors);
    ASSERT_EQ(100u, outcome.errorPlaces.size());
    EXPECT_EQ(11u, outcome.moreErrorPlaces);
    const RepeatedSyntaxError& loop = outcome.errorPlaces[0];
    EXPECT_EQ(3, loop.at.row);
    EXPECT_EQ(15, loop.count);
    EXPECT_EQ("x15, k = 1..15", loop.repeatText());
    EXPECT_EQ(5, outcome.errorPlaces[1].at.row);
    EXPECT_EQ("", outcome.errorPlaces[1].repeatText());
    EXPECT_EQ("Error parsing file (x125)\n", outcome.distinctErrorText());
}

// Where a chain cannot be solved is told in coordinates of the state space, read back
// from the map: one state of each closed class, or the first absorbing state met.
TEST_F(CoreApiTest, FailureSaysWhereInStateCoordinates)
{
    const struct {
        const char* name;
        const char* text;
        int code;
        long long classes;
        std::vector<std::vector<int>> classStates;
        std::vector<int> absorbing;
    } cases[] = {
        {"classes",
         "module classes [3,2];\n[0,0]->1 [1,0]; [1,0]->1 [0,0];\n[0,1]->1 [2,1]; [2,1]->1 [0,1];\n[1,1]->1 [0,1];\n",
         18,
         2,
         {{0, 0}, {0, 1}},
         {}},
        {"absorbing",
         "module absorbing [2,2];\n[0,0]->1 [1,0];\n[1,0]->1 [0,1];\n[0,1]->2 [1,1];\n",
         12,
         -1,
         {},
         {1, 1}},
        {"solved", "module solved [2,2];\n[0,0]->1 [1,1]; [1,1]->1 [0,0];\n", 0, 1, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        chainwell::SolveOutcome outcome = chainwell::solveModel(write(std::string(c.name) + ".mdl", c.text));
        EXPECT_EQ(c.code, outcome.code);
        EXPECT_EQ(c.classes, outcome.figures.closedClasses);
        EXPECT_EQ(c.classStates, outcome.closedClassStates);
        EXPECT_EQ(c.absorbing, outcome.absorbingState);
    }
}

// Grouping warnings come with the outcome and change nothing else about it.
TEST_F(CoreApiTest, OutcomeCarriesTheGroupingWarnings)
{
    const std::string model = write("w.mdl", "module w [3];\n#define n 3\n[0] -> 1 [n-2-1];\n[2] -> 1 [0];\n");
    chainwell::SolveOutcome outcome = chainwell::solveModel(model);
    ASSERT_TRUE(outcome.ok()) << outcome.errorText();
    EXPECT_EQ("", outcome.errorText());
    ASSERT_EQ(1u, outcome.warnings.size());
    EXPECT_EQ(3, outcome.warnings[0].row);
    EXPECT_EQ(11, outcome.warnings[0].col);
    EXPECT_EQ("'n-2-1' is read as n-(2-1); write (n-2)-1 if that is meant", outcome.warnings[0].message());
}

// The chain handed over in memory gives exactly the pbt file that reading the mtx file
// gives, on the dense path and on both sparse ones, with repeated transitions and
// transitions of a state to itself.
TEST_F(CoreApiTest, ChainInMemoryMatchesTheMtxFile)
{
    const std::string repeated = "module rep [3];\n[0] -> 0.1 [1];\n[0] -> 0.2 [1];\n[0] -> 0.3 [0];\n"
                                 "[1] -> 1e-7 [2];\n[1] -> 3 [0];\n[2] -> 0.333333333 [0];\n[2] -> 2.5 [1];\n";
    const std::string tandem = "module tandem [60, 60];\n#define k 60\n"
                               "for (a; 0; k-2) { for (b; 0; k-1) { [a,b] -> 0.5 [a+1,b]; } }\n"
                               "for (a; 1; k-1) { for (b; 0; k-2) { [a,b] -> 1.0 [a-1,b+1]; } }\n"
                               "for (a; 0; k-1) { for (b; 1; k-1) { [a,b] -> 1.2 [a,b-1]; } }\n";
    struct Case {
        const char* name;
        std::string text;
        SolveMethod method;
    };
    const Case cases[] = {
        {"rep", repeated, SolveMethod::Automatic},
        {"tandem", tandem, SolveMethod::Dense},
        {"tandem", tandem, SolveMethod::SparseDirect},
        {"tandem", tandem, SolveMethod::Iterative},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " method " + std::to_string(int(c.method)));
        chainwell::SolveRequest request;
        request.options.method = c.method;
        request.options.noFallback = true;
        chainwell::SolveOutcome outcome = chainwell::solveModel(write(std::string(c.name) + ".mdl", c.text), request);
        ASSERT_TRUE(outcome.ok()) << outcome.errorText();
        const std::string inMemory = readFile(path(std::string(c.name) + ".pbt"));
        fs::remove(path(std::string(c.name) + ".pbt"));
        ASSERT_EQ(0, s_mg(path(std::string(c.name) + ".mtx").c_str(), request.options));
        EXPECT_EQ(readFile(path(std::string(c.name) + ".pbt")), inMemory);
    }
}

// Cancelling at each phase: the call returns its own code, writes no pbt file, and no
// file is left half-written (the one being written when the cancel came is removed).
TEST_F(CoreApiTest, CancelStopsEveryPhaseWithoutHalfWrittenFiles)
{
    struct Case {
        const char* phase;  // the cancel comes with the first progress report of this phase
        std::vector<const char*> complete;
        std::vector<const char*> absent;
    };
    const Case cases[] = {
        {"", {}, {"bd.map", "bd.mtx", "bd.val", "bd.err", "bd.pbt"}},
        {"writing", {}, {"bd.map", "bd.mtx", "bd.val", "bd.err", "bd.pbt"}},
        {"solving", {"bd.map", "bd.mtx", "bd.val", "bd.err"}, {"bd.pbt"}},
    };
    const std::string model = write("bd.mdl", birthDeath("bd", 300000));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("phase '") + c.phase + "'");
        for (const char* name : {"bd.map", "bd.mtx", "bd.val", "bd.err", "bd.pbt"})
            fs::remove(path(name));
        std::atomic<bool> cancel{std::string(c.phase).empty()};
        chainwell::SolveRequest request;
        request.cancel = &cancel;
        const std::string phase = c.phase;
        request.progress = [&cancel, phase](const ProgressEvent& event) {
            if (event.phase == phase)
                cancel = true;
        };
        chainwell::SolveOutcome outcome = chainwell::solveModel(model, request);
        EXPECT_TRUE(outcome.cancelled());
        EXPECT_EQ(chainwell::kCancelled, outcome.code);
        EXPECT_EQ("", outcome.errorText());
        for (const char* name : c.complete)
            EXPECT_TRUE(exists(name)) << name;
        for (const char* name : c.absent)
            EXPECT_FALSE(exists(name)) << name;
        for (const std::string& written : outcome.figures.written)
            EXPECT_TRUE(fs::exists(written)) << written;
    }
}

// Two solves at once on two threads, one failing and one solving, repeated: each outcome
// holds only its own texts and figures.
TEST_F(CoreApiTest, TwoSolvesOnTwoThreadsKeepTheirOutcomesApart)
{
    const std::string good = write("good.mdl", birthDeath("good", 3000));
    const std::string bad = write("bad.mdl", "module bad [4];\n[0] -> y [1];\n[1] -> z [2];\n");
    for (int round = 0; round < 5; ++round) {
        chainwell::SolveOutcome a, b;
        std::thread first([&] { a = chainwell::solveModel(good); });
        std::thread second([&] { b = chainwell::solveModel(bad); });
        first.join();
        second.join();
        ASSERT_TRUE(a.ok()) << a.errorText();
        EXPECT_EQ("", a.errorText());
        EXPECT_EQ(3000, a.figures.states);
        EXPECT_EQ(5, a.figures.written.size());
        EXPECT_EQ(1, b.code);
        EXPECT_EQ("Error parsing file \n\nError parsing file \n\n", b.errorText());
        EXPECT_EQ(4, b.figures.states);
        EXPECT_EQ(std::vector<std::string>{path("bad.err")}, b.figures.written);
    }
    EXPECT_EQ(readFile(path("good.pbt")).substr(0, 17), "module good[3000]");
    g_errorStorage.clear();
}

// After a solve that fails or is cancelled, a query of the model cannot mix the new map
// and val files with the pbt file of the model solved before: that pbt file is gone.
TEST_F(CoreApiTest, QueryAfterAFailedOrCancelledSolveFindsNoEarlierPbt)
{
    const std::string stem = path("bd");
    const std::string query = "load \"" + stem + "\" as m select sum(p[i]) from m for i := 0 to 9 group 1";
    struct Case {
        const char* label;
        std::string model;
        const char* cancelPhase;  // "" for none
        int code;
    };
    const Case cases[] = {
        {"absorbing state", "module bd [10];\n[0] -> 1 [1];\n", "", 12},
        {"cancelled while solving", birthDeath("bd", 300000), "solving", chainwell::kCancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(chainwell::solveModel(write("bd.mdl", birthDeath("bd", 10))).ok());
        ASSERT_TRUE(chainwell::runQuery(query).ok);
        std::atomic<bool> cancel{false};
        chainwell::SolveRequest request;
        request.cancel = &cancel;
        const std::string phase = c.cancelPhase;
        request.progress = [&cancel, phase](const ProgressEvent& event) {
            if (!phase.empty() && event.phase == phase)
                cancel = true;
        };
        EXPECT_EQ(c.code, chainwell::solveModel(write("bd.mdl", c.model), request).code);
        EXPECT_FALSE(exists("bd.pbt"));
        const chainwell::QueryOutcome outcome = chainwell::runQuery(query);
        EXPECT_FALSE(outcome.ok);
        EXPECT_EQ("20ModelReaderException:\n  Error opening file " + stem + ".pbt", outcome.failure());
    }
    g_errorStorage.clear();
}

TEST(CoreApiQuery, OutcomeCarriesRowsOrTheFailure)
{
    chainwell::QueryOutcome ok = chainwell::runQuery("select 1+2 as a, 7 from dual");
    ASSERT_TRUE(ok.ok);
    EXPECT_EQ((std::vector<std::string>{"a", "col2"}), ok.columns);
    ASSERT_EQ(1u, ok.rows->size());
    EXPECT_EQ(3, ok.rows->front()[0].getDouble());

    chainwell::QueryOutcome bad = chainwell::runQuery("select from dual");
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(nullptr, bad.rows);
    EXPECT_FALSE(bad.errorClass.empty());
    EXPECT_EQ(bad.errorClass + ":\n  " + bad.errorText, bad.failure());
}

// Queries that would run for hours or for ever end when the request's flag is set, set
// before the call or from another thread while the query runs: a long loop, and a
// subselect that resets the outer counter of the same name at every pass.
TEST(CoreApiQuery, CancelEndsRunawayQueries)
{
    const char* const scripts[] = {
        "select 1 from dual for i := 0 to 2000000000 group 1",
        "select count(1) from dual for i := 0 to 5 where (select i from dual for i := 0 to 1) >= 0 group 1",
        "define n := (select sum(1) from dual for i := 0 to 2000000000 group 1); select n from dual",
    };
    for (const char* script : scripts) {
        for (bool early : {true, false}) {
            SCOPED_TRACE(std::string(script) + (early ? ", set before" : ", set while running"));
            std::atomic<bool> cancel{early};
            chainwell::QueryRequest request;
            request.cancel = &cancel;
            std::thread setter([&cancel] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                cancel = true;
            });
            const chainwell::QueryOutcome outcome = chainwell::runQuery(script, request);
            setter.join();
            EXPECT_FALSE(outcome.ok);
            EXPECT_TRUE(outcome.cancelled);
            EXPECT_EQ(nullptr, outcome.rows);
            EXPECT_EQ("23QueryCancelledException:\n  Query cancelled", outcome.failure());
        }
    }
    // Without a flag, or with one that stays false, queries run as before.
    std::atomic<bool> never{false};
    chainwell::QueryRequest request;
    request.cancel = &never;
    const chainwell::QueryOutcome outcome = chainwell::runQuery("select i from dual for i := 1 to 3", request);
    ASSERT_TRUE(outcome.ok);
    EXPECT_FALSE(outcome.cancelled);
    EXPECT_EQ(3u, outcome.rows->size());
}

// Two queries at once on two threads, repeated: one whose flag is set from the start and
// one without a flag. Every run of the first is cancelled and every run of the second
// gives its whole count, so neither reads the flag of the other.
TEST(CoreApiQuery, TwoQueriesOnTwoThreadsKeepTheirCancelFlagsApart)
{
    std::atomic<bool> cancel{true};
    std::atomic<bool> done{false};
    int runs = 0;
    int cancelled = 0;
    std::thread stopped([&] {
        chainwell::QueryRequest request;
        request.cancel = &cancel;
        while (!done) {
            // Some seconds of work when the flag is not seen.
            const chainwell::QueryOutcome outcome =
                chainwell::runQuery("select count(1) from dual for i := 1 to 20000000 group 1", request);
            ++runs;
            cancelled += outcome.cancelled ? 1 : 0;
        }
    });
    for (int round = 0; round < 20; ++round) {
        const chainwell::QueryOutcome outcome =
            chainwell::runQuery("select count(1) from dual for i := 1 to 100000 group 1");
        EXPECT_TRUE(outcome.ok) << outcome.failure();
        if (!outcome.ok)
            break;
        EXPECT_EQ(100000, outcome.rows->front()[0].getDouble());
    }
    done = true;
    stopped.join();
    EXPECT_GT(runs, 0);
    EXPECT_EQ(runs, cancelled);
}

// A query whose rows outgrow the memory the process can obtain ends with the usual
// failure before the system steps in; here the process is limited to 1 GiB of address
// space, where the rows used to end in std::bad_alloc or worse. A subselect evaluated for
// every row watches under the outer select's watch and does not take the available
// memory anew, which would let the rows grow until the allocation fails.
TEST(CoreApiQuery, RowsBeyondTheAvailableMemoryEndTheQuery)
{
#if TESTSUPPORT_ADDRESS_SANITIZER
    GTEST_SKIP() << "an address-space limit does not work with the address or thread sanitizer";
#endif
    for (const char* script : {"select i, 2 * i from dual for i := 0 to 2000000000",
                               "select i, (select 2 * i from dual) from dual for i := 0 to 2000000000"}) {
        SCOPED_TRACE(script);
        testsupport::ChildRun run =
            testsupport::runWithAddressSpaceLimit(std::size_t(1) << 30, [script](std::string& text) {
                const chainwell::QueryOutcome outcome = chainwell::runQuery(script);
                text = outcome.failure();
                return outcome.ok ? 1 : 0;
            });
        ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
        EXPECT_EQ(0, WEXITSTATUS(run.status));
        const std::string expected =
            "27ECTADerivationTreeException:\n  Query result does not fit in the available memory (stopped after ";
        EXPECT_EQ(expected, run.output.substr(0, expected.size()));
        EXPECT_EQ(" rows)", run.output.substr(run.output.size() - 6));
    }
}

TEST(CoreApiSelfcheck, SuitePassesAndReportsOnTheGivenStream)
{
    std::ostringstream report;
    chainwell::SelfcheckOutcome outcome = chainwell::runSelfcheck(report);
    EXPECT_TRUE(outcome.passed());
    EXPECT_GT(outcome.tests, 0);
    EXPECT_NE(std::string::npos, report.str().find("All succeeded"));
}

}  // namespace
