// The translation driver and the writers of the generated files: translate a model
// source into the record, write map, mtx, val and err beside it, and (ts_mg) hand the
// mtx file to the solver. Writers format numbers themselves into large buffers; the
// texts are exactly those of the "%d" and "%f" conversions.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "solver/SolveStats.h"
#include "solver/solver.h"
#include "translator/translator.h"
#include "translator/translator_internal.h"

namespace translator {

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Buffered writer over a FILE. Any write failure is remembered and reported by close().
class Out {
public:
    explicit Out(FILE* f) : file(f) { }
    Out(const Out&) = delete;
    Out& operator=(const Out&) = delete;

    void put(char c)
    {
        if (len == sizeof buf)
            flush();
        buf[len++] = c;
    }
    void put(const char* s, size_t n)
    {
        if (len + n > sizeof buf)
            flush();
        if (n > sizeof buf) {
            if (std::fwrite(s, 1, n, file) != n)
                failed = true;
            return;
        }
        std::memcpy(buf + len, s, n);
        len += n;
    }
    void put(const char* s) { put(s, std::strlen(s)); }
    void put(const std::string& s) { put(s.data(), s.size()); }
    // "%d"
    void integer(long long v)
    {
        char tmp[24];
        char* end = tmp + sizeof tmp;
        char* p = end;
        unsigned long long u = v < 0 ? 0ULL - (unsigned long long)v : (unsigned long long)v;
        do {
            *--p = char('0' + u % 10);
            u /= 10;
        } while (u);
        if (v < 0)
            *--p = '-';
        put(p, size_t(end - p));
    }
    // Flushes and closes; false when any write or the close failed.
    bool close()
    {
        flush();
        bool ok = !failed && !std::ferror(file);
        if (std::fclose(file) != 0)
            ok = false;
        return ok;
    }

private:
    void flush()
    {
        if (len && std::fwrite(buf, 1, len, file) != len)
            failed = true;
        len = 0;
    }

    FILE* file;
    char buf[1 << 16];
    size_t len = 0;
    bool failed = false;
};

// Rates repeat a lot in a model; remember the texts of recent ones.
class RateTexts {
public:
    const std::string& text(double rate)
    {
        uint64_t bits;
        std::memcpy(&bits, &rate, sizeof bits);
        Slot& s = slots[(bits ^ (bits >> 29) ^ (bits >> 47)) & (SLOTS - 1)];
        if (!s.used || s.bits != bits) {
            s.used = true;
            s.bits = bits;
            s.text = rate_text(rate);
        }
        return s.text;
    }

private:
    static constexpr size_t SLOTS = 256;
    struct Slot {
        bool used = false;
        uint64_t bits = 0;
        std::string text;
    };
    Slot slots[SLOTS];
};

void header_sizes(Out& out, const MGD* mgd)
{
    out.put("module ");
    out.put(mgd->name);
    for (int k = 0; k < mgd->ndims; ++k) {
        out.put(k == 0 ? '[' : ',');
        out.integer(mgd->dims[k]);
    }
    out.put("];\n");
}

FILE* open_out(const char* path)
{
    FILE* f = std::fopen(path, "w");
    if (!f)
        error(2, path);
    return f;
}

int close_out(Out& out, const char* path)
{
    if (!out.close()) {
        error(3, path);
        return 3;
    }
    return 0;
}

long long count_rows(const MGD* mgd)
{
    long long rows = 0;
    for (int32_t s = 0; s < mgd->states; ++s)
        if (mgd->lists[s].count > 0)
            ++rows;
    return rows;
}

}  // namespace

std::string rate_text(double rate)
{
    const float want = float(rate);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%f", rate);
    if (std::strtof(buf, nullptr) == want)
        return buf;
    for (int digits = 0; digits <= 8; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*e", digits, rate);
        if (std::strtof(buf, nullptr) == want)
            return buf;
    }
    std::snprintf(buf, sizeof buf, "%.9e", rate);
    return buf;
}

int translate(const char* path, MGD* mgd)
{
    init();
    mgd->states = 0;
    mgd->nerrors = 0;
    mgd->dims = nullptr;
    mgd->vals = nullptr;
    mgd->lists = nullptr;

    FILE* f = std::fopen(path, "r");
    if (!f) {
        error(2, path);
        return 2;
    }
    // The whole source is read once; loops re-read their body from this copy. A read
    // failure counts as the end of input.
    std::string source;
    char chunk[1 << 16];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        source.append(chunk, n);
    set_source(source.data(), source.size());

    getsym(mgd);
    int result = module(mgd);
    if (result == 0) {
        deklaration(mgd);
        result = block(mgd);
    }
    set_source(nullptr, 0);
    if (std::fclose(f) != 0) {
        error(3, path);
        return 3;
    }
    return result;
}

void free_mgd(MGD* mgd)
{
    std::free(mgd->lists);
    std::free(mgd->dims);
    std::free(mgd->vals);
    mgd->lists = nullptr;
    mgd->dims = nullptr;
    mgd->vals = nullptr;
    mgd->edges.clear();
    mgd->states = 0;
}

int gen_map(MGD* mgd, const char* path)
{
    FILE* f = open_out(path);
    if (!f)
        return 2;
    Out out(f);
    header_sizes(out, mgd);
    long long row = 1;
    for (int32_t s = 0; s < mgd->states; ++s) {
        if (mgd->lists[s].count > 0)
            out.integer(row++);
        else
            out.put('0');
        out.put('\n');
    }
    return close_out(out, path);
}

