// The reader of mtx files: the header "module NAME[R];" and then, for every row of the
// chain, the number of its transitions and each transition as "TARGET,RATE". Rows go
// into the solver's chain record through the same ChainBuilder as a translation handed
// over in memory.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "solver/SolveStats.h"
#include "solver/solver.h"

namespace {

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

// Reads the rows of the mtx file into the chain of m.
int readChain(WordReader& in, const std::string& path, MATRIX* m)
{
    const int64_t r = m->order;
    ChainBuilder chain(*m);
    const char *b, *e;
    int64_t rowsRead = 0;
    while (in.next(b, e)) {
        int64_t k;
        if (!parseInt(b, e, k) || k < 1 || k > std::numeric_limits<int32_t>::max() || rowsRead == r)
            return solver_error(SOLVER_MALFORMED, path);
        ++rowsRead;
        for (int64_t i = 0; i < k; ++i) {
            if (!in.next(b, e))
                return solver_error(SOLVER_MALFORMED, path);
            const char* comma = static_cast<const char*>(std::memchr(b, ',', e - b));
            int64_t target;
            if (!comma || !parseInt(b, comma, target))
                return solver_error(SOLVER_MALFORMED, path);
            if (target == 0)
                return solver_error(SOLVER_ABSORBING, "");
            float rate;
            if (target < 0 || target > r || !parseFloat(comma + 1, e, rate) || !std::isfinite(rate) || rate < 0)
                return solver_error(SOLVER_MALFORMED, path);
            chain.add(static_cast<int32_t>(target - 1), rate);
        }
        chain.endRow();
        if ((rowsRead & 0xFFFF) == 0) {
            if (cancelRequested())
                return SOLVER_CANCELLED;
            if (progressEnabled())
                reportFraction(double(rowsRead) / double(r),
                               "Read " + std::to_string(rowsRead) + " of " + std::to_string(r) + " rows");
        }
    }
    if (rowsRead != r)
        return solver_error(SOLVER_MALFORMED, path);
    return 0;
}

int readMtx(FILE* f, const char* path, MATRIX* m)
{
    WordReader in(f);
    const char *b, *e;
    if (!in.next(b, e) || std::string(b, e) != "module")
        return solver_error(SOLVER_MISSING_MODULE, "");
    if (!in.next(b, e))
        return solver_error(SOLVER_EXPECTED_BRACKET, "");
    const char* open = static_cast<const char*>(std::memchr(b, '[', e - b));
    if (!open)
        return solver_error(SOLVER_EXPECTED_BRACKET, "");
    m->name.assign(b, open);
    const char* digits = open + 1;
    if (digits < e && (*digits == '+' || *digits == '-'))
        ++digits;
    const char* stop = digits;
    while (stop < e && *stop >= '0' && *stop <= '9')
        ++stop;
    if (stop == digits)
        return solver_error(SOLVER_EXPECTED_NUMBER, "");
    int64_t r;
    if (!parseInt(open + 1, stop, r) || r < 0 || r > std::numeric_limits<int32_t>::max())
        return solver_error(SOLVER_MALFORMED, path);
    int rc = begin_chain(m, r);
    if (rc == 0)
        rc = readChain(in, path, m);
    if (rc == 0)
        rc = finish_chain(m);
    return rc;
}

}  // namespace

int read_mtx(const char* path, MATRIX* m)
{
    m->rhs = nullptr;
    m->matrix = nullptr;
    FILE* f = std::fopen(path, "r");
    if (!f)
        return solver_error(SOLVER_CANNOT_OPEN, path);
    int rc;
    try {
        rc = readMtx(f, path, m);
    } catch (const std::bad_alloc&) {
        // The chain's arrays grow with the file (and are reserved for the R of its
        // header): a chain too large for the memory is code 11, not an abort.
        rc = solver_error(SOLVER_OUT_OF_MEMORY, "");
    }
    if (std::fclose(f) != 0 && rc == 0)
        return solver_error(SOLVER_CANNOT_CLOSE, path);
    return rc;
}
