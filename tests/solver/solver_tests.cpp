// Tests of the steady-state solver through its public entry points. Strategy: small mtx
// files written into a scratch directory; exact pbt text where the answer is known,
// otherwise properties of the solution (balance residual, sum, ratios of the birth-death
// chain); every result code with the text the error collector then holds; agreement of
// the dense, sparse direct and iterative methods on small chains.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "files/number_format.h"
#include "run/ErrorStorage.h"
#include "run/Run.h"
#include "solver/lapack.h"
#include "solver/solver.h"
#include "support/Files.h"
#include "support/LimitedChild.h"
#include "support/MtxSolve.h"
#include "support/ScratchDir.h"

namespace {

using testsupport::fileExists;
using testsupport::readFile;

// mtx text of a chain given by its rows: each row a list of (target, rate text).
using Row = std::vector<std::pair<int, std::string>>;
std::string mtxText(const std::string& name, const std::vector<Row>& rows)
{
    std::string s = "module " + name + "[" + std::to_string(rows.size()) + "];\n";
    for (const Row& row : rows) {
        s += std::to_string(row.size());
        for (const auto& t : row)
            s += " " + std::to_string(t.first) + "," + t.second;
        s += "\n";
    }
    return s;
}

// Rows of the benchmark-style chains, in state-index order (first coordinate fastest).
std::vector<Row> birthDeath(int n, const char* up = "0.900000", const char* down = "1.000000")
{
    std::vector<Row> rows(n);
    for (int i = 0; i < n; ++i) {
        if (i + 1 < n)
            rows[i].push_back({i + 2, up});
        if (i > 0)
            rows[i].push_back({i, down});
    }
    return rows;
}

std::vector<Row> tandem2(int k)
{
    std::vector<Row> rows(k * k);
    auto row = [k](int a, int b) { return a + b * k + 1; };
    for (int b = 0; b < k; ++b)
        for (int a = 0; a < k; ++a) {
            Row& r = rows[row(a, b) - 1];
            if (a < k - 1)
                r.push_back({row(a + 1, b), "0.900000"});
            if (a > 0 && b < k - 1)
                r.push_back({row(a - 1, b + 1), "1.000000"});
            if (b > 0)
                r.push_back({row(a, b - 1), "1.100000"});
        }
    return rows;
}

std::vector<Row> tandem3(int k)
{
    std::vector<Row> rows(k * k * k);
    auto row = [k](int a, int b, int c) { return a + (b + c * k) * k + 1; };
    for (int c = 0; c < k; ++c)
        for (int b = 0; b < k; ++b)
            for (int a = 0; a < k; ++a) {
                Row& r = rows[row(a, b, c) - 1];
                if (a < k - 1)
                    r.push_back({row(a + 1, b, c), "0.900000"});
                if (a > 0 && b < k - 1)
                    r.push_back({row(a - 1, b + 1, c), "1.000000"});
                if (b > 0 && c < k - 1)
                    r.push_back({row(a, b - 1, c + 1), "1.100000"});
                if (c > 0)
                    r.push_back({row(a, b, c - 1), "1.200000"});
            }
    return rows;
}

class SolverTest : public testsupport::ScratchDirTest {
protected:
    void SetUp() override { g_errorStorage.clear(); }

    std::string write(const std::string& file, const std::string& text)
    {
        std::string path = dir + "/" + file;
        testsupport::writeFile(path, text);
        return path;
    }

    // The closed classes of the chain of an mtx text, as the solver finds them.
    ChainClasses classesOf(const std::string& text)
    {
        MATRIX m;
        ::Run quiet;
        EXPECT_EQ(read_mtx(write("classes.mtx", text).c_str(), &m, quiet), 0);
        ChainClasses classes = closed_classes(m);
        free_matrix(&m);
        return classes;
    }

    // Reads and solves in memory with the given method; the probabilities, or empty.
    std::vector<double> solveInMemory(const std::string& text, SolveOptions options, int* code = nullptr)
    {
        int rc = 0;
        last = std::make_unique<::Run>(progress);
        std::vector<double> x = testsupport::solveMtx(write("mem.mtx", text), options, rc, last.get());
        if (code)
            *code = rc;
        return x;
    }

    // Solves the mtx file as s_mg does (its texts go to g_errorStorage), through a run of
    // the test's own whose figures stay for the checks.
    int solveFile(const std::string& mtx, const SolveOptions& options = SolveOptions())
    {
        last = std::make_unique<::Run>(progress);
        const int rc = solve_mtx(mtx.c_str(), options, *last);
        last->publishErrors();
        return rc;
    }
    const SolveStats& figures() const { return last->figures; }

    // Hears the progress of the solves that follow.
    ProgressCallback progress;
    std::unique_ptr<::Run> last;
};

SolveOptions with(SolveMethod method, bool noFallback = true)
{
    SolveOptions o;
    o.method = method;
    o.noFallback = noFallback;
    return o;
}

TEST_F(SolverTest, TwoStateChainWritesExactPbt)
{
    std::string mtx = write("two.mtx", "module two[2];\n1 2,1.000000\n1 1,2.000000\n");
    ASSERT_EQ(solveFile(mtx.c_str()), 0);
    EXPECT_EQ(readFile(dir + "/two.pbt"), "module two[2];\n0.666667\n0.333333\n");
    EXPECT_EQ(g_errorStorage.get(), "");
    EXPECT_EQ(figures().method, "dense LU");
    EXPECT_GE(figures().residual, 0);
    EXPECT_LE(figures().residual, 1e-15);
}

TEST_F(SolverTest, BufferExampleFallsByTheRateRatio)
{
    std::string mtx =
        write("bufferexample.mtx", readFile(std::string(CHAINWELL_TEST_DATA_DIR) + "/solver/bufferexample.mtx"));
    ASSERT_EQ(s_mg(mtx.c_str()), 0);
    std::istringstream pbt(readFile(dir + "/bufferexample.pbt"));
    std::string header;
    std::getline(pbt, header);
    EXPECT_EQ(header, "module bufferexample[200];");
    std::vector<double> p;
    for (double v; pbt >> v;)
        p.push_back(v);
    ASSERT_EQ(p.size(), 200u);
    double sum = 0;
    for (double v : p)
        sum += v;
    EXPECT_NEAR(sum, 1.0, 1e-5);
    EXPECT_NEAR(p[1] / p[0], 0.9, 1e-5);

    // In memory the ratio is exactly that of the rates as read: 0.9f / 1.0f.
    std::vector<double> x = solveInMemory(readFile(mtx), SolveOptions());
    ASSERT_EQ(x.size(), 200u);
    const double ratio = static_cast<double>(0.9f);
    EXPECT_DOUBLE_EQ(ratio, 0.89999997615814208984375);
    long double total = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        total += x[i];
        if (i > 0) {
            EXPECT_NEAR(x[i] / x[i - 1], ratio, 1e-12) << "row " << i + 1;
        }
    }
    EXPECT_NEAR(static_cast<double>(total), 1.0, 1e-14);
}

