// Query engine benchmark on a generated birth-death chain of N states (default 10^6):
// writes its map, val and pbt files directly, then in a child process per measurement
// loads the model (ModelReader) and runs one select over it, reporting the load time,
// the query time, the rows returned, the model's own memory and the child's peak RSS.
//
// Usage: bench_query [N ...]   e.g. bench_query 1000000 10000000
// Files go to a scratch directory under $TMPDIR or /tmp, removed afterwards.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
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
#include "model/ModelReader.h"
#include "platform/LargeAllocations.h"

namespace {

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

void runChild(const std::string& stem, long n, const std::string& label, const std::string& select)
{
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0)
        std::_Exit(measure(stem, n, label, select));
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
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atol(argv[i]));
    if (sizes.empty())
        sizes.push_back(1000000);
    const std::unique_ptr<testsupport::ScratchDir> scratch = benchScratch("chainwell-bench-query");
    const std::string stem = scratch->file("bd");
    for (long n : sizes) {
        auto start = std::chrono::steady_clock::now();
        writeFiles(stem, n);
        std::printf("%-10ld files written in %.2f s\n", n, seconds(start));
        runChild(stem, n, "load", "");
        runChild(stem, n, "builtin", "select sum(i*p[i]) as Lw from buf for i := 0 to size-1 group 1");
        runChild(stem, n, "every-state", "select i, p[i] from buf for i := 0 to size-1");
    }
    return 0;
}
