// The steady-state solver's driver: the mtx reader, the choice of method, the accuracy
// check, the pbt writer and the solver's own error reporting.
#include "solver/solver.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <unistd.h>

#include "solver/ErrorStorage.h"
#include "solver/SolveStats.h"
#include "solver/solver_internal.h"
#include "translator/translator.h"

namespace {

const char* const kMessages[] = {
    "No error",                                                           // 10
    "Out of memory",                                                      // 11
    "There are absorbing states",                                         // 12
    "Cannot open file ",                                                  // 13
    "Cannot close file ",                                                 // 14
    "Missing symbol 'module'",                                            // 15
    "Expected symbol '['",                                                // 16
    "Expected number(states count)",                                      // 17
    "Solver was not able to compute vector of asymptotic probabilities",  // 18
    "Malformed mtx file ",                                                // 19
};
static_assert(sizeof(kMessages) / sizeof(kMessages[0]) == 10, "one message per code 10..19");

// Reports one failure: "%s%s\n" on standard error, the same text without the newline
// in the error collector. Returns the code.
int error(int code, const std::string& path)
{
    const char* message = (code >= 10 && code <= 19) ? kMessages[code - 10] : kMessages[0];
    std::fprintf(stderr, "%s%s\n", message, path.c_str());
    storeError(std::string(message) + path);
    return code;
}

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// Work above which the iterative method is preferred to the sparse LU.
constexpr double kMaxDirectFlops = 2e10;
// Chains from this size on go to the iterative method first.
constexpr int64_t kIterativeFirstRows = 200000;

bool isBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Buffered reader of white-space separated words. A word is always handed out whole
// and contiguous (the buffer grows for a word longer than itself).
class WordReader {
public:
    explicit WordReader(FILE* f) : file(f), buf(1 << 20) { }

    // The next word in [b, e); false at the end of the file.
    bool next(const char*& b, const char*& e)
    {
        for (;;) {
            while (pos < end && isBlank(buf[pos]))
                ++pos;
            if (pos < end)
                break;
            if (!refill())
                return false;
        }
        size_t start = pos;
        for (;;) {
            size_t i = start;
            while (i < end && !isBlank(buf[i]))
                ++i;
            if (i < end || atEof) {
                pos = i;
                b = buf.data() + start;
                e = buf.data() + i;
                return true;
            }
            // The word runs into the end of the buffer: keep it and read more.
            size_t kept = end - start;
            std::memmove(buf.data(), buf.data() + start, kept);
            pos = 0;
            end = kept;
            start = 0;
            if (end == buf.size())
                buf.resize(buf.size() * 2);
            readMore();
        }
    }

private:
    bool refill()
    {
        if (atEof)
            return false;
        pos = end = 0;
        readMore();
        return end > 0;
    }
    void readMore()
    {
        size_t got = std::fread(buf.data() + end, 1, buf.size() - end, file);
        end += got;
        if (got == 0)
            atEof = true;
    }