struct CodeCase {
    const char* label;
    const char* text;  // mtx content
    int code;
    bool pathInMessage;  // the stored text ends with the mtx path
    const char* message;
};

TEST_F(SolverTest, EveryReaderFailureHasItsCodeAndText)
{
    const CodeCase cases[] = {
        {"first word modul", "modul x[2];\n1 2,1.0\n1 1,1.0\n", 15, false, "Missing symbol 'module'"},
        {"empty file", "", 15, false, "Missing symbol 'module'"},
        {"no bracket", "module x2];\n", 16, false, "Expected symbol '['"},
        {"header cut short", "module", 16, false, "Expected symbol '['"},
        {"bracket then bracket", "module x[];\n", 17, false, "Expected number(states count)"},
        {"target row 0", "module x[2];\n1 2,1.0\n2 0,1.0 1,1.0\n", 12, false, "There are absorbing states"},
        {"R = 0", "module x[0];\n", 18, false, "Solver was not able to compute vector of asymptotic probabilities"},
        {"two closed groups", "module x[4];\n1 2,1.0\n1 1,1.0\n1 4,1.0\n1 3,1.0\n", 18, false,
         "Solver was not able to compute vector of asymptotic probabilities"},
        {"target above R", "module x[2];\n1 3,1.0\n1 1,1.0\n", 19, true, "Malformed mtx file "},
        {"negative target", "module x[2];\n1 -1,1.0\n1 1,1.0\n", 19, true, "Malformed mtx file "},
        {"count 0", "module x[2];\n0\n1 1,1.0\n", 19, true, "Malformed mtx file "},
        {"negative count", "module x[2];\n-1 2,1.0\n1 1,1.0\n", 19, true, "Malformed mtx file "},
        {"more lines than R", "module x[2];\n1 2,1.0\n1 1,1.0\n1 1,1.0\n", 19, true, "Malformed mtx file "},
        {"fewer lines than R", "module x[3];\n1 2,1.0\n1 1,1.0\n", 19, true, "Malformed mtx file "},
        {"fewer items than k", "module x[2];\n2 2,1.0\n", 19, true, "Malformed mtx file "},
        {"count not an integer", "module x[2];\n1.5 2,1.0\n1 1,1.0\n", 19, true, "Malformed mtx file "},
        {"target not an integer", "module x[2];\n1 x,1.0\n1 1,1.0\n", 19, true, "Malformed mtx file "},
        {"no comma", "module x[2];\n1 2\n1 1,1.0\n", 19, true, "Malformed mtx file "},
        {"comma without a number", "module x[2];\n1 2,\n1 1,1.0\n", 19, true, "Malformed mtx file "},
        {"rate with trailing text", "module x[2];\n1 2,1.0abc\n1 1,1.0\n", 19, true, "Malformed mtx file "},
        {"negative rate", "module x[2];\n1 2,-1.0\n1 1,1.0\n", 19, true, "Malformed mtx file "},
        {"infinite rate", "module x[2];\n1 2,inf\n1 1,1.0\n", 19, true, "Malformed mtx file "},
        {"rate beyond float", "module x[2];\n1 2,1e39\n1 1,1.0\n", 19, true, "Malformed mtx file "},
        {"not a number rate", "module x[2];\n1 2,nan\n1 1,1.0\n", 19, true, "Malformed mtx file "},
        {"negative R", "module x[-2];\n", 19, true, "Malformed mtx file "},
        {"R beyond 32 bits", "module x[4294967298];\n", 19, true, "Malformed mtx file "},
    };
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.label);
        g_errorStorage.clear();
        std::string mtx = write("case.mtx", c.text);
        std::remove((dir + "/case.pbt").c_str());
        EXPECT_EQ(s_mg(mtx.c_str()), c.code);
        EXPECT_EQ(g_errorStorage.get(), std::string(c.message) + (c.pathInMessage ? mtx : "") + "\n");
        EXPECT_FALSE(fileExists(dir + "/case.pbt"));
    }
}

TEST_F(SolverTest, FailureLineGoesToStandardError)
{
    std::string missing = dir + "/missing.mtx";
    testing::internal::CaptureStderr();
    EXPECT_EQ(s_mg(missing.c_str()), 13);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot open file " + missing + "\n");
    EXPECT_EQ(g_errorStorage.get(), "Cannot open file " + missing + "\n");
}

TEST_F(SolverTest, PbtThatCannotBeOpenedIsCode13AndKeepsNothing)
{
    std::string mtx = write("x.mtx", "module x[2];\n1 2,1.0\n1 1,1.0\n");
    ASSERT_EQ(mkdir((dir + "/x.pbt").c_str(), 0700), 0);
    EXPECT_EQ(s_mg(mtx.c_str()), 13);
    EXPECT_EQ(g_errorStorage.get(), "Cannot open file " + dir + "/x.pbt\n");
}

TEST_F(SolverTest, PbtThatCannotBeClosedIsCode14)
{
    std::string mtx = write("x.mtx", "module x[2];\n1 2,1.0\n1 1,1.0\n");
    ASSERT_EQ(symlink("/dev/full", (dir + "/x.pbt").c_str()), 0);
    EXPECT_EQ(s_mg(mtx.c_str()), 14);
    EXPECT_EQ(g_errorStorage.get(), "Cannot close file " + dir + "/x.pbt\n");
}

TEST_F(SolverTest, DenseSystemLargerThanMemoryIsCode11)
{
    const char* headers[] = {"module x[200000];\n", "module x[2147483647];\n"};
    for (const char* header : headers) {
        SCOPED_TRACE(header);
        g_errorStorage.clear();
        std::string mtx = write("big.mtx", header);
        EXPECT_EQ(s_mg(mtx.c_str(), with(SolveMethod::Dense)), 11);
        EXPECT_EQ(g_errorStorage.get(), "Out of memory\n");
    }
}

