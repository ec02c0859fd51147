// Hard chains for the solver, checked against references computed without it.
// Strategy: each model of tests/data/solver/hard (stiff rates, near decomposability,
// rare events, a long cycle, transient states, tandem queues) is solved through the core
// API with each method, and both the pbt file (six digits) and the solution at full
// precision are compared with a law computed in long double from the generated map, val
// and mtx files: every probability (relative above a floor, absolute below it) and the
// mean of the valuation (the mean queue length). The references are a closed form where
// the chain has one, else the Grassmann-Taksar-Heyman elimination; they are checked
// first, against each other and against the chain's balance equations state by state.
// Chains with two closed classes have no stationary law: every method must fail with
// code 18 and leave no pbt file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "core/CoreApi.h"
#include "core/Pipeline.h"
#include "files/paths.h"
#include "solver/nested_dissection.h"
#include "solver/reduced_system.h"
#include "solver/solver.h"
#include "solver/sparse_direct.h"
#include "support/ChainReference.h"
#include "support/Files.h"
#include "support/HardChains.h"
#include "support/MtxSolve.h"
#include "support/ScratchDir.h"
#include "translator/translator.h"

namespace {

using testsupport::GeneratedChain;
using testsupport::HardChain;
using testsupport::kErrorFloor;
using testsupport::Law;
using testsupport::LawError;

// "%g" keeps six significant digits, which carry a probability within 5e-6 of itself;
// the solution behind them may be off by kFullPrecision more.
constexpr double kPbtTolerance = 5e-6 + 1e-7;
constexpr double kFullPrecision = 1e-7;
// Below the floor: ten units of the last place of probabilities that sum to 1 (a
// transient state's 0 may come out as round-off, not as a visible negative number).
constexpr double kAbsolute = 1e-15;
constexpr double kMeanTolerance = 1e-7;

const char* methodName(SolveMethod method)
{
    switch (method) {
    case SolveMethod::Automatic:
        return "Automatic";
    case SolveMethod::Dense:
        return "Dense";
    case SolveMethod::SparseDirect:
        return "SparseDirect";
    case SolveMethod::Iterative:
        return "Iterative";
    }
    return "?";
}

const SolveMethod kMethods[] = {SolveMethod::Automatic, SolveMethod::Dense, SolveMethod::SparseDirect,
                                SolveMethod::Iterative};

struct Case {
    const HardChain* chain;
    SolveMethod method;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.chain->file << " solved by " << methodName(c.method);
}

// Chains a method is allowed to refuse (code 18, no pbt file) rather than solve: the
// pivots of an LU (complete or incomplete) of a chain whose states mix rates 1e6 apart
// are differences of nearly equal numbers, and the slow states' digits are lost; the
// accuracy check then refuses the answer. Only the elimination that sums positive
// rates (the dense path's) keeps them. The sparse LU of the Coxian tandem misses the
// check too, with either state fixed (its law spans 66 decades at the tests' size, and
// the LU's rounding in the states far below the fixed one is larger than they are); the
// automatic choice takes the iteration for it. Any answer that is given must be right.
bool mayRefuse(const Case& c)
{
    if (c.chain->name == "CoxianTandem")
        return c.method == SolveMethod::SparseDirect;
    return c.chain->name == "StiffWeakLinks" &&
           (c.method == SolveMethod::SparseDirect || c.method == SolveMethod::Iterative);
}

// A known gap, kept in sight rather than out of it: an answer for the stiff chain with
// weak links from the sparse LU, or from the iteration when it gets there (after a
// restart its ILU(0) of this birth-death chain is the complete LU), balances every state
// to 1e-16 of its own flow and is still 2e-6 to 5e-6 off. The flow across a weak link is
// 1e-11 of the flows of the fast states beside it, so the rounding of each fast state's
// balance (of its diagonal, even) adds up to a part in a million of it: any method that
// works with the diagonal in double precision lands there, and the accuracy check, which
// measures exactly that balance, cannot refuse it. Only the eliminations that sum
// positive rates (dense and banded GTH, which the automatic choice takes for this chain
// at every size) get it right. The bound holds the forced methods where they are.
//
// Another: the iteration's answer for the tandem whose load switches between two levels
// every 10^6 time units passes the check (backward error below 1e-10) and is 1.6e-7 off
// at the tests' size: the chain's condition grows with the time between the switches,
// so a backward error that is small against each state's flow still moves the mass
// between the two loads.
double knownError(const Case& c)
{
    if (c.method != SolveMethod::Iterative && c.method != SolveMethod::SparseDirect)
        return 0;
    if (c.chain->name == "StiffWeakLinks")
        return 1e-5;
    return c.chain->name == "TandemTwoLoads" && c.method == SolveMethod::Iterative ? 1e-6 : 0;
}

std::vector<Case> cases(bool solvable)
{
    std::vector<Case> all;
    for (const HardChain& chain : testsupport::hardChains())
        if ((chain.reference != nullptr) == solvable)
            for (SolveMethod method : kMethods)
                all.push_back({&chain, method});
    return all;
}

std::string caseName(const testing::TestParamInfo<Case>& info)
{
    return info.param.chain->name + "_" + methodName(info.param.method);
}

std::string chainName(const testing::TestParamInfo<const HardChain*>& info)
{
    return info.param->name;
}

std::vector<const HardChain*> solvableChains()
{
    std::vector<const HardChain*> chains;
    for (const HardChain& chain : testsupport::hardChains())
        if (chain.reference)
            chains.push_back(&chain);
    return chains;
}

std::string where(const GeneratedChain& chain, int32_t row, const Law& reference, const std::vector<double>& p)
{
    std::ostringstream s;
    s.precision(10);
    s << "row " << row << " [";
    const std::vector<int> c = chain.coordinates(row);
    for (size_t k = 0; k < c.size(); ++k)
        s << (k ? "," : "") << c[k];
    s << "] (reference " << static_cast<double>(reference[row]) << ", solver " << p[row] << ")";
    return s.str();
}

std::string describe(const GeneratedChain& chain, const Law& reference, const std::vector<double>& p, const LawError& e)
{
    std::ostringstream s;
    s.precision(10);
    s << "worst relative error " << e.worstRelative;
    if (e.worstRelativeRow >= 0)
        s << " at " << where(chain, e.worstRelativeRow, reference, p);
    s << "; worst absolute error below the floor " << e.worstAbsolute;
    if (e.worstAbsoluteRow >= 0)
        s << " at " << where(chain, e.worstAbsoluteRow, reference, p);
    s << "; mean " << static_cast<double>(e.mean) << " against " << static_cast<double>(e.referenceMean)
      << ", relative error " << e.meanError;
    return s.str();
}

class HardChainFiles : public testsupport::ScratchDirTest {
protected:
    // Copies the chain's model into the scratch directory; its path.
    std::string copyModel(const HardChain& chain)
    {
        const std::string text =
            testsupport::readFile(std::string(CHAINWELL_TEST_DATA_DIR) + "/solver/hard/" + chain.file);
        EXPECT_FALSE(text.empty()) << chain.file;
        const std::string model = path(chain.file);
        testsupport::writeFile(model, text);
        return model;
    }