int gen_val(MGD* mgd, const char* path)
{
    FILE* f = open_out(path);
    if (!f)
        return 2;
    Out out(f);
    header_sizes(out, mgd);
    for (int32_t s = 0; s < mgd->states; ++s) {
        out.integer(mgd->vals[s]);
        out.put('\n');
    }
    return close_out(out, path);
}

int gen_mtx(MGD* mgd, const char* path)
{
    int32_t* rows = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * (mgd->states > 0 ? mgd->states : 1)));
    if (!rows) {
        error(4, "");
        return 4;
    }
    int32_t counter = 1;
    for (int32_t s = 0; s < mgd->states; ++s)
        rows[s] = mgd->lists[s].count > 0 ? counter++ : 0;

    FILE* f = open_out(path);
    if (!f) {
        std::free(rows);
        return 2;
    }
    // Heap-held: the writer and the rate cache are large.
    auto out = std::make_unique<Out>(f);
    auto rates = std::make_unique<RateTexts>();
    out->put("module ");
    out->put(mgd->name);
    out->put('[');
    out->integer(counter - 1);
    out->put("];\n");
    for (int32_t s = 0; s < mgd->states; ++s) {
        const EDGELIST& list = mgd->lists[s];
        if (list.count == 0)
            continue;
        out->integer(list.count);
        for (int32_t e = list.first; e >= 0; e = mgd->edges.at(e).next) {
            const EDGE& edge = mgd->edges.at(e);
            out->put(' ');
            out->integer(rows[edge.target]);
            out->put(',');
            out->put(rates->text(edge.rate));
        }
        out->put('\n');
    }
    std::free(rows);
    return close_out(*out, path);
}

int gen_err(MGD* mgd, const char* errPath, const char* srcPath)
{
    FILE* ef = open_out(errPath);
    if (!ef)
        return 2;
    FILE* sf = std::fopen(srcPath, "r");
    if (!sf) {
        error(2, srcPath);
        std::fclose(ef);
        return 2;
    }
    auto out = std::make_unique<Out>(ef);
    // Numbered listing: pieces of at most 79 characters, a piece ending after a newline.
    char piece[80];
    size_t len = 0;
    long long number = 0;
    char numbuf[32];
    auto emit = [&]() {
        int n = std::snprintf(numbuf, sizeof numbuf, "%2lld: ", ++number);
        out->put(numbuf, size_t(n));
        out->put(piece, len);
        len = 0;
    };
    int c;
    while ((c = std::getc(sf)) != EOF) {
        piece[len++] = char(c);
        if (c == '\n' || len == 79)
            emit();
    }
    if (len > 0)
        emit();
    if (std::fclose(sf) != 0) {
        out->close();
        error(3, srcPath);
        return 3;
    }
    out->put('\n');
    if (mgd->nerrors == 0) {
        out->put("No errors");
    } else {
        for (int i = 0; i < mgd->nerrors && i < MAX_ERRORS; ++i) {
            const SYNTAX_ERROR& e = mgd->errors[i];
            out->integer(e.row);
            out->put(',');
            out->integer(e.col);
            out->put(": ");
            int code = e.code >= 0 && e.code <= 20 ? e.code : 0;
            out->put(syntax_messages[code]);
            out->put('\n');
        }
    }
    return close_out(*out, errPath);
}

}  // namespace translator

using namespace translator;

void name_without_ext(std::string& dest, const std::string& src)
{
    dest = src;
    size_t slash = src.rfind('/');
    size_t backslash = src.rfind('\\');
    size_t start = 0;
    if (slash != std::string::npos)
        start = slash + 1;
    if (backslash != std::string::npos && backslash + 1 > start)
        start = backslash + 1;
    size_t dot = src.rfind('.');
    if (dot != std::string::npos && dot >= start)
        dest.resize(dot);
}

int t_mg(const char* path)
{
    solveStats() = SolveStats{};
    SolveStats& stats = solveStats();

    auto t0 = Clock::now();
    MGD mgd;
    int result = translate(path, &mgd);
    stats.translateMs = ms_since(t0);
    stats.states = mgd.states;
    stats.transitions = mgd.edges.size();
    if (progressEnabled() && stats.translateMs >= 1000)
        reportProgress("Translated: " + std::to_string(stats.states) + " states, " + std::to_string(stats.transitions) +
                       " transitions enumerated");

    auto t1 = Clock::now();
    std::string stem;
    name_without_ext(stem, path);
    int written = 0;
    if (result == 0) {
        stats.rows = count_rows(&mgd);
        int codes[3] = {
            gen_map(&mgd, (stem + ".map").c_str()),
            gen_mtx(&mgd, (stem + ".mtx").c_str()),
            gen_val(&mgd, (stem + ".val").c_str()),
        };
        for (int code : codes)
            if (written == 0)
                written = code;
    }
    int errCode = gen_err(&mgd, (stem + ".err").c_str(), path);
    if (written == 0)
        written = errCode;
    free_mgd(&mgd);
    stats.writeMs = ms_since(t1);
    if (progressEnabled() && stats.writeMs >= 1000)
        reportProgress("Files written");
    return result != 0 ? result : written;
}

int ts_mg(const char* path)
{
    int result = t_mg(path);
    if (result != 0)
        return result;
    std::string stem;
    name_without_ext(stem, path);
    return s_mg((stem + ".mtx").c_str());
}