TEST_F(SolverTest, SparseChainLargerThanMemoryIsCode11NotAnAbort)
{
#if TESTSUPPORT_ADDRESS_SANITIZER
    GTEST_SKIP() << "an address-space limit does not work with the address or thread sanitizer";
#endif
    // The reader sizes its arrays for the R of the header; in a child limited to 1 GiB
    // of address space that fails, and the failure must come back as code 11.
    std::string mtx = write("big.mtx", "module x[2000000000];\n1 1,1.0\n");
    testsupport::ChildRun run = testsupport::runWithAddressSpaceLimit(std::size_t(1) << 30, [&](std::string& text) {
        g_errorStorage.clear();
        int code = s_mg(mtx.c_str());
        text = g_errorStorage.get();
        return code;
    });
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 11);
    EXPECT_EQ(run.output, "Out of memory\n");
    EXPECT_FALSE(fileExists(dir + "/big.pbt"));
}

// Takes every byte the process can still allocate: the address space is limited to what
// the process maps now, and the free memory of the heap is taken in blocks of falling
// size (kept on a list through their first bytes, so that keeping them costs nothing).
// `reserve` small blocks, spread between kept ones so that they cannot merge, are freed
// again afterwards: enough for a short error text, never for an array of a few kB.
bool exhaustMemory(int reserve)
{
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    if (pages <= 0)
        return false;
    std::vector<void*> reserved;
    reserved.reserve(reserve);
    void* kept = nullptr;
    for (int i = 0; i < reserve; ++i) {
        reserved.push_back(std::malloc(200));
        void* spacer = std::malloc(200);
        *static_cast<void**>(spacer) = kept;
        kept = spacer;
    }
    const rlimit now = {static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)), RLIM_INFINITY};
    rlimit hard;
    getrlimit(RLIMIT_AS, &hard);
    const rlimit lowered = {now.rlim_cur, hard.rlim_max};
    if (setrlimit(RLIMIT_AS, &lowered) != 0)
        return false;
    for (std::size_t size = std::size_t(1) << 24; size >= sizeof(void*); size /= 2) {
        while (void* block = std::malloc(size)) {
            *static_cast<void**>(block) = kept;
            kept = block;
        }
    }
    for (void* block : reserved)
        std::free(block);
    return true;
}

// The pivot array of the dense solve is allocated when the solve starts; when it cannot
// be, the solve is out of memory (code 11), not "not able to compute" (18).
TEST_F(SolverTest, DensePivotArrayThatCannotBeAllocatedIsCode11)
{
#if TESTSUPPORT_ADDRESS_SANITIZER
    GTEST_SKIP() << "an address-space limit does not work with the address or thread sanitizer";
#endif
    std::string mtx = write("bd.mtx", mtxText("bd", birthDeath(kDenseMaxRows)));
    testsupport::ChildRun run = testsupport::runWithAddressSpaceLimit(std::size_t(1) << 40, [&](std::string& text) {
        MATRIX m;
        m.options = with(SolveMethod::Dense);
        ::Run reading;
        if (read_mtx(mtx.c_str(), &m, reading) != 0)
            return 100;
        if (!exhaustMemory(16))
            return 101;
        ::Run solving;
        const int code = solve(&m, solving);
        text = solving.errors().get();
        return code;
    });
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 11);
    EXPECT_EQ(run.output, "Out of memory\n");
}

TEST_F(SolverTest, OneStateChainSolvesOnEveryMethod)
{
    // The reduced system of a one-state chain is empty; its solution is the fixed state.
    for (SolveMethod method : {SolveMethod::Dense, SolveMethod::SparseDirect, SolveMethod::Iterative}) {
        SCOPED_TRACE(static_cast<int>(method));
        g_errorStorage.clear();
        std::string mtx = write("one.mtx", "module one[1];\n1 1,2.0\n");
        std::remove((dir + "/one.pbt").c_str());
        EXPECT_EQ(s_mg(mtx.c_str(), with(method)), 0);
        EXPECT_EQ(g_errorStorage.get(), "");
        EXPECT_EQ(readFile(dir + "/one.pbt"), "module one[1];\n1\n");
    }
}

TEST_F(SolverTest, FailedSolveKeepsAnEarlierPbt)
{
    write("x.pbt", "earlier");
    std::string mtx = write("x.mtx", "module x[2];\n1 0,1.0\n1 1,1.0\n");
    EXPECT_EQ(s_mg(mtx.c_str()), 12);
    EXPECT_EQ(readFile(dir + "/x.pbt"), "earlier");
}

TEST_F(SolverTest, RepeatedTransitionsAddUpAndSelfTransitionsCancel)
{
    const std::string plain = "module x[3];\n1 2,2.0\n1 3,1.0\n1 1,4.0\n";
    const std::string repeated = "module x[3];\n2 2,1.0 2,1.0\n3 2,7.5 3,0.5 3,0.5\n1 1,4.0\n";
    for (SolveMethod method : {SolveMethod::Dense, SolveMethod::SparseDirect, SolveMethod::Iterative}) {
        SCOPED_TRACE(static_cast<int>(method));
        std::vector<double> a = solveInMemory(plain, with(method));
        std::vector<double> b = solveInMemory(repeated, with(method));
        ASSERT_EQ(a.size(), 3u);
        ASSERT_EQ(b.size(), 3u);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(a[i], b[i], 1e-13);
        // Closed form: 4 p3 = p2 = 2 p1.
        EXPECT_NEAR(a[0], 2.0 / 7.0, 1e-13);
    }
}

TEST_F(SolverTest, TransientStatesGetZeroOnEveryMethod)
{
    // State 1 leads into the closed class {2, 3}; state 4 has only a transition to itself
    // in the second chain, so it keeps all the probability.
    const struct {
        const char* text;
        std::vector<double> expected;
    } cases[] = {
        {"module x[3];\n1 2,5.0\n1 3,1.0\n1 2,3.0\n", {0.0, 0.75, 0.25}},
        {"module x[2];\n1 2,1.0\n1 2,1.0\n", {0.0, 1.0}},
    };
    for (const auto& c : cases) {
        for (SolveMethod method : {SolveMethod::Dense, SolveMethod::SparseDirect, SolveMethod::Iterative}) {
            SCOPED_TRACE(std::string(c.text) + " method " + std::to_string(static_cast<int>(method)));
            std::vector<double> x = solveInMemory(c.text, with(method));
            ASSERT_EQ(x.size(), c.expected.size());
            for (size_t i = 0; i < x.size(); ++i)
                EXPECT_NEAR(x[i], c.expected[i], 1e-14);
        }
    }
}

