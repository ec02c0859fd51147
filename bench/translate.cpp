// Translation benchmark: generates a two-queue tandem model (N1 x N2 states, nested
// loops for arrivals, the move from the first queue to the second, departures and a
// valuation per state) in a temporary directory, runs t_mg on it and reports the
// time of translating and of writing the files, and the peak resident memory.
// Usage: bench_translate [N1 [N2]]   (default 1000 x 1000, about 10^6 states)
//        bench_translate MODEL.mdl     (that model, copied into the temporary directory)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Scratch.h"
#include "core/Pipeline.h"
#include "files/paths.h"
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

bool isNumber(const char* text)
{
    char* end = nullptr;
    std::strtol(text, &end, 10);
    return end != text && *end == '\0';
}

bool copyFile(const std::string& from, const std::string& to)
{
    FILE* in = std::fopen(from.c_str(), "rb");
    if (!in)
        return false;
    FILE* out = std::fopen(to.c_str(), "wb");
    bool ok = out != nullptr;
    char buffer[1 << 16];
    size_t n;
    while (ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
        ok = std::fwrite(buffer, 1, n, out) == n;
    std::fclose(in);
    if (out)
        ok = std::fclose(out) == 0 && ok;
    return ok;
}

// Translates the model and writes its files beside it; prints the figures.
int translateAndReport(const std::string& model, const std::string& mtx, const std::string& title)
{
    Run run;
    auto t0 = std::chrono::steady_clock::now();
    int code = chainwell::translateToFiles(model.c_str(), SolveOptions(), DefineValues(), run);
    double totalMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    const SolveStats& s = run.figures;

    std::printf("%s\n", title.c_str());
    std::printf("result code: %d\n", code);
    std::printf("states: %lld  rows: %lld  transitions: %lld\n", s.states, s.rows, s.transitions);
    std::printf("translate: %.0f ms  write files: %.0f ms  total t_mg: %.0f ms\n", s.translateMs, s.writeMs, totalMs);
    std::printf("mtx file: %ld bytes\n", fileSize(mtx));
    std::printf("peak RSS: %.1f MiB\n", double(peakRssKb()) / 1024.0);
    return code == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    // As the programs measured do.
    map_large_allocations();
    const std::string given = argc > 1 && !isNumber(argv[1]) ? argv[1] : "";
    long n1 = argc > 1 && given.empty() ? std::atol(argv[1]) : 1000;
    long n2 = argc > 2 ? std::atol(argv[2]) : n1;

    const std::unique_ptr<testsupport::ScratchDir> scratch = benchScratch("chainwell-bench-translate");
    const std::string dir = scratch->path();
    // The model's name without its directory and extension.
    const std::string stem = given.empty() ? "tandem" : path_stem(given.substr(given.find_last_of('/') + 1));
    std::string model = dir + "/" + stem + ".mdl";
    if (!given.empty()) {
        if (!copyFile(given, model)) {
            std::perror(given.c_str());
            return 1;
        }
        return translateAndReport(model, dir + "/" + stem + ".mtx", "model: " + given);
    }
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
    return translateAndReport(model, dir + "/tandem.mtx",
                              "model: " + std::to_string(n1) + " x " + std::to_string(n2) + " tandem queues");
}
