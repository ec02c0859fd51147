// The translation driver and the writers of the generated files: translate a model
// source into the record, write map, mtx, val and err beside it (the pbt file of the
// model solved before is removed first), and (ts_mg) hand the chain to the solver.
// Writers format numbers themselves into large buffers; the texts are exactly those of
// the "%d" and "%f" conversions.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "solver/ErrorStorage.h"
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
        error(TR_CANNOT_OPEN, path);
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
bool poll_writer(int32_t done, int32_t total, const char* what)
{
    if (done == 0 || (done & (kPollLines - 1)) != 0)
        return false;
    if (cancelRequested())
        return true;
    if (progressEnabled())
        reportFraction(double(done) / double(total > 0 ? total : 1), std::string("Writing ") + what);
    return false;
}

int close_out(Out& out, const char* path)
{
    if (!out.close()) {
        error(TR_CANNOT_CLOSE, path);
        return TR_CANNOT_CLOSE;
    }
    solveStats().written.push_back(path);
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

int read_source(const char* path, std::string& source)
{
    FILE* f = std::fopen(path, "r");
    if (!f) {
        error(TR_CANNOT_OPEN, path);
        return TR_CANNOT_OPEN;
    }
    // A read failure counts as the end of input.
    char chunk[1 << 16];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        source.append(chunk, n);
    if (std::fclose(f) != 0) {
        error(TR_CANNOT_CLOSE, path);
        return TR_CANNOT_CLOSE;
    }
    return TR_OK;
}

int translate(const std::string& source, MGD* mgd)
{
    init();
    mgd->states = 0;
    mgd->nerrors = 0;
    mgd->dims = nullptr;
    mgd->vals = nullptr;
    mgd->lists = nullptr;
    // Loops re-read their body from the source in memory.
    set_source(source.data(), source.size());
    getsym(mgd);
    int result = module(mgd);
    if (result == 0) {
        deklaration(mgd);
        result = block(mgd);
    }
    set_source(nullptr, 0);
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
    std::vector<int32_t>().swap(mgd->bySource);
    mgd->states = 0;
}

namespace {

// The pool index of every edge grouped by source state (a counting sort: stable, so each
// state's edges keep their declaration order). Throws std::bad_alloc.
void group_by_source(const MGD* mgd, std::vector<int32_t>& bySource)
{
    const int64_t edges = mgd->edges.size();
    bySource.resize(static_cast<size_t>(edges));
    std::vector<int32_t> next(static_cast<size_t>(std::max(mgd->states, 0)));
    int32_t position = 0;
    for (int32_t s = 0; s < mgd->states; ++s) {
        next[s] = position;
        position += mgd->lists[s].count;
    }
    for (int64_t first = 0; first < edges; first += EdgePool::CHUNK) {
        const EDGE* chunk = &mgd->edges.at(static_cast<int32_t>(first));
        const int64_t count = std::min<int64_t>(EdgePool::CHUNK, edges - first);
        for (int64_t k = 0; k < count; ++k)
            bySource[next[chunk[k].source]++] = static_cast<int32_t>(first + k);
    }
}

}  // namespace

int index_edges(MGD* mgd)
{
    try {
        group_by_source(mgd, mgd->bySource);
    } catch (const std::bad_alloc&) {
        std::vector<int32_t>().swap(mgd->bySource);
        error(TR_OUT_OF_MEMORY, "");
        return TR_OUT_OF_MEMORY;
    }
    return TR_OK;
}

// The transitions of each state in declaration order, state after state, copied from the
// pool in batches of states through the record's grouping (made here when the record
// has none).
class EdgeRows {
public:
    explicit EdgeRows(const MGD* mgd) : mgd(mgd), index(&mgd->bySource)
    {
        if (static_cast<int64_t>(index->size()) != mgd->edges.size()) {
            group_by_source(mgd, ownIndex);
            index = &ownIndex;
        }
    }

    // The edges of state s, in a buffer valid until the next call; s must not decrease
    // from one call to the next.
    const EDGE* row(int32_t s)
    {
        if (base < 0 || s < base || s >= base + kBatch)
            gather(s);
        return buffer.data() + offset[s - base];
    }

private:
    static constexpr int32_t kBatch = 32;

    void gather(int32_t from)
    {
        for (; scanned < from; ++scanned)
            position += mgd->lists[scanned].count;
        base = from;
        const int32_t count = std::min(kBatch, mgd->states - from);
        offset[0] = 0;
        for (int32_t k = 0; k < count; ++k)
            offset[k + 1] = offset[k] + mgd->lists[from + k].count;
        buffer.resize(static_cast<size_t>(offset[count]));
        const int32_t* edge = index->data() + position;
        for (int64_t j = 0; j < offset[count]; ++j)
            buffer[j] = mgd->edges.at(edge[j]);
    }

    const MGD* mgd;
    const std::vector<int32_t>* index;
    std::vector<int32_t> ownIndex;
    // The first state not yet passed, and where its edges start in the index.
    int32_t scanned = 0;
    int64_t position = 0;
    int32_t base = -1;
    std::vector<EDGE> buffer;
    int64_t offset[kBatch + 1] = {};
};

int number_rows(const MGD* mgd, std::vector<int32_t>& rows, int32_t& count)
{
    try {
        rows.resize(size_t(mgd->states > 0 ? mgd->states : 0));
    } catch (const std::bad_alloc&) {
        error(TR_OUT_OF_MEMORY, "");
        return TR_OUT_OF_MEMORY;
    }
    int32_t counter = 0;
    for (int32_t s = 0; s < mgd->states; ++s)
        rows[s] = mgd->lists[s].count > 0 ? ++counter : 0;
    count = counter;
    return TR_OK;
}

int gen_map(const MGD* mgd, const int32_t* rows, const char* path)
{
    FILE* f = open_out(path);
    if (!f)
        return TR_CANNOT_OPEN;
    auto out = std::make_unique<Out>(f);
    header_sizes(*out, mgd);
    for (int32_t s = 0; s < mgd->states; ++s) {
        if (poll_writer(s, mgd->states, "map"))
            return abandon_out(*out, path);
        out->integer(rows[s]);
        out->put('\n');
    }
    return close_out(*out, path);
}

int gen_val(const MGD* mgd, const char* path)
{
    FILE* f = open_out(path);
    if (!f)
        return TR_CANNOT_OPEN;
    auto out = std::make_unique<Out>(f);
    header_sizes(*out, mgd);
    for (int32_t s = 0; s < mgd->states; ++s) {
        if (poll_writer(s, mgd->states, "val"))
            return abandon_out(*out, path);
        out->integer(mgd->vals[s]);
        out->put('\n');
    }
    return close_out(*out, path);
}

int gen_mtx(const MGD* mgd, const int32_t* rows, int32_t rowCount, const char* path)
{
    FILE* f = open_out(path);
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
            if (poll_writer(s, mgd->states, "mtx"))
                return abandon_out(*out, path);
            const int32_t count = mgd->lists[s].count;
            if (count == 0)
                continue;
            out->integer(count);
            const EDGE* edge = edges.row(s);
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
        error(TR_OUT_OF_MEMORY, "");
        return TR_OUT_OF_MEMORY;
    }
    return close_out(*out, path);
}

