// Translation benchmark: generates a two-queue tandem model (N1 x N2 states, nested
// loops for arrivals, the move from the first queue to the second, departures and a
// valuation per state) in a temporary directory, runs t_mg on it and reports the
// time of translating and of writing the files, and the peak resident memory.
// Usage: bench_translate [N1 [N2]]   (default 1000 x 1000, about 10^6 states)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Scratch.h"
#include "core/Pipeline.h"
#include "platform/LargeAllocations.h"
#include "run/Run.h"

namespace {

long peakRssKb()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, "VmHWM:", 6) == 0)
            kb = std::atol(line + 6);
    std::fclose(f);
    return kb;
}

long fileSize(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return -1;
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fclose(f);
    return size;
}

}  // namespace

int main(int argc, char** argv)
{
    // As the programs measured do.
    map_large_allocations();
    long n1 = argc > 1 ? std::atol(argv[1]) : 1000;
    long n2 = argc > 2 ? std::atol(argv[2]) : n1;

    const std::unique_ptr<testsupport::ScratchDir> scratch = benchScratch("chainwell-bench-translate");
    const std::string dir = scratch->path();
    std::string model = dir + "/tandem.mdl";
    FILE* f = std::fopen(model.c_str(), "w");
    if (!f) {
        std::perror("fopen");
        return 1;
    }
    std::fprintf(f,
                 "module tandem [%ld, %ld];\n"
                 "#define n1 %ld\n#define n2 %ld\n"
                 "#define lambda 0.5\n#define mu1 1.0\n#define mu2 1.2\n\n"
                 "for (i; 0; n1-2){\n    for (j; 0; n2-1){\n        [i,j]->lambda [i+1,j];\n    }\n}\n"
                 "for (i; 1; n1-1){\n    for (j; 0; n2-2){\n        [i,j]->mu1 [i-1,j+1];\n    }\n}\n"
                 "for (i; 0; n1-1){\n    for (j; 1; n2-1){\n        [i,j]->mu2 [i,j-1];\n    }\n}\n"
                 "for (i; 0; n1-1){\n    for (j; 0; n2-1){\n        [i,j] = i + 2*j;\n    }\n}\n",
                 n1, n2, n1, n2);
    std::fclose(f);

    Run run;
    auto t0 = std::chrono::steady_clock::now();
    int code = chainwell::runPipeline(model.c_str(), false, SolveOptions(), DefineValues(), run);
    double totalMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    const SolveStats& s = run.figures;

    std::printf("model: %ld x %ld tandem queues\n", n1, n2);
    std::printf("result code: %d\n", code);
    std::printf("states: %lld  rows: %lld  transitions: %lld\n", s.states, s.rows, s.transitions);
    std::printf("translate: %.0f ms  write files: %.0f ms  total t_mg: %.0f ms\n", s.translateMs, s.writeMs, totalMs);
    std::printf("mtx file: %ld bytes\n", fileSize(dir + "/tandem.mtx"));
    std::printf("peak RSS: %.1f MiB\n", double(peakRssKb()) / 1024.0);
    return code == 0 ? 0 : 1;
}