// Transitions of rate zero do not connect states: here the only way back to state 1
// has rate 0, so state 1 is transient and {2, 3} the closed class; the second chain is
// irreducible only through a path that leaves state 1 and comes back over three states.
TEST_F(SolverTest, ClosedClassIgnoresZeroRatesOnSparseMethods)
{
    const struct {
        const char* text;
        std::vector<double> expected;
    } cases[] = {
        {"module x[3];\n1 2,1.0\n2 3,1.0 1,0.0\n1 2,1.0\n", {0.0, 0.5, 0.5}},
        {"module x[3];\n1 2,1.0\n1 3,1.0\n1 1,1.0\n", {1.0 / 3, 1.0 / 3, 1.0 / 3}},
    };
    for (const auto& c : cases)
        for (SolveMethod method : {SolveMethod::SparseDirect, SolveMethod::Iterative}) {
            SCOPED_TRACE(std::string(c.text) + " method " + std::to_string(static_cast<int>(method)));
            std::vector<double> x = solveInMemory(c.text, with(method));
            ASSERT_EQ(x.size(), c.expected.size());
            for (size_t i = 0; i < x.size(); ++i)
                EXPECT_NEAR(x[i], c.expected[i], 1e-14);
        }
}

TEST_F(SolverTest, TwoClosedGroupsFailOnEveryMethod)
{
    const std::string text = "module x[5];\n1 2,1.0\n1 1,1.0\n1 4,1.0\n1 3,1.0\n2 1,1.0 3,1.0\n";
    for (SolveMethod method : {SolveMethod::Dense, SolveMethod::SparseDirect, SolveMethod::Iterative}) {
        int code = 0;
        EXPECT_TRUE(solveInMemory(text, with(method, false), &code).empty());
        EXPECT_EQ(code, 18);
    }
}

// The closed classes as the solver finds them: their number and the lowest row of each,
// ascending, whatever order the search meets them in. Transitions of rate 0 and to the
// row itself connect nothing, so a row with only such transitions is a class of its own.
TEST_F(SolverTest, ClosedClassesAreCountedWithTheirFirstRow)
{
    const struct {
        const char* label;
        const char* text;
        int64_t count;
        std::vector<int32_t> firstRows;
    } cases[] = {
        {"irreducible", "module x[3];\n1 2,1.0\n1 3,1.0\n1 1,1.0\n", 1, {0}},
        {"transient first row", "module x[3];\n1 2,5.0\n1 3,1.0\n1 2,3.0\n", 1, {1}},
        {"two pairs", "module x[4];\n1 2,1.0\n1 1,1.0\n1 4,1.0\n1 3,1.0\n", 2, {0, 2}},
        // Row 1 leads into both; the class {4, 5} is met before {2, 3} by the search.
        {"two classes behind a transient row",
         "module x[5];\n2 4,1.0 2,1.0\n1 3,1.0\n1 2,1.0\n1 5,1.0\n1 4,1.0\n",
         2,
         {1, 3}},
        {"rate zero back", "module x[3];\n1 2,1.0\n2 3,1.0 1,0.0\n1 2,1.0\n", 1, {1}},
        {"rows without a way out", "module x[3];\n1 1,1.0\n1 1,1.0\n1 3,2.0\n", 2, {0, 2}},
        {"one class per row", "module x[3];\n1 2,0.0\n1 3,0.0\n1 1,0.0\n", 3, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const ChainClasses classes = classesOf(c.text);
        EXPECT_EQ(classes.count, c.count);
        EXPECT_EQ(classes.firstRows, c.firstRows);
    }
}

// Chains of more states than the two searches of an irreducible chain run at once for:
// the answer is the same whichever search decides it (state 0 recurrent or transient,
// transient rows met by neither search's first steps, two classes).
TEST_F(SolverTest, ClosedClassesOfLargeChainsWithTransientRows)
{
    const int n = 70000;
    // Rows 1-based in the mtx text: a cycle through rows [first, last], and rows before
    // or after it that lead into it.
    auto cycle = [](std::vector<Row>& rows, int first, int last) {
        for (int r = first; r <= last; ++r)
            rows[r - 1].push_back({r == last ? first : r + 1, "1.0"});
    };
    struct Case {
        const char* label;
        std::vector<Row> rows;
        int64_t count;
        std::vector<int32_t> firstRows;
        std::vector<int32_t> transient;
    };
    std::vector<Case> cases;
    {
        Case c{"transient rows at the end", std::vector<Row>(n), 1, {0}, {n - 3, n - 2, n - 1}};
        cycle(c.rows, 1, n - 3);
        for (int r = n - 2; r <= n; ++r)
            c.rows[r - 1].push_back({r == n ? 5 : r + 1, "2.0"});
        cases.push_back(c);
    }
    {
        Case c{"state 0 transient", std::vector<Row>(n), 1, {1}, {0}};
        c.rows[0].push_back({n / 2, "1.0"});
        cycle(c.rows, 2, n);
        cases.push_back(c);
    }
    {
        Case c{"two classes", std::vector<Row>(n), 2, {0, n / 2}, {}};
        cycle(c.rows, 1, n / 2);
        cycle(c.rows, n / 2 + 1, n);
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ChainClasses classes = classesOf(mtxText("large", c.rows));
        EXPECT_EQ(classes.count, c.count);
        EXPECT_EQ(classes.firstRows, c.firstRows);
        EXPECT_EQ(classes.transient, c.transient);
    }
}

// A chain with several closed classes fails with code 18 before any method runs, on
// every method (the iteration would otherwise run to its limit of a million steps),
// with the one text of code 18 and the classes in the figures.
TEST_F(SolverTest, ReducibleChainFailsBeforeAnyMethodRuns)
{
    // Two birth-death chains side by side: rows 1..2001 and 2002..4002.
    std::vector<Row> rows = birthDeath(kDenseMaxRows + 1);
    for (const Row& row : birthDeath(kDenseMaxRows + 1)) {
        Row shifted;
        for (const auto& t : row)
            shifted.push_back({t.first + kDenseMaxRows + 1, t.second});
        rows.push_back(shifted);
    }
    const std::string mtx = write("two.mtx", mtxText("two", rows));
    for (SolveMethod method :
         {SolveMethod::Automatic, SolveMethod::Dense, SolveMethod::SparseDirect, SolveMethod::Iterative}) {
        SCOPED_TRACE(static_cast<int>(method));
        g_errorStorage.clear();
        SolveOptions o = with(method, false);
        o.maxIterations = 1000000;
        EXPECT_EQ(solveFile(mtx.c_str(), o), 18);
        EXPECT_EQ(g_errorStorage.get(), "Solver was not able to compute vector of asymptotic probabilities\n");
        EXPECT_EQ(figures().method, "");
        EXPECT_EQ(figures().closedClasses, 2);
        EXPECT_EQ(figures().closedClassRows, (std::vector<int32_t>{0, kDenseMaxRows + 1}));
        EXPECT_FALSE(fileExists(dir + "/two.pbt"));
    }
}

TEST_F(SolverTest, FiguresListTheFirstTenClasses)
{
    std::vector<Row> rows;
    for (int i = 0; i < 12; ++i) {
        rows.push_back({{2 * i + 2, "1.0"}});
        rows.push_back({{2 * i + 1, "1.0"}});
    }
    const std::string mtx = write("pairs.mtx", mtxText("pairs", rows));
    EXPECT_EQ(solveFile(mtx.c_str()), 18);
    EXPECT_EQ(figures().closedClasses, 12);
    EXPECT_EQ(figures().closedClassRows, (std::vector<int32_t>{0, 2, 4, 6, 8, 10, 12, 14, 16, 18}));

    // An irreducible chain has one closed class.
    EXPECT_EQ(solveFile(write("bd.mtx", mtxText("bd", birthDeath(5))).c_str()), 0);
    EXPECT_EQ(figures().closedClasses, 1);
    EXPECT_EQ(figures().closedClassRows, (std::vector<int32_t>{0}));
}

TEST_F(SolverTest, EveryGeneratorColumnSumsToZero)
{
    std::string path = write("x.mtx", "module x[3];\n4 2,0.3 2,0.1 1,9.0 3,0.7\n1 1,1.0\n1 2,1.5\n");
    MATRIX m;
    ::Run quiet;
    ASSERT_EQ(read_mtx(path.c_str(), &m, quiet), 0);
    for (int c = 0; c < m.order; ++c) {
        double sum = 0;
        for (int64_t p = m.colStart[c]; p < m.colStart[c + 1]; ++p)
            sum += m.entry(c, p);
        EXPECT_EQ(sum, 0.0) << "column " << c;
        for (int64_t p = m.colStart[c] + 1; p < m.colStart[c + 1]; ++p)
            EXPECT_LT(m.rowIndex[p - 1], m.rowIndex[p]);
    }
    free_matrix(&m);
}

// Mean queue length sum(val * p) of the chains the methods are compared on.
double meanLength(const std::vector<double>& p, int k, int dims)
{
    double l = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        int v = 0;
        size_t idx = i;
        for (int d = 0; d < dims; ++d) {
            v += static_cast<int>(idx % k);
            idx /= k;
        }
        l += v * p[i];
    }
    return l;
}