int gen_err(const MGD* mgd, const char* errPath, const char* srcPath, const std::string* source)
{
    FILE* ef = open_out(errPath);
    if (!ef)
        return TR_CANNOT_OPEN;
    if (!source) {
        // The source could not be read: the err file stays empty.
        error(TR_CANNOT_OPEN, srcPath);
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
    return close_out(*out, errPath);
}

int hand_over(const MGD* mgd, const int32_t* rows, int32_t rowCount, MATRIX* m)
{
    try {
        m->name = mgd->name;
        int rc = begin_chain(m, rowCount, mgd->edges.size());
        if (rc != 0)
            return rc;
        ChainBuilder chain(*m);
        EdgeRows edges(mgd);
        int32_t done = 0;
        for (int32_t s = 0; s < mgd->states; ++s) {
            const int32_t count = mgd->lists[s].count;
            if (count == 0)
                continue;
            const EDGE* edge = edges.row(s);
            for (int32_t e = 0; e < count; ++e) {
                const int32_t target = rows[edge[e].target];
                if (target == 0) {
                    solveStats().absorbingState = edge[e].target;
                    return solver_error(SOLVER_ABSORBING, "");
                }
                // The rate as the mtx file gives it: its text reads back to this float.
                chain.add(target - 1, float(edge[e].rate));
            }
            chain.endRow();
            if ((++done & (kPollLines - 1)) == 0) {
                if (cancelRequested())
                    return SOLVER_CANCELLED;
                if (progressEnabled())
                    reportFraction(double(done) / double(rowCount), "Building the chain");
            }
        }
        return finish_chain(m);
    } catch (const std::bad_alloc&) {
        return solver_error(SOLVER_OUT_OF_MEMORY, "");
    }
}

}  // namespace translator

