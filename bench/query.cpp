// Query engine benchmark on a generated birth-death chain of N states (default 10^6):
// writes its map, val and pbt files directly, then in a child process per measurement
// loads the model (ModelReader) and runs one select over it, reporting the load time,
// the query time, the rows returned, the model's own memory and the child's peak RSS.
//
// Then a sparse chain in a large box, of the kind of a manufacturing system with four
// cells: 12 dimensions of size 5 (244,140,625 combinations), the states whose cells
// (coordinates 1-3, 4-6, 7-9, 10-12) hold at most 4, 4, 3 and 3 tokens (490,000 states),
// and the mean number of tokens in the first cell, sum(val[...]*p[...]) with 12 counters
// and group 1: with the chain walk (the query visits the chain's states) and without it
// (every combination; stopped after a number of steps and extrapolated, unless --full).
//
// Usage: bench_query [--full] [--sparse] [N ...]   e.g. bench_query 1000000 10000000
// (--sparse: the sparse chain alone, with the walk alone unless --full is given too).
// Files go to a scratch directory under $TMPDIR or /tmp, removed afterwards.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Scratch.h"
#include "ecta/expression/SymbolTable.h"
#include "ecta/lexer/LexicalAnalyzer.h"
#include "ecta/parsing/ECTAParser.h"
#include "ecta/select/AtomSelect.h"
#include "ecta/select/QueryControl.h"
#include "ecta/values/Exceptions.h"
#include "model/ModelReader.h"
#include "platform/LargeAllocations.h"