    FILE* file;
    std::vector<char> buf;
    size_t pos = 0;
    size_t end = 0;
    bool atEof = false;
};

// A whole word as a decimal integer (optional sign).
bool parseInt(const char* b, const char* e, int64_t& v)
{
    if (b < e && *b == '+')
        ++b;
    auto r = std::from_chars(b, e, v);
    return r.ec == std::errc() && r.ptr == e;
}

// A whole word as a 32-bit float, rounded as the C library reads "%f" input.
bool parseFloat(const char* b, const char* e, float& v)
{
    if (b < e && *b == '+')
        ++b;
    auto r = std::from_chars(b, e, v);
    if (r.ec == std::errc())
        return r.ptr == e;
    if (r.ec != std::errc::result_out_of_range)
        return false;
    // Out of range: overflow stays an error below; underflow reads as the C library does.
    std::string text(b, e);
    char* stop = nullptr;
    v = std::strtof(text.c_str(), &stop);
    return stop == text.c_str() + text.size();
}

uint64_t denseBytes(int64_t r, bool& overflow)
{
    uint64_t n = static_cast<uint64_t>(r), cells = 0, bytes = 0;
    overflow = __builtin_mul_overflow(n, n, &cells) || __builtin_mul_overflow(cells, 8u, &bytes) ||
               __builtin_add_overflow(bytes, n * 12u, &bytes);
    return bytes;
}

// Fills the dense system from the chain: A in every column, then the normalisation
// (all ones) in place of the first balance equation.
void buildDense(MATRIX* m)
{
    const int64_t r = m->order;
    for (int64_t c = 0; c < r; ++c) {
        double* col = m->matrix + c * r;
        for (int64_t p = m->colStart[c]; p < m->colStart[c + 1]; ++p)
            col[m->rowIndex[p]] = m->value[p];
        col[0] = 1.0;
    }
    m->rhs[0] = 1.0;
}

struct Transition {
    int32_t target;
    double rate;
};

// Reads the groups of the mtx file into the chain of m.
int readChain(WordReader& in, const std::string& path, MATRIX* m)
{
    const int64_t r = m->order;
    m->colStart.assign(1, 0);
    m->colStart.reserve(r + 1);
    m->rowIndex.reserve(r * 3);
    m->value.reserve(r * 3);
    std::vector<Transition> row;
    const char *b, *e;
    int64_t rowsRead = 0;
    while (in.next(b, e)) {
        int64_t k;
        if (!parseInt(b, e, k) || k < 1 || k > std::numeric_limits<int32_t>::max() || rowsRead == r)
            return error(SOLVER_MALFORMED, path);
        const int64_t col = rowsRead++;
        row.clear();
        double total = 0;
        for (int64_t i = 0; i < k; ++i) {
            if (!in.next(b, e))
                return error(SOLVER_MALFORMED, path);
            const char* comma = static_cast<const char*>(std::memchr(b, ',', e - b));
            int64_t target;
            if (!comma || !parseInt(b, comma, target))
                return error(SOLVER_MALFORMED, path);
            if (target == 0)
                return error(SOLVER_ABSORBING, "");
            float rate;
            if (target < 0 || target > r || !parseFloat(comma + 1, e, rate) || !std::isfinite(rate) || rate < 0)
                return error(SOLVER_MALFORMED, path);
            // A transition to the state itself leaves the chain unchanged.
            if (target - 1 == col)
                continue;
            row.push_back({static_cast<int32_t>(target - 1), static_cast<double>(rate)});
            total += rate;
        }
        row.push_back({static_cast<int32_t>(col), -total});
        std::sort(row.begin(), row.end(),
                  [](const Transition& a, const Transition& b2) { return a.target < b2.target; });
        for (size_t i = 0; i < row.size(); ++i) {
            if (!m->rowIndex.empty() && static_cast<int64_t>(m->rowIndex.size()) > m->colStart.back() &&
                m->rowIndex.back() == row[i].target) {
                m->value.back() += row[i].rate;
                continue;
            }
            m->rowIndex.push_back(row[i].target);
            m->value.push_back(row[i].rate);
        }
        m->colStart.push_back(static_cast<int64_t>(m->rowIndex.size()));
        if (progressEnabled() && rowsRead % 1000000 == 0)
            reportProgress("Read " + std::to_string(rowsRead) + " of " + std::to_string(r) + " rows");
    }
    if (rowsRead != r)
        return error(SOLVER_MALFORMED, path);
    return 0;
}

int readMtx(FILE* f, const char* path, MATRIX* m)
{
    WordReader in(f);
    const char *b, *e;
    if (!in.next(b, e) || std::string(b, e) != "module")
        return error(SOLVER_MISSING_MODULE, "");
    if (!in.next(b, e))
        return error(SOLVER_EXPECTED_BRACKET, "");
    const char* open = static_cast<const char*>(std::memchr(b, '[', e - b));
    if (!open)
        return error(SOLVER_EXPECTED_BRACKET, "");
    m->name.assign(b, open);
    const char* digits = open + 1;
    if (digits < e && (*digits == '+' || *digits == '-'))
        ++digits;
    const char* stop = digits;
    while (stop < e && *stop >= '0' && *stop <= '9')
        ++stop;
    if (stop == digits)
        return error(SOLVER_EXPECTED_NUMBER, "");
    int64_t r;
    if (!parseInt(open + 1, stop, r) || r < 0 || r > std::numeric_limits<int32_t>::max())
        return error(SOLVER_MALFORMED, path);
    m->order = static_cast<int32_t>(r);

    const SolveMethod method = m->options.method;
    m->dense = method == SolveMethod::Dense || (method == SolveMethod::Automatic && r <= kDenseMaxRows);
    if (m->dense && r > 0) {
        bool overflow;
        uint64_t bytes = denseBytes(r, overflow);
        if (overflow || bytes > available_memory_bytes())
            return error(SOLVER_OUT_OF_MEMORY, "");
        m->rhs = static_cast<double*>(std::calloc(r, sizeof(double)));
        m->matrix = static_cast<double*>(std::calloc(static_cast<size_t>(r) * r, sizeof(double)));
        if (!m->rhs || !m->matrix)
            return error(SOLVER_OUT_OF_MEMORY, "");
    }
    int rc = readChain(in, path, m);
    if (rc)
        return rc;
    if (m->dense && r > 0)
        buildDense(m);
    return 0;
}

// Sum with a long double accumulator: accurate to well below 1e-12 for any R here.
long double accurateSum(const double* x, int64_t n)
{
    long double s = 0;
    for (int64_t i = 0; i < n; ++i)
        s += x[i];
    return s;
}

int finishSolution(MATRIX* m, const char* method, bool normalise)
{
    const int64_t r = m->order;
    if (normalise) {
        long double s = accurateSum(m->rhs, r);
        for (int64_t i = 0; i < r; ++i)
            m->rhs[i] = static_cast<double>(m->rhs[i] / s);
    }
    SolutionCheck c = check_solution(*m, m->rhs);
    solveStats().method = method;
    solveStats().residual = c.relativeResidual;
    if (progressEnabled()) {
        char line[160];
        std::snprintf(line, sizeof line, "%s: relative residual %.3g, sum error %.3g", method, c.relativeResidual,
                      c.sumError);
        reportProgress(line);
    }
    return c.ok() ? 0 : SOLVER_NOT_SOLVED;
}

int solveDense(MATRIX* m)
{
    if (progressEnabled())
        reportProgress("Factorising the dense system, R = " + std::to_string(m->order));
    int info = lapack_dgesv(m->order, m->matrix, m->rhs);
    if (info != 0)
        return SOLVER_NOT_SOLVED;
    return finishSolution(m, "dense LU", false);
}

bool allocateSolution(MATRIX* m)
{
    if (!m->rhs)
        m->rhs = static_cast<double*>(std::calloc(m->order, sizeof(double)));
    return m->rhs != nullptr;
}

// Index of the state to fix in a new attempt when x overflowed: its largest entry.
int32_t largestEntry(const double* x, int64_t n)
{
    int64_t best = 0;
    for (int64_t i = 0; i < n; ++i) {
        if (!std::isfinite(x[i]))
            return static_cast<int32_t>(i);
        if (std::fabs(x[i]) > std::fabs(x[best]))
            best = i;
    }
    return static_cast<int32_t>(best);
}

bool unusable(const double* x, int64_t n)
{
    for (int64_t i = 0; i < n; ++i)
        if (!std::isfinite(x[i]) || std::fabs(x[i]) > 1e250)
            return true;
    return false;
}

// Runs one sparse method (attempt(i) fills m->rhs for attempt i); when its solution
// overflowed, runs it once more with the state of the largest entry fixed instead.
template <typename Attempt>
int solveReduced(MATRIX* m, ReducedSystem& sys, const char* method, Attempt attempt)
{
    for (int i = 0;; ++i) {
        SparseStatus st = attempt(i);
        if (st == SparseStatus::OutOfMemory)
            return SOLVER_OUT_OF_MEMORY;
        if (st != SparseStatus::Ok)
            return SOLVER_NOT_SOLVED;
        if (!unusable(m->rhs, m->order))
            return finishSolution(m, method, true);
        int32_t k = largestEntry(m->rhs, m->order);
        if (i == 1 || k == sys.fixed)
            return SOLVER_NOT_SOLVED;
        build_reduced(*m, k, sys);
    }
}

int solveSparseDirect(MATRIX* m, ReducedSystem& sys, const LuEstimate* analysis)
{
    std::vector<double> y;
    return solveReduced(m, sys, "sparse LU (UMFPACK)", [&](int attempt) {
        if (progressEnabled())
            reportProgress("Sparse LU of the reduced system, R = " + std::to_string(m->order));
        SparseStatus st = sparse_direct_solve(sys, y, attempt == 0 ? analysis : nullptr);
        if (st == SparseStatus::Ok)
            expand_solution(sys, y, m->rhs);
        return st;
    });
}

int solveIterative(MATRIX* m, ReducedSystem& sys)
{
    long maxIt = m->options.maxIterations;
    if (maxIt <= 0)
        maxIt = std::max<long>(2000, std::min<long>(20000, m->order / 50));
    double residual = 0;
    return solveReduced(m, sys, "BiCGSTAB with ILU(0)", [&](int) {
        return iterative_solve(*m, sys, maxIt, kMaxRelativeResidual / 10, m->rhs, residual);
    });
}

// Whether the sparse LU of sys fits in memory and time comfortably.
bool directLooksAffordable(const LuEstimate& est)
{
    if (!est.valid)
        return false;
    const double memory = static_cast<double>(available_memory_bytes());
    return est.peakBytes < 0.5 * memory && est.flops < kMaxDirectFlops;
}

// Size of the envelope of the reduced matrix in its natural order (entries between
// the first nonzero of each row or column and the diagonal): the fill of an LU without
// reordering stays inside it.
double envelope(const ReducedSystem& sys)
{
    const int64_t n = sys.n;
    std::vector<int64_t> firstInRow(n);
    for (int64_t i = 0; i < n; ++i)
        firstInRow[i] = i;
    double total = 0;
    for (int64_t c = 0; c < n; ++c) {
        int64_t firstInCol = c;
        for (int64_t p = sys.colStart[c]; p < sys.colStart[c + 1]; ++p) {
            const int64_t row = sys.rowIndex[p];
            firstInCol = std::min(firstInCol, row);
            firstInRow[row] = std::min(firstInRow[row], c);
        }
        total += static_cast<double>(c - firstInCol);
    }
    for (int64_t i = 0; i < n; ++i)
        total += static_cast<double>(i - firstInRow[i]);
    return total;
}

int solveSparse(MATRIX* m)
{
    if (!allocateSolution(m))
        return SOLVER_OUT_OF_MEMORY;
    int closedClasses = 0;
    const int32_t fixed = recurrent_state(*m, closedClasses);
    if (closedClasses != 1 || fixed < 0)
        return SOLVER_NOT_SOLVED;
    ReducedSystem sys;
    build_reduced(*m, fixed, sys);
    const SolveMethod method = m->options.method;
    bool direct = method == SolveMethod::SparseDirect;
    LuEstimate est;
    if (method == SolveMethod::Automatic) {
        // Large chains go to the iteration first: with a narrow envelope its incomplete
        // LU is nearly exact (a birth-death chain converges in one step, in a third of
        // the memory of the sparse LU), and with a wide one (several dimensions) the LU
        // fills far more and even its symbolic analysis costs seconds. Smaller chains
        // with a narrow envelope have a small LU for certain; between the two, ask the
        // LU's own analysis.
        if (sys.n >= kIterativeFirstRows) {
            direct = false;
        } else if (envelope(sys) <= 16.0 * static_cast<double>(sys.rowIndex.size() + 1)) {
            direct = true;
        } else {
            if (progressEnabled())
                reportProgress("Estimating the fill of the sparse LU");
            est = estimate_lu(sys);
            direct = directLooksAffordable(est);
        }
    }
    int rc = direct ? solveSparseDirect(m, sys, &est) : solveIterative(m, sys);
    if (rc == 0 || m->options.noFallback)
        return rc;
    if (progressEnabled())
        reportProgress(direct ? "Sparse LU failed, trying the iterative method"
                              : "Iterative method failed, trying the sparse LU");
    if (sys.fixed != fixed)
        build_reduced(*m, fixed, sys);
    est = LuEstimate();
    int second = direct ? solveIterative(m, sys) : solveSparseDirect(m, sys, nullptr);
    return second == 0 ? 0 : (rc == SOLVER_OUT_OF_MEMORY ? second : rc);
}

}  // namespace