using namespace translator;

void name_without_ext(std::string& dest, const std::string& src)
{
    dest = path_stem(src);
}

namespace {

// The extensions of the files a translation and its solve write beside the model.
const char* const kGeneratedExtensions[] = {".map", ".mtx", ".val", ".err", ".pbt"};

// Whether one of the generated files would be the model source itself: the same name, or
// the same file reached through a link (same device and inode).
bool replaces_source(const char* path, const std::string& stem)
{
    struct stat source;
    const bool sourceExists = ::stat(path, &source) == 0;
    for (const char* ext : kGeneratedExtensions) {
        const std::string generated = stem + ext;
        if (generated == path)
            return true;
        struct stat target;
        if (sourceExists && ::stat(generated.c_str(), &target) == 0 && target.st_dev == source.st_dev &&
            target.st_ino == source.st_ino)
            return true;
    }
    return false;
}

// Removes the pbt file of the model solved before, so that it is never read together with
// new map and val files. A directory of that name stays (the solver reports that it cannot
// write there). False, reported as code 2, when a file is there and cannot be removed.
bool remove_earlier_pbt(const std::string& pbt)
{
    struct stat st;
    if (::lstat(pbt.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return true;
    if (::unlink(pbt.c_str()) == 0 || errno == ENOENT)
        return true;
    error(TR_CANNOT_OPEN, pbt.c_str());
    return false;
}

// One call of the driver: translate the model at `path`, write the generated files and,
// when `solveToo`, solve the chain handed over in memory.
int drive(const char* path, bool solveToo, const SolveOptions& options, const DefineValues& values)
{
    solveStats() = SolveStats{};
    SolveStats& stats = solveStats();
    const std::string stem = path_stem(path);
    if (replaces_source(path, stem)) {
        storeError(std::string("Generated file would replace the model source \"") + path + "\"\n");
        return TR_CANNOT_OPEN;
    }

    setProgressPhase("translating");
    auto t0 = Clock::now();
    MGD mgd;
    std::string source;
    const int readResult = read_source(path, source);
    std::string problem;
    if (readResult == TR_OK && !values.empty() && !apply_defines(source, values, problem)) {
        storeError(problem + "\n");
        return TR_BAD_DEFINE;
    }
    int result = readResult == TR_OK ? translate(source, &mgd) : readResult;
    stats.translateMs = ms_since(t0);
    stats.states = mgd.states;
    stats.transitions = mgd.edges.size();
    for (int i = 0; i < mgd.nerrors && i < MAX_ERRORS; ++i)
        stats.syntaxErrors.push_back(SyntaxErrorAt{mgd.errors[i].row, mgd.errors[i].col, mgd.errors[i].code});
    stats.warnings = std::move(mgd.warnings);
    if (result == TR_CANCELLED) {
        free_mgd(&mgd);
        return TR_CANCELLED;
    }
    if (progressEnabled() && stats.translateMs >= 1000)
        reportProgress("Translated: " + std::to_string(stats.states) + " states, " + std::to_string(stats.transitions) +
                       " transitions enumerated");

    setProgressPhase("writing");
    auto t1 = Clock::now();
    std::vector<int32_t> rows;
    int32_t rowCount = 0;
    int written = 0;
    if (result == 0) {
        written = number_rows(&mgd, rows, rowCount);
        if (written == 0)
            written = index_edges(&mgd);
        stats.rows = rowCount;
        if (written == 0 && !remove_earlier_pbt(stem + ".pbt"))
            written = TR_CANNOT_OPEN;
        if (written == 0) {
            const int codes[3] = {
                gen_map(&mgd, rows.data(), (stem + ".map").c_str()),
                gen_mtx(&mgd, rows.data(), rowCount, (stem + ".mtx").c_str()),
                gen_val(&mgd, (stem + ".val").c_str()),
            };
            for (int code : codes)
                if (code == TR_CANCELLED) {
                    free_mgd(&mgd);
                    return TR_CANCELLED;
                }
            for (int code : codes)
                if (written == 0)
                    written = code;
        }
    }
    int errCode = gen_err(&mgd, (stem + ".err").c_str(), path, readResult == TR_OK ? &source : nullptr);
    if (written == 0)
        written = errCode;
    stats.writeMs = ms_since(t1);
    if (progressEnabled() && stats.writeMs >= 1000)
        reportProgress("Files written");
    if (result != 0 || written != 0 || !solveToo) {
        free_mgd(&mgd);
        return result != 0 ? result : written;
    }

    // The solver takes the chain from the record; the record goes before the solve.
    auto t2 = Clock::now();
    setProgressPhase("reading");
    MATRIX m;
    m.options = options;
    int rc = hand_over(&mgd, rows.data(), rowCount, &m);
    free_mgd(&mgd);
    std::vector<int32_t>().swap(rows);
    std::string().swap(source);
    if (rc == 0) {
        setProgressPhase("solving");
        rc = solve_chain(&m, stem + ".pbt");
    }
    free_matrix(&m);
    stats.solveMs = ms_since(t2);
    return rc;
}

}  // namespace

int t_mg(const char* path)
{
    return drive(path, false, SolveOptions(), DefineValues());
}

int ts_mg(const char* path)
{
    return drive(path, true, SolveOptions(), DefineValues());
}

int ts_mg(const char* path, const SolveOptions& options)
{
    return drive(path, true, options, DefineValues());
}

int ts_mg(const char* path, const SolveOptions& options, const DefineValues& values)
{
    return drive(path, true, options, values);
}

std::vector<DefineSite> find_defines(const std::string& source)
{
    // The header is read with a limit of one state: the declarations need no state space,
    // and the limit's error is not reported while quiet.
    const TranslationLimits limits = g_limits;
    g_limits.states = 1;
    MGD mgd;
    init();
    g_scan.quiet = true;
    set_source(source.data(), source.size());
    getsym(&mgd);
    module(&mgd);
    if (!stopped())
        deklaration(&mgd);
    set_source(nullptr, 0);
    std::vector<DefineSite> found;
    found.swap(g_defines);
    free_mgd(&mgd);
    g_limits = limits;
    return found;
}

bool is_model_number(const std::string& text)
{
    // [sign] (digits ["." digits] | "." digits) [("e" | "E") [sign] digits]
    size_t i = 0;
    const size_t n = text.size();
    auto digits = [&] {
        const size_t from = i;
        while (i < n && text[i] >= '0' && text[i] <= '9')
            ++i;
        return i > from;
    };
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    bool mantissa = digits();
    if (i < n && text[i] == '.') {
        ++i;
        mantissa = digits() || mantissa;
    }
    if (!mantissa)
        return false;
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == n;
}

bool apply_defines(std::string& source, const DefineValues& values, std::string& problem)
{
    const std::vector<DefineSite> sites = find_defines(source);
    // The spans to replace, from the last to the first, so that offsets stay valid.
    std::vector<std::pair<const DefineSite*, const std::string*>> edits;
    for (const auto& value : values) {
        if (!is_model_number(value.second)) {
            problem = "Not a number for " + value.first + ": \"" + value.second + "\"";
            return false;
        }
        // Names are compared as the model language reads them: the first 15 characters.
        const std::string name = value.first.substr(0, ID_LEN);
        auto site = std::find_if(sites.begin(), sites.end(), [&](const DefineSite& s) { return s.name == name; });
        if (site == sites.end()) {
            problem = "No #define " + value.first + " in the model";
            return false;
        }
        // A name given twice takes its last value.
        auto same = std::find_if(edits.begin(), edits.end(), [&](const auto& e) { return e.first == &*site; });
        if (same != edits.end())
            same->second = &value.second;
        else
            edits.emplace_back(&*site, &value.second);
    }
    std::sort(edits.begin(), edits.end(), [](const auto& a, const auto& b) { return a.first->begin > b.first->begin; });
    for (const auto& edit : edits)
        source.replace(edit.first->begin, edit.first->end - edit.first->begin, *edit.second);
    return true;
}