namespace {

// Processor time of this process so far, in seconds (user and system).
double cpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A new file for writing through buffer; ends the benchmark when it cannot be created.
FILE* create(const std::string& path, std::vector<char>& buffer)
{
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
    return file;
}

// The chain 0 -> 1 -> ... -> N-1 at rate 0.9 up and 1.0 down: every state is in the
// chain (row = index + 1), probabilities geometric with ratio 0.9, valuation = index.
void writeFiles(const std::string& stem, long n)
{
    std::vector<char> buffer(1 << 22);
    FILE* map = create(stem + ".map", buffer);
    std::fprintf(map, "module bd[%ld];\n", n);
    for (long i = 0; i < n; ++i)
        std::fprintf(map, "%ld\n", i + 1);
    std::fclose(map);
    FILE* val = create(stem + ".val", buffer);
    std::fprintf(val, "module bd[%ld];\n", n);
    for (long i = 0; i < n; ++i)
        std::fprintf(val, "%ld\n", i);
    std::fclose(val);
    FILE* pbt = create(stem + ".pbt", buffer);
    std::fprintf(pbt, "module bd[%ld];\n", n);
    double p = 0.1;
    for (long i = 0; i < n; ++i) {
        std::fprintf(pbt, "%g\n", p);
        p *= 0.9;
    }
    std::fclose(pbt);
}

// The sparse chain: 12 coordinates of 0..4 in four cells of three; a state is in the chain
// when the cells hold at most 4, 4, 3 and 3 tokens. Rows in index order, probabilities
// proportional to 0.7^tokens, valuation the tokens of the first cell (0 outside the
// chain). Returns the number of states.
long writeSparseFiles(const std::string& stem)
{
    constexpr int kDims = 12;
    const int limits[4] = {4, 4, 3, 3};
    std::vector<std::uint32_t> keys;
    std::vector<int> tokens;
    std::vector<int> firstCell;
    int coords[kDims] = {};
    for (std::uint32_t key = 0;; ++key) {
        bool inside = true;
        int total = 0;
        for (int cell = 0; cell < 4 && inside; ++cell) {
            const int held = coords[3 * cell] + coords[3 * cell + 1] + coords[3 * cell + 2];
            inside = held <= limits[cell];
            total += held;
        }
        if (inside) {
            keys.push_back(key);
            tokens.push_back(total);
            firstCell.push_back(coords[0] + coords[1] + coords[2]);
        }
        int k = 0;
        while (k < kDims && ++coords[k] == 5)
            coords[k++] = 0;
        if (k == kDims)
            break;
    }
    const std::uint64_t box = 244140625;
    std::vector<char> buffer(1 << 22);
    // Runs of absent states as blocks of "0\n".
    std::vector<char> zeros(1 << 20);
    for (std::size_t i = 0; i < zeros.size(); i += 2) {
        zeros[i] = '0';
        zeros[i + 1] = '\n';
    }
    auto writeZeros = [&zeros](FILE* file, std::uint64_t count) {
        while (count > 0) {
            const std::uint64_t now = std::min<std::uint64_t>(count, zeros.size() / 2);
            std::fwrite(zeros.data(), 1, now * 2, file);
            count -= now;
        }
    };
    const char* header = "module fms[5,5,5,5,5,5,5,5,5,5,5,5];\n";
    std::vector<char> valBuffer(buffer.size());
    FILE* map = create(stem + ".map", buffer);
    FILE* val = create(stem + ".val", valBuffer);
    std::fputs(header, map);
    std::fputs(header, val);
    std::uint64_t next = 0;
    for (std::size_t r = 0; r < keys.size(); ++r) {
        writeZeros(map, keys[r] - next);
        writeZeros(val, keys[r] - next);
        std::fprintf(map, "%zu\n", r + 1);
        std::fprintf(val, "%d\n", firstCell[r]);
        next = keys[r] + 1;
    }
    writeZeros(map, box - next);
    writeZeros(val, box - next);
    std::fclose(map);
    std::fclose(val);
    double total = 0;
    for (int held : tokens)
        total += std::pow(0.7, held);
    FILE* pbt = create(stem + ".pbt", buffer);
    std::fprintf(pbt, "module fms[%zu];\n", keys.size());
    for (int held : tokens)
        std::fprintf(pbt, "%g\n", std::pow(0.7, held) / total);
    std::fclose(pbt);
    return static_cast<long>(keys.size());
}

// The mean of the sparse chain with the walk or without it (then at most `steps` loop
// steps, and the time for every combination extrapolated when they run out).
int measureSparse(const std::string& stem, bool walk, long long steps)
{
    auto start = std::chrono::steady_clock::now();
    const double cpuStart = cpuSeconds();
    ModelReader reader;
    std::unique_ptr<Model> model;
    try {
        model.reset(reader.read("fms", stem + ".map", stem + ".pbt", stem + ".val"));
    } catch (const ExceptionBase& e) {
        std::fprintf(stderr, "load failed: %s\n", e.toString().c_str());
        return 1;
    }
    const double load = seconds(start);
    const double loadCpu = cpuSeconds() - cpuStart;
    const char* counters = "abcdefghkmnq";
    std::string indexes;
    std::string loops;
    for (int k = 0; k < 12; ++k) {
        indexes += std::string(k ? ", " : "") + counters[k];
        loops += std::string(k ? ", " : "") + counters[k] + " := 0 to 4";
    }
    const std::string select =
        "select sum(val[" + indexes + "]*p[" + indexes + "]) as tokens from fms for " + loops + " group 1";
    start = std::chrono::steady_clock::now();
    QueryControl control;
    control.setChainWalk(walk);
    if (!walk && steps > 0)
        control.setStepLimit(steps);
    LexicalAnalyzer lexer(select);
    SymbolTable symbols;
    ECTAParser parser(&lexer, &symbols, std::vector<Model*>{model.get()}, control);
    std::unique_ptr<AtomSelect> tree(parser.parse());
    std::string answer;
    try {
        std::unique_ptr<ResultRows> result(tree->evaluate());
        char text[64];
        std::snprintf(text, sizeof text, "%.10f", result->front()[0].getDouble());
        answer = text;
    } catch (const ForCounterException&) {
        const double part = seconds(start);
        // Every combination is one step of the last counter, and every fifth one a step of
        // the one before it, and so on: 5 + 25 + ... + 5^12 steps in all.
        const double allSteps = (std::pow(5.0, 13) - 5) / 4;
        const double partCpu = cpuSeconds() - cpuStart - loadCpu;
        std::printf("%-10ld %-12s load %7.3f s  query %7.3f s (processor %.3f s) for %lld of %.0f steps: %.0f s "
                    "(processor %.0f s) for all (extrapolated)\n",
                    static_cast<long>(model->getCount()), "every-comb.", load, part, partCpu, steps, allSteps,
                    part / static_cast<double>(steps) * allSteps, partCpu / static_cast<double>(steps) * allSteps);
        std::fflush(stdout);
        return 0;
    }
    const double query = seconds(start);
    const double queryCpu = cpuSeconds() - cpuStart - loadCpu;
    std::printf("%-10ld %-12s load %7.3f s  query %7.3f s  load+query %7.3f s (processor %.3f + %.3f s)  mean tokens "
                "in cell 1 %s\n",
                static_cast<long>(model->getCount()), walk ? "chain-walk" : "every-comb.", load, query, load + query,
                loadCpu, queryCpu, answer.c_str());
    std::fflush(stdout);
    return 0;
}

// Runs in the child: load, then the select (if any); prints one result line.
int measure(const std::string& stem, long n, const std::string& label, const std::string& select)
{
    auto start = std::chrono::steady_clock::now();
    ModelReader reader;
    std::unique_ptr<Model> model(reader.read("buf", stem + ".map", stem + ".pbt", stem + ".val"));
    const double load = seconds(start);
    double query = 0;
    std::size_t rows = 0;
    std::string first;
    if (!select.empty()) {
        start = std::chrono::steady_clock::now();
        LexicalAnalyzer lexer(select);
        SymbolTable symbols;
        symbols.addSymbol("size", Variant(static_cast<int>(n)));
        ECTAParser parser(&lexer, &symbols, model.get());
        std::unique_ptr<AtomSelect> tree(parser.parse());
        std::unique_ptr<ResultRows> result(tree->evaluate());
        query = seconds(start);
        rows = result->size();
        if (!result->empty() && !result->front().empty())
            first = std::to_string(result->front()[0].getDouble());
    }
    std::printf("%-10ld %-12s load %7.3f s  query %7.3f s  rows %9zu  model %7.1f MB (%5.1f B/state)  first %s\n", n,
                label.c_str(), load, query, rows, model->memoryUsed() / 1e6,
                static_cast<double>(model->memoryUsed()) / static_cast<double>(n), first.c_str());
    std::fflush(stdout);
    return 0;
}

template <typename Measure>
void runChild(long n, const std::string& label, Measure measurement)
{
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0)
        std::_Exit(measurement());
    int status = 0;
    struct rusage usage { };
    wait4(pid, &status, 0, &usage);
    std::printf("%-10ld %-12s peak RSS %8.1f MB (%5.1f B/state)%s\n", n, label.c_str(), usage.ru_maxrss / 1024.0,
                usage.ru_maxrss * 1024.0 / static_cast<double>(n),
                WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : "  (child failed)");
}

}  // namespace