bool SolutionCheck::ok() const
{
    return finite && relativeResidual <= kMaxRelativeResidual && sumError <= kMaxSumError &&
           mostNegative >= -kMaxNegative;
}

double relative_residual(const MATRIX& m, const double* x)
{
    const int64_t r = m.order;
    std::vector<double> y(r, 0.0), rowAbs(r, 0.0);
    double xMax = 0;
    for (int64_t c = 0; c < r; ++c) {
        xMax = std::max(xMax, std::fabs(x[c]));
        for (int64_t p = m.colStart[c]; p < m.colStart[c + 1]; ++p) {
            y[m.rowIndex[p]] += m.value[p] * x[c];
            rowAbs[m.rowIndex[p]] += std::fabs(m.value[p]);
        }
    }
    double yMax = 0, aMax = 0;
    for (int64_t i = 0; i < r; ++i) {
        yMax = std::max(yMax, std::fabs(y[i]));
        aMax = std::max(aMax, rowAbs[i]);
    }
    if (aMax == 0 || xMax == 0)
        return yMax == 0 && xMax != 0 ? 0 : std::numeric_limits<double>::infinity();
    return yMax / (aMax * xMax);
}

SolutionCheck check_solution(const MATRIX& m, const double* x)
{
    SolutionCheck c;
    const int64_t r = m.order;
    for (int64_t i = 0; i < r; ++i) {
        if (!std::isfinite(x[i]))
            c.finite = false;
        c.mostNegative = std::min(c.mostNegative, x[i]);
    }
    c.sumError = std::fabs(static_cast<double>(accurateSum(x, r) - 1.0L));
    c.relativeResidual = c.finite ? relative_residual(m, x) : std::numeric_limits<double>::infinity();
    if (!std::isfinite(c.relativeResidual) || std::isnan(c.sumError))
        c.finite = false;
    return c;
}