    GeneratedChain readChain(const std::string& model)
    {
        GeneratedChain chain;
        std::string why;
        EXPECT_TRUE(testsupport::readGeneratedChain(path_stem(model), chain, why)) << why;
        return chain;
    }

    // The chain written beside a solved model, its reference, and the pbt file compared
    // with it.
    struct PbtComparison {
        GeneratedChain chain;
        Law reference;
        std::vector<double> pbt;
        LawError error;
        std::string text() const { return describe(chain, reference, pbt, error); }
    };
    void comparePbt(const HardChain& hard, const std::string& model, PbtComparison& c)
    {
        c.chain = readChain(model);
        std::string why;
        c.reference = hard.reference(c.chain, why);
        ASSERT_FALSE(c.reference.empty()) << why;
        ASSERT_TRUE(testsupport::readPbt(path_stem(model) + ".pbt", c.pbt, why)) << why;
        c.error = testsupport::compareLaws(c.chain, c.reference, c.pbt, kErrorFloor);
    }

    // The pbt file written with 17 digits within kFullPrecision of the reference.
    void expectPbtMatchesReference(const HardChain& hard, const std::string& model)
    {
        PbtComparison c;
        ASSERT_NO_FATAL_FAILURE(comparePbt(hard, model, c));
        EXPECT_LE(c.error.worstRelative, kFullPrecision) << c.text();
        EXPECT_LE(c.error.worstAbsolute, kAbsolute) << c.text();
        EXPECT_LE(c.error.meanError, kMeanTolerance) << c.text();
    }
};

// The references agree with each other and balance every state of the chain.
class HardChainReference : public HardChainFiles, public testing::WithParamInterface<const HardChain*> { };

TEST_P(HardChainReference, AgreesWithEliminationAndBalancesEveryState)
{
    const HardChain& hard = *GetParam();
    const std::string model = copyModel(hard);
    ASSERT_EQ(0, t_mg(model.c_str()));
    const GeneratedChain chain = readChain(model);
    std::string why;
    const Law reference = hard.reference(chain, why);
    ASSERT_FALSE(reference.empty()) << why;
    const Law elimination = testsupport::gthLaw(chain, {}, why);
    ASSERT_FALSE(elimination.empty()) << why;
    EXPECT_LT(testsupport::balanceDefect(chain, reference), 1e-15L);
    EXPECT_LT(testsupport::balanceDefect(chain, elimination), 1e-15L);
    std::vector<double> asDouble(elimination.begin(), elimination.end());
    const LawError e = testsupport::compareLaws(chain, reference, asDouble, 1e-300);
    EXPECT_LT(e.worstRelative, 1e-14) << describe(chain, reference, asDouble, e);
    EXPECT_EQ(0, e.worstAbsolute) << describe(chain, reference, asDouble, e);
}

INSTANTIATE_TEST_SUITE_P(HardChains, HardChainReference, testing::ValuesIn(solvableChains()), chainName);

class SolvedChain : public HardChainFiles, public testing::WithParamInterface<Case> {
protected:
    SolveOptions options() const
    {
        SolveOptions o;
        o.method = GetParam().method;
        o.noFallback = true;
        return o;
    }