int main(int argc, char** argv)
{
    // As the programs measured do.
    map_large_allocations();
    std::vector<long> sizes;
    bool full = false;
    bool sparseOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--full")
            full = true;
        else if (std::string(argv[i]) == "--sparse")
            sparseOnly = true;
        else
            sizes.push_back(std::atol(argv[i]));
    }
    if (sizes.empty() && !sparseOnly)
        sizes.push_back(1000000);
    const std::unique_ptr<testsupport::ScratchDir> scratch = benchScratch("chainwell-bench-query");
    const std::string stem = scratch->file("bd");
    for (long n : sizes) {
        auto start = std::chrono::steady_clock::now();
        writeFiles(stem, n);
        std::printf("%-10ld files written in %.2f s\n", n, seconds(start));
        const auto run = [&stem, n](const std::string& label, const std::string& select) {
            runChild(n, label, [&] { return measure(stem, n, label, select); });
        };
        run("load", "");
        run("builtin", "select sum(i*p[i]) as Lw from buf for i := 0 to size-1 group 1");
        run("every-state", "select i, p[i] from buf for i := 0 to size-1");
    }

    const std::string sparse = scratch->file("fms");
    auto start = std::chrono::steady_clock::now();
    const long states = writeSparseFiles(sparse);
    std::printf("%-10ld sparse chain in a box of 244,140,625: files written in %.2f s\n", states, seconds(start));
    runChild(states, "chain-walk", [&] { return measureSparse(sparse, true, 0); });
    if (full || !sparseOnly)
        runChild(states, "every-comb.", [&] { return measureSparse(sparse, false, full ? 0 : 20000000); });
    return 0;
}