int read_mtx(const char* path, MATRIX* m)
{
    m->rhs = nullptr;
    m->matrix = nullptr;
    FILE* f = std::fopen(path, "r");
    if (!f)
        return error(SOLVER_CANNOT_OPEN, path);
    int rc;
    try {
        rc = readMtx(f, path, m);
    } catch (const std::bad_alloc&) {
        // The chain's arrays grow with the file (and are reserved for the R of its
        // header): a chain too large for the memory is code 11, not an abort.
        rc = error(SOLVER_OUT_OF_MEMORY, "");
    }
    if (std::fclose(f) != 0 && rc == 0)
        return error(SOLVER_CANNOT_CLOSE, path);
    return rc;
}

int solve(MATRIX* m)
{
    int rc;
    try {
        if (m->order == 0)
            rc = SOLVER_NOT_SOLVED;
        else if (m->dense)
            rc = solveDense(m);
        else
            rc = solveSparse(m);
    } catch (const std::bad_alloc&) {
        // The sparse path's work arrays (class search, reduced system) are vectors.
        rc = SOLVER_OUT_OF_MEMORY;
    }
    if (rc == SOLVER_OUT_OF_MEMORY)
        return error(rc, "");
    if (rc)
        return error(SOLVER_NOT_SOLVED, "");
    return 0;
}

