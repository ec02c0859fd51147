// The writers of the generated map, mtx, val and err files. They format numbers
// themselves into large buffers; the texts are exactly those of the "%d" and "%f"
// conversions.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "run/Run.h"
#include "translator/record.h"
#include "translator/translator_internal.h"

namespace translator {

namespace {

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

FILE* open_out(const char* path, Run& run)
{
    FILE* f = std::fopen(path, "w");
    if (!f)
        run.error(error_text(TR_CANNOT_OPEN, path));
    return f;
}

// Ends a writer that noticed the cancel flag: the half-written file is removed.
int abandon_out(Out& out, const char* path)
{
    out.close();
    std::remove(path);
    return TR_CANCELLED;
}

// Every this many lines a writer polls the cancel flag and reports its progress.
constexpr int32_t kPollLines = 1 << 16;

// Whether a writer at line `done` is to stop; polls only every kPollLines lines.
bool poll_writer(int32_t done, int32_t total, const char* what, Run& run)
{
    if (done == 0 || (done & (kPollLines - 1)) != 0)
        return false;
    if (run.cancelled())
        return true;
    if (run.reporting())
        run.reportFraction(double(done) / double(total > 0 ? total : 1), std::string("Writing ") + what);
    return false;
}

int close_out(Out& out, const char* path, Run& run)
{
    if (!out.close()) {
        run.error(error_text(TR_CANNOT_CLOSE, path));
        return TR_CANNOT_CLOSE;
    }
    run.figures.written.push_back(path);
    return 0;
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

int gen_map(const MGD* mgd, const int32_t* rows, const char* path, Run& run)
{
    FILE* f = open_out(path, run);
    if (!f)
        return TR_CANNOT_OPEN;
    auto out = std::make_unique<Out>(f);
    header_sizes(*out, mgd);
    for (int32_t s = 0; s < mgd->states; ++s) {
        if (poll_writer(s, mgd->states, "map", run))
            return abandon_out(*out, path);
        out->integer(rows[s]);
        out->put('\n');
    }
    return close_out(*out, path, run);
}

int gen_val(const MGD* mgd, const char* path, Run& run)
{
    FILE* f = open_out(path, run);
    if (!f)
        return TR_CANNOT_OPEN;
    auto out = std::make_unique<Out>(f);
    header_sizes(*out, mgd);
    for (int32_t s = 0; s < mgd->states; ++s) {
        if (poll_writer(s, mgd->states, "val", run))
            return abandon_out(*out, path);
        out->integer(mgd->vals[s]);
        out->put('\n');
    }
    return close_out(*out, path, run);
}

int gen_mtx(const MGD* mgd, const int32_t* rows, int32_t rowCount, const char* path, Run& run, EdgeSink* sink)
{
    FILE* f = open_out(path, run);
    if (!f)
        return TR_CANNOT_OPEN;
    // Heap-held: the writer and the rate cache are large.
    auto out = std::make_unique<Out>(f);
    auto rates = std::make_unique<RateTexts>();
    out->put("module ");
    out->put(mgd->name);
    out->put('[');
    out->integer(rowCount);
    out->put("];\n");
    try {
        EdgeRows edges(mgd);
        for (int32_t s = 0; s < mgd->states; ++s) {
            if (poll_writer(s, mgd->states, "mtx", run))
                return abandon_out(*out, path);
            const int32_t count = mgd->lists[s].count;
            if (count == 0)
                continue;
            out->integer(count);
            const EDGE* edge = edges.row(s);
            if (sink)
                sink->row(s, edge, count);
            for (int32_t e = 0; e < count; ++e) {
                out->put(' ');
                out->integer(rows[edge[e].target]);
                out->put(',');
                out->put(rates->text(edge[e].rate));
            }
            out->put('\n');
        }
    } catch (const std::bad_alloc&) {
        out->close();
        std::remove(path);
        run.error(error_text(TR_OUT_OF_MEMORY, ""));
        return TR_OUT_OF_MEMORY;
    }
    return close_out(*out, path, run);
}

int gen_err(const MGD* mgd, const char* errPath, const char* srcPath, const std::string* source, Run& run)
{
    FILE* ef = open_out(errPath, run);
    if (!ef)
        return TR_CANNOT_OPEN;
    if (!source) {
        // The source could not be read: the err file stays empty.
        run.error(error_text(TR_CANNOT_OPEN, srcPath));
        std::fclose(ef);
        return TR_CANNOT_OPEN;
    }
    auto out = std::make_unique<Out>(ef);
    // Numbered listing: pieces of at most 79 characters, a piece ending after a newline.
    long long number = 0;
    char numbuf[32];
    const char* text = source->data();
    const size_t size = source->size();
    size_t start = 0;
    while (start < size) {
        size_t end = start;
        while (end < size && end - start < 79) {
            if (text[end++] == '\n')
                break;
        }
        int n = std::snprintf(numbuf, sizeof numbuf, "%2lld: ", ++number);
        out->put(numbuf, size_t(n));
        out->put(text + start, end - start);
        start = end;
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
            int code = e.code >= 0 && e.code < SE_COUNT ? e.code : 0;
            out->put(syntax_messages[code]);
            out->put('\n');
        }
    }
    return close_out(*out, errPath, run);
}

}  // namespace translator