TEST_F(SolverTest, MethodsAgreeOnSmallChains)
{
    struct Chain {
        const char* label;
        std::string text;
        int k, dims;
    } chains[] = {
        {"birth-death 300", mtxText("bd", birthDeath(300)), 300, 1},
        {"tandem2 12", mtxText("t2", tandem2(12)), 12, 2},
        {"tandem3 6", mtxText("t3", tandem3(6)), 6, 3},
    };
    for (const Chain& c : chains) {
        SCOPED_TRACE(c.label);
        std::vector<double> dense = solveInMemory(c.text, with(SolveMethod::Dense));
        std::vector<double> direct = solveInMemory(c.text, with(SolveMethod::SparseDirect));
        std::vector<double> iterative = solveInMemory(c.text, with(SolveMethod::Iterative));
        ASSERT_FALSE(dense.empty());
        ASSERT_FALSE(direct.empty());
        ASSERT_FALSE(iterative.empty());
        const double l = meanLength(dense, c.k, c.dims);
        EXPECT_NEAR(meanLength(direct, c.k, c.dims), l, 1e-8 * l);
        EXPECT_NEAR(meanLength(iterative, c.k, c.dims), l, 1e-8 * l);
        for (const auto* x : {&dense, &direct, &iterative}) {
            SolutionCheck check;
            MATRIX m;
            std::string path = write("chk.mtx", c.text);
            ::Run quiet;
            ASSERT_EQ(read_mtx(path.c_str(), &m, quiet), 0);
            check = check_solution(m, x->data());
            free_matrix(&m);
            EXPECT_TRUE(check.ok());
            EXPECT_LE(check.backwardError, kMaxBackwardError);
            EXPECT_LE(check.sumError, kMaxSumError);
        }
    }
}

TEST_F(SolverTest, ChainAboveTheDenseLimitTakesTheSparsePath)
{
    std::string mtx = write("bd.mtx", mtxText("bd", birthDeath(kDenseMaxRows + 1)));
    ASSERT_EQ(solveFile(mtx.c_str()), 0);
    EXPECT_EQ(figures().method, "banded GTH elimination");
    EXPECT_LE(figures().backwardError, kMaxBackwardError);
    std::string pbt = readFile(dir + "/bd.pbt");
    EXPECT_EQ(pbt.substr(0, pbt.find('\n')), "module bd[2001];");
    EXPECT_EQ(std::count(pbt.begin(), pbt.end(), '\n'), kDenseMaxRows + 2);
}

// The LAPACK call converts the order to LAPACK's int with a range check: an order it
// cannot hold is refused as a bad argument (negative), before LAPACK sees it, and a
// singular factor is told apart from a rejected argument.
TEST(LapackCall, OrdersOutsideTheIntRangeAreRefusedAndSingularIsPositive)
{
    for (const int64_t n : {int64_t(0), int64_t(-5), int64_t(std::numeric_limits<int>::max()) + 1, int64_t(1) << 40})
        EXPECT_LT(lapack_dgesv(n, nullptr, nullptr, nullptr), 0) << n;

    double regular[] = {2, 1, 1, 3};  // column-major
    double b[] = {3, 4};
    int pivots[2];
    EXPECT_EQ(lapack_dgesv(2, regular, b, pivots), 0);
    EXPECT_NEAR(b[0], 1.0, 1e-15);
    EXPECT_NEAR(b[1], 1.0, 1e-15);

    double singular[] = {1, 2, 2, 4};
    double c[] = {1, 2};
    EXPECT_GT(lapack_dgesv(2, singular, c, pivots), 0);
}

TEST_F(SolverTest, DenseLimitChainStaysDense)
{
    std::string mtx = write("bd.mtx", mtxText("bd", birthDeath(kDenseMaxRows)));
    ASSERT_EQ(solveFile(mtx.c_str()), 0);
    EXPECT_EQ(figures().method, "dense LU");
}

TEST_F(SolverTest, UnconvergedIterationFailsTheAccuracyCheck)
{
    std::string text = mtxText("t2", tandem2(20));
    SolveOptions o = with(SolveMethod::Iterative);
    o.maxIterations = 1;
    std::string mtx = write("t2.mtx", text);
    EXPECT_EQ(solveFile(mtx.c_str(), o), 18);
    EXPECT_EQ(g_errorStorage.get(), "Solver was not able to compute vector of asymptotic probabilities\n");
    EXPECT_FALSE(fileExists(dir + "/t2.pbt"));

    // With fallback allowed the sparse LU takes over.
    g_errorStorage.clear();
    o.noFallback = false;
    EXPECT_EQ(solveFile(mtx.c_str(), o), 0);
    EXPECT_EQ(figures().method, "sparse LU (UMFPACK)");
    EXPECT_TRUE(fileExists(dir + "/t2.pbt"));
}

