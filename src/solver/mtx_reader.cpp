// The reader of mtx files: the header "module NAME[R];" and then, for every row of the
// chain, the number of its transitions and each transition as "TARGET,RATE". Rows go
// into the solver's chain record through the same ChainBuilder as a translation handed
// over in memory.
#include <cstdio>
#include <limits>
#include <new>
#include <string>
#include <string_view>

#include "io/NumberReader.h"
#include "run/Run.h"
#include "solver/mtx_reader.h"
#include "solver/codes.h"

namespace {

// Reads the rows of the mtx file into the chain of m.
int readChain(NumberReader& in, const std::string& path, MATRIX* m, Run& run)
{
    const int64_t r = m->order;
    ChainBuilder chain(*m);
    std::string_view word;
    int64_t rowsRead = 0;
    while (in.next(word) == WordStatus::Ok) {
        int64_t k;
        if (parseInteger(word, k) != NumberStatus::Ok || k < 1 || k > std::numeric_limits<int32_t>::max() ||
            rowsRead == r)
            return solver_error(SOLVER_MALFORMED, path, run);
        ++rowsRead;
        for (int64_t i = 0; i < k; ++i) {
            if (in.next(word) != WordStatus::Ok)
                return solver_error(SOLVER_MALFORMED, path, run);
            const std::size_t comma = word.find(',');
            int64_t target;
            if (comma == std::string_view::npos || parseInteger(word.substr(0, comma), target) != NumberStatus::Ok)
                return solver_error(SOLVER_MALFORMED, path, run);
            if (target == 0)
                return solver_error(SOLVER_ABSORBING, "", run);
            // The parse rules leave no infinity and no NaN; a negative rate is malformed.
            float rate;
            if (target < 0 || target > r || parseFloat(word.substr(comma + 1), rate) != NumberStatus::Ok || rate < 0)
                return solver_error(SOLVER_MALFORMED, path, run);
            chain.add(static_cast<int32_t>(target - 1), rate);
        }
        chain.endRow();
        if ((rowsRead & 0xFFFF) == 0) {
            if (run.cancelled())
                return SOLVER_CANCELLED;
            if (run.reporting())
                run.reportFraction(double(rowsRead) / double(r),
                               "Read " + std::to_string(rowsRead) + " of " + std::to_string(r) + " rows");
        }
    }
    if (rowsRead != r)
        return solver_error(SOLVER_MALFORMED, path, run);
    return 0;
}

int readMtx(FILE* f, const char* path, MATRIX* m, Run& run)
{
    // The header is read as words too: "module", then "NAME[R];".
    NumberReader in(f);
    std::string_view word;
    if (in.next(word) != WordStatus::Ok || word != "module")
        return solver_error(SOLVER_MISSING_MODULE, "", run);
    if (in.next(word) != WordStatus::Ok)
        return solver_error(SOLVER_EXPECTED_BRACKET, "", run);
    const std::size_t open = word.find('[');
    if (open == std::string_view::npos)
        return solver_error(SOLVER_EXPECTED_BRACKET, "", run);
    m->name.assign(word.data(), open);
    std::size_t digits = open + 1;
    if (digits < word.size() && (word[digits] == '+' || word[digits] == '-'))
        ++digits;
    std::size_t stop = digits;
    while (stop < word.size() && word[stop] >= '0' && word[stop] <= '9')
        ++stop;
    if (stop == digits)
        return solver_error(SOLVER_EXPECTED_NUMBER, "", run);
    int64_t r;
    if (parseInteger(word.substr(open + 1, stop - open - 1), r) != NumberStatus::Ok || r < 0 ||
        r > std::numeric_limits<int32_t>::max())
        return solver_error(SOLVER_MALFORMED, path, run);
    int rc = begin_chain(m, r, -1, run);
    if (rc == 0)
        rc = readChain(in, path, m, run);
    if (rc == 0)
        rc = finish_chain(m);
    return rc;
}

}  // namespace

int read_mtx(const char* path, MATRIX* m, Run& run)
{
    m->rhs = nullptr;
    m->matrix = nullptr;
    FILE* f = std::fopen(path, "r");
    if (!f)
        return solver_error(SOLVER_CANNOT_OPEN, path, run);
    int rc;
    try {
        rc = readMtx(f, path, m, run);
    } catch (const std::bad_alloc&) {
        // The chain's arrays grow with the file (and are reserved for the R of its
        // header): a chain too large for the memory is code 11, not an abort.
        rc = solver_error(SOLVER_OUT_OF_MEMORY, "", run);
    }
    if (std::fclose(f) != 0 && rc == 0)
        return solver_error(SOLVER_CANNOT_CLOSE, path, run);
    return rc;
}