    chainwell::SolveOutcome solve(const std::string& model) const
    {
        chainwell::SolveRequest request;
        request.options = options();
        request.echoSolverErrors = false;
        return chainwell::solveModel(model, request);
    }

    // The solution at full precision. The core API hands the solution only to the pbt
    // file, with six digits, so the mtx file written beside the model is solved once
    // more, by the same method, through the solver's own entry points: it holds the same
    // chain as the one handed over in memory (rates are written so that they read back
    // to the same float).
    std::vector<double> fullPrecision(const std::string& model, int& code) const
    {
        return testsupport::solveMtx(path_stem(model) + ".mtx", options(), code);
    }
};

// Every probability of the pbt file within what its six digits carry, every probability
// at full precision within 1e-7 and the mean queue length within 1e-7 of the reference.
TEST_P(SolvedChain, MatchesReference)
{
    const HardChain& hard = *GetParam().chain;
    const std::string model = copyModel(hard);
    const chainwell::SolveOutcome outcome = solve(model);
    if (mayRefuse(GetParam()) && outcome.code == SOLVER_NOT_SOLVED) {
        EXPECT_FALSE(testsupport::fileExists(path_stem(model) + ".pbt"));
        return;
    }
    ASSERT_EQ(0, outcome.code) << outcome.errorText();
    SCOPED_TRACE("method " + outcome.figures.method);
    PbtComparison written;
    ASSERT_NO_FATAL_FAILURE(comparePbt(hard, model, written));
    const GeneratedChain& chain = written.chain;
    const Law& reference = written.reference;
    EXPECT_LE(written.error.worstRelative, kPbtTolerance) << "pbt file: " << written.text();
    EXPECT_LE(written.error.worstAbsolute, kAbsolute) << "pbt file: " << written.text();

    int code = 0;
    const std::vector<double> x = fullPrecision(model, code);
    ASSERT_EQ(0, code);
    const LawError full = testsupport::compareLaws(chain, reference, x, kErrorFloor);
    const double known = knownError(GetParam());
    EXPECT_LE(full.worstRelative, std::max(kFullPrecision, known))
        << "full precision: " << describe(chain, reference, x, full);
    EXPECT_LE(full.worstAbsolute, kAbsolute) << "full precision: " << describe(chain, reference, x, full);
    EXPECT_LE(full.meanError, std::max(kMeanTolerance, known))
        << "full precision: " << describe(chain, reference, x, full);
}

INSTANTIATE_TEST_SUITE_P(HardChains, SolvedChain, testing::ValuesIn(cases(true)), caseName);

class ReducibleChain : public SolvedChain { };

TEST_P(ReducibleChain, FailsWithCode18AndWritesNoPbt)
{
    const std::string model = copyModel(*GetParam().chain);
    const chainwell::SolveOutcome outcome = solve(model);
    EXPECT_EQ(SOLVER_NOT_SOLVED, outcome.code) << "method " << outcome.figures.method;
    EXPECT_EQ("Solver was not able to compute vector of asymptotic probabilities\n", outcome.errorText());
    EXPECT_FALSE(testsupport::fileExists(path_stem(model) + ".pbt"));
    // The model is what it claims to be.
    EXPECT_EQ(2u, testsupport::closedClasses(readChain(model)).size());
}

INSTANTIATE_TEST_SUITE_P(HardChains, ReducibleChain, testing::ValuesIn(cases(false)), caseName);

// A chain large enough for the iteration to cut its incomplete LU in two blocks (swept
// on two cores, the coupling between them applied as a product) is solved just as
// right: the tandem of two queues with 205,120 rows, by the default choice.
class LargeChain : public HardChainFiles { };

TEST_F(LargeChain, TandemSolvedByTheTwoBlockIterationMatchesTheClosedForm)
{
    const HardChain* tandem = nullptr;
    for (const HardChain& hard : testsupport::hardChains())
        if (hard.name == "Tandem2")
            tandem = &hard;
    ASSERT_NE(nullptr, tandem);
    const std::string text =
        testsupport::readFile(std::string(CHAINWELL_TEST_DATA_DIR) + "/solver/hard/" + tandem->file);
    const std::string model = path("tandem2.mdl");
    testsupport::writeFile(model, testsupport::resizedModel(text, "[640, 640]", {{"M", "639"}}));
    chainwell::SolveRequest request;
    request.echoSolverErrors = false;
    request.options.precision = 17;
    const chainwell::SolveOutcome outcome = chainwell::solveModel(model, request);
    ASSERT_EQ(0, outcome.code) << outcome.errorText();
    EXPECT_EQ("BiCGSTAB with ILU(0)", outcome.figures.method);
    EXPECT_EQ(205120, outcome.figures.rows);
    expectPbtMatchesReference(*tandem, model);
}

// The tandem whose load switches between 0.9 and an overload of 1.1 every 10^6 time
// units. From 2*10^5 rows the automatic choice starts with the iteration, which does not
// converge on it there, and such chains (2*10^5 to 10^6 rows) ended with code 18 because
// the sparse LU after it was only taken when it fitted "comfortably" (half the memory,
// 2e10 flops). At the tests' size the automatic choice takes the LU first and the
// iteration converges, so these tests ask for the iteration first with a limit of one
// step, where it fails as it does on the large chain; what follows is the automatic
// choice's own fallback: the LU in the default ordering when it fits comfortably, else
// in a nested-dissection ordering when that fits at all, else code 18 with the memory
// it would need. The large chain itself is a slow test.
class TwoLoadTandem : public HardChainFiles {
protected:
    void SetUp() override
    {
        HardChainFiles::SetUp();
        for (const HardChain& hard : testsupport::hardChains())
            if (hard.name == "TandemTwoLoads")
                chain = &hard;
        ASSERT_NE(nullptr, chain);
        model = copyModel(*chain);
    }