TEST_F(SolverTest, AccuracyCheckRejectsBadVectors)
{
    std::string path = write("x.mtx", "module x[2];\n1 2,1.0\n1 1,2.0\n");
    MATRIX m;
    ::Run quiet;
    ASSERT_EQ(read_mtx(path.c_str(), &m, quiet), 0);
    const double good[] = {2.0 / 3.0, 1.0 / 3.0};
    const double offBalance[] = {0.5, 0.5};
    const double badSum[] = {2.0 / 3.0 * 1.001, 1.0 / 3.0 * 1.001};
    const double negative[] = {-1.0 / 3.0, 4.0 / 3.0};
    const double notFinite[] = {NAN, 1.0};
    EXPECT_TRUE(check_solution(m, good).ok());
    EXPECT_FALSE(check_solution(m, offBalance).ok());
    EXPECT_FALSE(check_solution(m, badSum).ok());
    EXPECT_LE(check_solution(m, badSum).relativeResidual, 1e-15);
    EXPECT_FALSE(check_solution(m, negative).ok());
    EXPECT_FALSE(check_solution(m, notFinite).ok());
    free_matrix(&m);
}

TEST_F(SolverTest, ProgressNamesTheMethodAndResidual)
{
    std::vector<std::string> messages;
    progress = messagesOnly([&messages](const std::string& m) { messages.push_back(m); });
    std::string mtx = write("t3.mtx", mtxText("t3", tandem3(14)));
    int rc = solveFile(mtx.c_str(), with(SolveMethod::Iterative));
    progress = nullptr;
    ASSERT_EQ(rc, 0);
    ASSERT_GE(messages.size(), 2u);
    // The check of the answer, then the attempt with its time and outcome.
    EXPECT_NE(messages[messages.size() - 2].find("BiCGSTAB with ILU(0): backward error"), std::string::npos)
        << messages[messages.size() - 2];
    EXPECT_EQ(0u, messages.back().find("Attempt: BiCGSTAB with ILU(0), ")) << messages.back();
    EXPECT_TRUE(
        std::regex_search(messages.back(), std::regex(" ms, [1-9][0-9]* iterations: solved \\(backward error ")))
        << messages.back();
}

// The iterative path has two ways of applying its preconditioner: a split one when the
// incomplete factorisation changes only the diagonal (chains without short cycles, as
// the tandem queues), and the general one otherwise. Chains with triangles of
// transitions take the general one; repeated transitions whose rates add up to a value
// that is not a float take the split one with double values; rows of many shapes take
// the split one with column indices. All must agree with the dense solve.
TEST_F(SolverTest, IterativePreconditionerVariantsAgreeWithDense)
{
    // Every state i goes up to i+1 and down to i-1 and i-2: i+1 reaches i-1 both directly
    // and through i, so elimination updates off-diagonal entries.
    std::vector<Row> triangles(400);
    for (int i = 0; i < 400; ++i) {
        if (i + 1 < 400)
            triangles[i].push_back({i + 2, "0.700000"});
        if (i > 0)
            triangles[i].push_back({i, "1.300000"});
        if (i > 1)
            triangles[i].push_back({i - 1, "0.200000"});
    }
    // A birth-death chain whose births come as two transitions of 0.1 and 0.2: their sum
    // in double is not a float.
    std::vector<Row> split = birthDeath(300, "0.100000");
    for (int i = 0; i + 1 < 300; ++i)
        split[i].push_back({i + 2, "0.200000"});
    // Every third state also jumps forward, each by its own distance: the rows take
    // hundreds of shapes, too many for the compact layout of the sweeps.
    std::vector<Row> jumps = birthDeath(1200, "0.990000");
    for (int i = 0; i < 1200; i += 3) {
        const int target = i + 3 + (i / 3) % 300;
        if (target < 1200)
            jumps[i].push_back({target + 1, "0.050000"});
    }
    struct Chain {
        const char* label;
        std::string text;
    } chains[] = {{"triangles", mtxText("tri", triangles)},
                  {"repeated rates", mtxText("rep", split)},
                  {"many row shapes", mtxText("jmp", jumps)}};
    for (const Chain& c : chains) {
        SCOPED_TRACE(c.label);
        std::vector<double> dense = solveInMemory(c.text, with(SolveMethod::Dense, false));
        std::vector<double> iterative = solveInMemory(c.text, with(SolveMethod::Iterative));
        ASSERT_EQ(dense.size(), iterative.size());
        ASSERT_FALSE(dense.empty());
        const double top = *std::max_element(dense.begin(), dense.end());
        double mDense = 0, mIter = 0;
        for (size_t i = 0; i < dense.size(); ++i) {
            mDense += i * dense[i];
            mIter += i * iterative[i];
            EXPECT_NEAR(iterative[i], dense[i], 1e-7 * top) << "state " << i;
        }
        EXPECT_NEAR(mIter, mDense, 1e-8 * mDense);
    }
}

// The pbt numbers are written with "%g": values across the ranges where its choice of
// fixed or exponent form and its rounding change.
TEST_F(SolverTest, PbtNumbersAreWrittenAsPercentG)
{
    const std::vector<double> values = {0.0,           1.0,          0.5,
                                        1.0 / 3.0,     2.0 / 3.0,    0.1,
                                        1e-4,          9.999995e-5,  9.9999949e-5,
                                        1e-5,          123456.5,     999999.5,
                                        1234567.0,     1e300,        2.2250738585072014e-308,
                                        4.9e-324,      1.5e-320,     0.00012345649,
                                        0.00012345651, 7.0000005e-7, 3.14159265358979,
                                        1e-100};
    MATRIX m;
    m.name = "vals";
    m.order = static_cast<int32_t>(values.size());
    m.rhs = static_cast<double*>(std::calloc(values.size(), sizeof(double)));
    ASSERT_NE(m.rhs, nullptr);
    std::copy(values.begin(), values.end(), m.rhs);
    std::string expected = "module vals[" + std::to_string(values.size()) + "];\n";
    for (double v : values) {
        char text[64];
        std::snprintf(text, sizeof text, "%g\n", v);
        expected += text;
    }
    const std::string pbt = dir + "/vals.pbt";
    ::Run quiet;
    EXPECT_EQ(gen_pbt(&m, pbt.c_str(), quiet), 0);
    free_matrix(&m);
    EXPECT_EQ(readFile(pbt), expected);
}