int gen_pbt(MATRIX* m, const char* pbtPath)
{
    FILE* f = std::fopen(pbtPath, "w");
    if (!f)
        return error(SOLVER_CANNOT_OPEN, pbtPath);
    std::vector<char> buffer(1 << 20);
    std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
    std::fprintf(f, "module %s[%d];\n", m->name.c_str(), m->order);
    // Shortest-form conversion with precision 6 writes exactly what "%g" writes, several
    // times faster.
    char line[64];
    for (int32_t i = 0; i < m->order; ++i) {
        char* end = std::to_chars(line, line + sizeof line - 1, m->rhs[i], std::chars_format::general, 6).ptr;
        *end++ = '\n';
        std::fwrite(line, 1, end - line, f);
    }
    bool failed = std::ferror(f) != 0;
    if (std::fclose(f) != 0 || failed)
        return error(SOLVER_CANNOT_CLOSE, pbtPath);
    return 0;
}

void free_matrix(MATRIX* m)
{
    std::free(m->rhs);
    std::free(m->matrix);
    m->rhs = nullptr;
    m->matrix = nullptr;
    std::vector<int64_t>().swap(m->colStart);
    std::vector<int32_t>().swap(m->rowIndex);
    std::vector<double>().swap(m->value);
}

int s_mg(const char* mtxPath)
{
    return s_mg(mtxPath, SolveOptions());
}

int s_mg(const char* mtxPath, const SolveOptions& options)
{
    auto start = std::chrono::steady_clock::now();
    MATRIX m;
    m.options = options;
    int rc = read_mtx(mtxPath, &m);
    if (rc == 0)
        rc = solve(&m);
    if (rc == 0) {
        std::string pbt;
        name_without_ext(pbt, mtxPath);
        pbt += ".pbt";
        rc = gen_pbt(&m, pbt.c_str());
    }
    free_matrix(&m);
    solveStats().solveMs = msSince(start);
    return rc;
}

uint64_t available_memory_bytes()
{
    if (FILE* f = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        unsigned long long kb = 0;
        bool found = false;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
                found = true;
                break;
            }
        std::fclose(f);
        if (found)
            return static_cast<uint64_t>(kb) * 1024u;
    }
    long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && size > 0)
        return static_cast<uint64_t>(pages) * static_cast<uint64_t>(size);
    return std::numeric_limits<uint64_t>::max();
}