    chainwell::SolveOutcome solveIterationFirst(double memoryLimit) const
    {
        chainwell::SolveRequest request;
        request.echoSolverErrors = false;
        request.options.method = SolveMethod::Iterative;
        request.options.maxIterations = 1;
        request.options.directMemoryLimit = memoryLimit;
        request.options.precision = 17;
        return chainwell::solveModel(model, request);
    }

    // The peak memory that the analysis of the LU in each ordering foresees.
    void estimates(double& defaultPeak, double& nestedPeak) const
    {
        MATRIX m;
        ::Run run;
        ASSERT_EQ(0, read_mtx((path_stem(model) + ".mtx").c_str(), &m, run));
        int classes = 0;
        ReducedSystem sys;
        build_reduced(m, recurrent_state(m, classes), sys);
        defaultPeak = estimate_lu(sys).peakBytes;
        const NestedDissectionLu nested(sys);
        ASSERT_EQ(SparseStatus::Ok, nested.analysis());
        nestedPeak = nested.needBytes();
        free_matrix(&m);
    }

    void expectReference(const chainwell::SolveOutcome& outcome)
    {
        expectPbtMatchesReference(*chain, model);
        EXPECT_LT(outcome.figures.backwardError, 1e-14);
    }

    const HardChain* chain = nullptr;
    std::string model;
};

TEST_F(TwoLoadTandem, IterationFailsAndTheSparseLuAfterItSolvesTheChain)
{
    const chainwell::SolveOutcome outcome = solveIterationFirst(0);
    ASSERT_EQ(0, outcome.code) << outcome.errorText();
    const std::vector<SolveAttempt>& attempts = outcome.figures.attempts;
    ASSERT_EQ(2u, attempts.size());
    EXPECT_EQ("BiCGSTAB with ILU(0)", attempts[0].method);
    EXPECT_EQ(SOLVER_NOT_SOLVED, attempts[0].code);
    EXPECT_EQ("sparse LU (UMFPACK)", attempts[1].method);
    EXPECT_EQ(0, attempts[1].code);
    EXPECT_EQ(outcome.figures.backwardError, attempts[1].backwardError);
    expectReference(outcome);
}

// With the memory for the nested-dissection LU but less than twice the default
// ordering's, the LU is factored in the nested-dissection ordering.
TEST_F(TwoLoadTandem, NestedDissectionWhenTheDefaultOrderingDoesNotFitComfortably)
{
    ASSERT_EQ(0, t_mg(model.c_str()));
    double defaultPeak = 0, nestedPeak = 0;
    estimates(defaultPeak, nestedPeak);
    ASSERT_GT(nestedPeak, 0);
    ASSERT_LE(nestedPeak, defaultPeak) << "the chain no longer shows the choice";
    const chainwell::SolveOutcome outcome = solveIterationFirst(nestedPeak);
    ASSERT_EQ(0, outcome.code) << outcome.errorText();
    ASSERT_EQ(2u, outcome.figures.attempts.size());
    EXPECT_EQ("sparse LU, nested dissection (MUMPS)", outcome.figures.attempts[1].method);
    EXPECT_EQ("sparse LU, nested dissection (MUMPS)", outcome.figures.method);
    EXPECT_EQ(-1, outcome.figures.directNeedBytes);
    expectReference(outcome);
}

// Too little memory for either ordering: code 18 with its text alone among the texts,
// the need and the limit in the figures for the line that front ends add, no pbt file.
TEST_F(TwoLoadTandem, NoRoomForTheLuIsCode18WithTheMemoryItNeeds)
{
    const chainwell::SolveOutcome outcome = solveIterationFirst(1000);
    EXPECT_EQ(SOLVER_NOT_SOLVED, outcome.code);
    EXPECT_EQ("Solver was not able to compute vector of asymptotic probabilities\n", outcome.errorText());
    EXPECT_FALSE(testsupport::fileExists(path_stem(model) + ".pbt"));
    EXPECT_EQ(1000, outcome.figures.directAvailableBytes);
    EXPECT_GT(outcome.figures.directNeedBytes, 1e5);
    ASSERT_EQ(2u, outcome.figures.attempts.size());
    EXPECT_EQ(SOLVER_NOT_SOLVED, outcome.figures.attempts[1].code);
    EXPECT_EQ(1, outcome.figures.closedClasses);
}

TEST(DirectMemoryText, GigabytesOrMegabytes)
{
    const struct {
        double need, available;
        const char* text;
    } cases[] = {
        {2.84e9, 1.5e9, "The direct method needs about 2.8 GB, 1.5 GB available"},
        {4.5e7, 1000, "The direct method needs about 45 MB, 1 MB available"},
        {1.2e10, 9.99e8, "The direct method needs about 12.0 GB, 999 MB available"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, direct_memory_text(c.need, c.available));
}

// At 203,852 rows the tandem with two loads is nearly decomposable (the loads switch
// every 10^6 time units) into blocks of two dimensions, on which the iteration fails:
// the automatic choice takes the LU in a nested-dissection ordering first, without the
// default ordering's fill analysis, and its answer balances every state. (The
// elimination of the reference would take 1.7e11 steps at this size: the small chain's
// tests above compare with it.)
TEST_F(LargeChain, TandemWithTwoLoadsIsSolvedByTheNestedDissectionLuFirst)
{
    const std::string text =
        testsupport::readFile(std::string(CHAINWELL_TEST_DATA_DIR) + "/solver/hard/ncd_tandem.mdl");
    const std::string model = path("ncd_tandem.mdl");
    testsupport::writeFile(model, testsupport::resizedModel(text, "[2, 451, 451]", {{"M", "450"}}));
    chainwell::SolveRequest request;
    request.echoSolverErrors = false;
    const chainwell::SolveOutcome outcome = chainwell::solveModel(model, request);
    ASSERT_EQ(0, outcome.code) << outcome.errorText();
    EXPECT_EQ(203852, outcome.figures.rows);
    const std::vector<SolveAttempt>& attempts = outcome.figures.attempts;
    ASSERT_EQ(1u, attempts.size());
    EXPECT_EQ("sparse LU, nested dissection (MUMPS)", attempts[0].method);
    EXPECT_EQ(0, attempts[0].code);
    EXPECT_LT(outcome.figures.backwardError, 1e-14);
}

// The benchmark's large variants are the test files with other sizes.
TEST(HardChainSizes, ResizingReplacesTheHeaderAndTheNamedDefinesOnly)
{
    const std::string text = "module q [70];\n#define P 10\n#define PP 3\n#define c 0.5\n[0] -> P [1];\n!\nP 10\n";
    EXPECT_EQ("module q [7000];\n#define P 1000\n#define PP 3\n#define c 0.25\n[0] -> P [1];\n!\nP 10\n",
              testsupport::resizedModel(text, "[7000]", {{"P", "1000"}, {"c", "0.25"}}));
    EXPECT_EQ("", testsupport::resizedModel(text, "[7000]", {{"Q", "1"}}));
    EXPECT_EQ("", testsupport::resizedModel("#define P 10\n", "[7000]", {}));
}

TEST(HardChainSizes, EveryModelHasItsLargeSizes)
{
    for (const HardChain& hard : testsupport::hardChains()) {
        const std::string text =
            testsupport::readFile(std::string(CHAINWELL_TEST_DATA_DIR) + "/solver/hard/" + hard.file);
        const std::string large = testsupport::resizedModel(text, hard.largeDims, hard.largeDefines);
        ASSERT_FALSE(large.empty()) << hard.file;
        EXPECT_NE(std::string::npos, large.find(hard.largeDims + ";")) << hard.file;
        for (const auto& define : hard.largeDefines)
            EXPECT_NE(std::string::npos, large.find("#define " + define.first + " " + define.second + "\n"))
                << hard.file;
    }
}

}  // namespace