// A chosen precision writes "%.Ng"; 0 and 6 are "%g". Round-off below zero, within the
// solver's tolerance, and a negative zero are written as 0 at every precision, while a
// value beyond the tolerance keeps its sign.
TEST(FormatProbability, PrecisionAndRoundOffBelowZero)
{
    const struct {
        double value;
        int precision;
        const char* text;
    } cases[] = {
        {1.0 / 3.0, 0, "0.333333"},
        {1.0 / 3.0, 6, "0.333333"},
        {1.0 / 3.0, 1, "0.3"},
        {2.0 / 3.0, 1, "0.7"},
        {1.0 / 3.0, 17, "0.33333333333333331"},
        {1.0 / 3.0, 40, "0.33333333333333331"},
        {0.1, 17, "0.10000000000000001"},
        {1e-5, 3, "1e-05"},
        {123456789.0, 12, "123456789"},
        {0.25, 17, "0.25"},
        {-0.0, 0, "0"},
        {-0.0, 17, "0"},
        {-1e-13, 0, "0"},
        {-kMaxNegative, 17, "0"},
        {-1e-300, 6, "0"},
        {-2e-12, 0, "-2e-12"},
        {0.0, 3, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " at " + std::to_string(c.precision));
        char text[64];
        char* end = format_probability(text, c.value, c.precision, kMaxNegative);
        EXPECT_EQ(std::string(text, end), c.text);
    }
}

// An M/M/1/K queue (arrivals 3, services 4, K = 30) written with 17 digits: every
// probability is the closed form (1-r) r^i / (1-r^(K+1)), r = 3/4, to 1e-12 relative,
// and the same file at the default precision is what "%g" makes of the same values.
TEST_F(SolverTest, SeventeenDigitsReproduceTheClosedForm)
{
    const int k = 30;
    const std::string mtx = write("mm1k.mtx", mtxText("mm1k", birthDeath(k + 1, "3.000000", "4.000000")));
    for (SolveMethod method : {SolveMethod::Dense, SolveMethod::SparseDirect}) {
        SCOPED_TRACE(static_cast<int>(method));
        SolveOptions o = with(method);
        o.precision = 17;
        ASSERT_EQ(s_mg(mtx.c_str(), o), 0);
        std::istringstream pbt(readFile(dir + "/mm1k.pbt"));
        std::string line;
        std::getline(pbt, line);
        EXPECT_EQ(line, "module mm1k[31];");
        const double r = 0.75;
        std::vector<double> exact;
        for (int i = 0; i <= k; ++i) {
            exact.push_back((1 - r) * std::pow(r, i) / (1 - std::pow(r, k + 1)));
            ASSERT_TRUE(std::getline(pbt, line));
            const double p = std::stod(line);
            EXPECT_NEAR(p, exact[i], 1e-12 * exact[i]) << "state " << i << ": " << line;
            char again[40];
            std::snprintf(again, sizeof again, "%.17g", p);
            EXPECT_EQ(line, again);
        }
        EXPECT_FALSE(std::getline(pbt, line));

        ASSERT_EQ(s_mg(mtx.c_str(), with(method)), 0);
        const std::string pbtDefault = readFile(dir + "/mm1k.pbt");
        std::istringstream lines(pbtDefault);
        std::getline(lines, line);
        for (int i = 0; i <= k; ++i) {
            ASSERT_TRUE(std::getline(lines, line));
            char g[40];
            std::snprintf(g, sizeof g, "%g", exact[i]);
            EXPECT_EQ(line, g) << "state " << i;
        }
    }
}

// Transient states come out of every method as zero, or as round-off just below it: the
// pbt file has 0 for them, never -0 or a tiny negative number.
TEST_F(SolverTest, TransientStatesAreWrittenAsZero)
{
    const std::string mtx = write("tr.mtx", "module tr[3];\n1 2,5.0\n1 3,1.0\n1 2,3.0\n");
    for (SolveMethod method : {SolveMethod::Dense, SolveMethod::SparseDirect, SolveMethod::Iterative})
        for (int precision : {0, 17}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(method)) + " at " + std::to_string(precision));
            SolveOptions o = with(method);
            o.precision = precision;
            ASSERT_EQ(s_mg(mtx.c_str(), o), 0);
            const std::string pbt = readFile(dir + "/tr.pbt");
            EXPECT_EQ(pbt.substr(0, pbt.find('\n', pbt.find('\n') + 1) + 1), "module tr[3];\n0\n") << pbt;
            EXPECT_EQ(pbt.find('-'), std::string::npos) << pbt;
        }
}

TEST_F(SolverTest, LongRateTextsAndCarriageReturnsAreRead)
{
    std::string rate(5000, '0');
    rate = "1." + rate;
    std::string mtx = write("x.mtx", "module x[2];\r\n1 2," + rate + "\r\n1 1,2.000000\r\n");
    ASSERT_EQ(s_mg(mtx.c_str()), 0);
    EXPECT_EQ(readFile(dir + "/x.pbt"), "module x[2];\n0.666667\n0.333333\n");
}

}  // namespace

// The pbt writer's own "%g" conversion against the C library's, on values of every
// magnitude and sign, on the neighbours of rounding ties of the sixth digit and of the
// switch between fixed and exponent notation, and on the special values.
TEST(FormatG6, WritesWhatPrintfWrites)
{
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  0.5,
                                  123456.5,
                                  999999.5,
                                  9.999995e-5,
                                  1e-4,
                                  1e-5,
                                  1e300,
                                  4.9e-324,
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN()};
    // Ties of the sixth digit and the notation switches, with their neighbours.
    for (int e = -300; e <= 300; e += 7)
        for (double mantissa : {1.000005, 9.999995, 1.234565, 5.000005, 9.99999, 1.0}) {
            const double v = mantissa * std::pow(10.0, e);
            values.push_back(v);
            values.push_back(std::nextafter(v, 0.0));
            values.push_back(std::nextafter(v, 1e308));
        }
    // Random values over the whole range of exponents.
    uint64_t state = 88172645463325252ULL;
    for (int i = 0; i < 300000; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        double v;
        std::memcpy(&v, &state, sizeof v);
        values.push_back(v);
        values.push_back(static_cast<double>(state % 100000000) / 1e8);
    }
    int mismatches = 0;
    for (double v : values) {
        char mine[64], theirs[64];
        *format_g6(mine, v) = '\0';
        std::snprintf(theirs, sizeof theirs, "%g", v);
        if (std::strcmp(mine, theirs) != 0 && ++mismatches <= 10)
            ADD_FAILURE() << "value " << std::hexfloat << v << ": " << mine << " instead of " << theirs;
    }
    EXPECT_EQ(0, mismatches);
}

