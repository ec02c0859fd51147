// The solver on an mtx file: the first byte of the input chooses the method (and whether
// a failed method may fall back to another), the rest is the file, which s_mg reads,
// solves and answers with a pbt file. Headers that declare more than kMaxRows rows are
// skipped: the reader reserves room for them before it reads a row. The dense method is
// forced only up to kMaxDenseRows rows (its matrix takes rows^2 doubles); beyond, the
// choice is left to the solver, which never takes it there.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "run/ErrorStorage.h"
#include "solver/solver.h"

namespace {

constexpr long long kMaxRows = 100000;
constexpr long long kMaxDenseRows = 4000;

// The row count of the header: the digits after the first "[" (with an optional sign),
// or -1 when there are none. Larger than kMaxRows when there are too many digits.
long long headerRows(std::string_view text)
{
    std::size_t i = text.find('[');
    if (i == std::string_view::npos)
        return -1;
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    long long rows = -1;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        rows = (rows < 0 ? 0 : rows) * 10 + (text[i] - '0');
        if (rows > kMaxRows)
            return rows;
    }
    return rows;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const long long rows = headerRows(text);
    if (rows > kMaxRows)
        return 0;
    static const std::string path = fuzzsupport::scratchFile("chain.mtx");
    fuzzsupport::writeFile(path, text);
    SolveOptions options;
    const SolveMethod methods[] = {SolveMethod::Automatic, SolveMethod::Dense, SolveMethod::SparseDirect,
                                   SolveMethod::Iterative};
    options.method = methods[data[0] & 3];
    if (options.method == SolveMethod::Dense && rows > kMaxDenseRows)
        options.method = SolveMethod::Automatic;
    options.noFallback = (data[0] & 4) != 0;
    s_mg(path.c_str(), options);
    g_errorStorage.clear();
    return 0;
}