namespace {

// A birth-death chain whose rates run over six orders of magnitude along the chain
// (each state's two transitions at its own scale, 1e-3 to 1e3), and its exact
// stationary vector from the products of the rate ratios, with the rates as the floats
// the solver keeps. The normwise residual of an answer is decided by the fast states;
// the slow ones can be far out of balance without it showing.
struct StiffChain {
    std::vector<Row> rows;
    std::vector<long double> exact;
};

StiffChain stiffBirthDeath(int n)
{
    StiffChain chain;
    chain.rows.resize(n);
    std::vector<float> up(n), down(n);
    char text[48];
    for (int i = 0; i < n; ++i) {
        const double scale = std::pow(10.0, 3.0 * std::sin(i / 15.0));
        up[i] = static_cast<float>(0.9 * scale);
        down[i] = static_cast<float>(1.0 * scale);
        // Fixed notation with enough digits to give back the same floats.
        if (i + 1 < n) {
            std::snprintf(text, sizeof text, "%.15f", up[i]);
            chain.rows[i].push_back({i + 2, text});
        }
        if (i > 0) {
            std::snprintf(text, sizeof text, "%.15f", down[i]);
            chain.rows[i].push_back({i, text});
        }
    }
    chain.exact.assign(n, 1.0L);
    for (int i = 0; i + 1 < n; ++i)
        chain.exact[i + 1] = chain.exact[i] * static_cast<long double>(up[i]) / static_cast<long double>(down[i + 1]);
    long double total = 0;
    for (long double p : chain.exact)
        total += p;
    for (long double& p : chain.exact)
        p /= total;
    return chain;
}

// The largest relative error of the probabilities above the check's floor.
double worstRelativeError(const std::vector<double>& x, const std::vector<long double>& exact)
{
    double worst = 0;
    const long double floor = kProbabilityFloor;
    for (size_t i = 0; i < exact.size(); ++i)
        if (exact[i] > floor)
            worst = std::max(worst, static_cast<double>(std::fabs((x[i] - exact[i]) / exact[i])));
    return worst;
}

}  // namespace

// Every method either gives every probability that matters to a few units of the last
// place or fails: never a vector that balances in norm while small states are off.
TEST_F(SolverTest, StiffChainIsSolvedEntrywiseOrNotAtAll)
{
    const StiffChain chain = stiffBirthDeath(300);
    const std::string text = mtxText("stiff", chain.rows);
    struct Case {
        const char* label;
        SolveOptions options;
    } cases[] = {
        {"automatic", SolveOptions()},
        {"dense", with(SolveMethod::Dense, false)},
        {"sparse LU", with(SolveMethod::SparseDirect)},
        {"iterative", with(SolveMethod::Iterative)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        int code = 0;
        std::vector<double> x = solveInMemory(text, c.options, &code);
        if (code != 0) {
            EXPECT_EQ(code, SOLVER_NOT_SOLVED);
            continue;
        }
        EXPECT_LE(worstRelativeError(x, chain.exact), 1e-9);
    }
}

// A long birth-death chain with jumps forward: its probabilities fall geometrically to
// 1e-55, and the LU balances the states of its tail in norm only. The elimination that
// is accurate state by state takes over.
TEST_F(SolverTest, DenseLuNotAccurateInTheTailGivesWayToGth)
{
    std::vector<Row> jumps = birthDeath(1200);
    for (int i = 0; i < 1200; i += 3) {
        const int target = i + 3 + (i / 3) % 300;
        if (target < 1200)
            jumps[i].push_back({target + 1, "0.050000"});
    }
    const std::string text = mtxText("tail", jumps);
    std::vector<std::string> messages;
    progress = messagesOnly([&messages](const std::string& m) { messages.push_back(m); });
    int code = 0;
    std::vector<double> x = solveInMemory(text, with(SolveMethod::Dense), &code);
    progress = nullptr;
    ASSERT_EQ(code, 0);
    ASSERT_GE(messages.size(), 3u);
    EXPECT_EQ(messages[1].substr(0, 24), "dense LU: backward error");
    EXPECT_GT(std::stod(messages[1].substr(25)), kMaxBackwardError) << messages[1];
    EXPECT_EQ(figures().method, "GTH elimination");
    EXPECT_LE(figures().backwardError, 1e-14);
}

// Above the dense limit a chain of narrow band is eliminated in its band: every
// probability of the stiff chain to a few units of the last place, from either end
// (here also with the first state transient, so that the last one stays).
TEST_F(SolverTest, NarrowBandChainIsEliminatedEntrywise)
{
    StiffChain chain = stiffBirthDeath(kDenseMaxRows + 500);
    std::vector<double> x = solveInMemory(mtxText("stiff", chain.rows), SolveOptions());
    EXPECT_EQ(figures().method, "banded GTH elimination");
    ASSERT_EQ(x.size(), chain.exact.size());
    EXPECT_LE(worstRelativeError(x, chain.exact), 1e-12);

    // No transition leads into the first state: it is transient, and the others form a
    // birth-death chain with ratio 0.9 / 1.0.
    std::vector<Row> rows = birthDeath(kDenseMaxRows + 500);
    rows[1].clear();
    rows[1].push_back({3, "0.900000"});
    x = solveInMemory(mtxText("t", rows), SolveOptions());
    EXPECT_EQ(figures().method, "banded GTH elimination");
    ASSERT_EQ(x.size(), rows.size());
    EXPECT_EQ(x[0], 0.0);
    for (size_t i = 2; i < x.size() && x[i] > kProbabilityFloor; ++i)
        ASSERT_NEAR(x[i] / x[i - 1], static_cast<double>(0.9f), 1e-13) << "state " << i;
}

TEST_F(SolverTest, BackwardErrorWeighsEachStateByItsOwnFlow)
{
    // Rates 1e6 and 1e-6: the state left slowly holds nearly all the probability.
    std::string path = write("x.mtx", "module x[2];\n1 2,1000000\n1 1,0.000001\n");
    MATRIX m;
    ::Run quiet;
    ASSERT_EQ(read_mtx(path.c_str(), &m, quiet), 0);
    const double slow = static_cast<double>(1e-6f);
    const double exact[] = {slow / (1e6 + slow), 1e6 / (1e6 + slow)};
    // Off by a tenth in the small state, which the normwise residual hardly sees.
    const double off[] = {1.1 * exact[0], 1 - 1.1 * exact[0]};
    EXPECT_TRUE(check_solution(m, exact).ok());
    const SolutionCheck c = check_solution(m, off);
    EXPECT_LE(c.relativeResidual, 1e-12);
    EXPECT_GT(c.backwardError, 0.01);
    EXPECT_FALSE(c.ok());
    free_matrix(&m);
}
