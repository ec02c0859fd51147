// Large-chain solver benchmark: writes the mtx files of the benchmark models (bd N,
// tandem2 K, tandem3 K) and solves each in a child process, reporting the method
// chosen, the residual, the solve time, the child's peak memory and the mean queue
// length read back from the pbt file.
//
// Usage: bench_large_chains [-p] [-direct|-iterative|-compare] [MODEL ...]   with MODEL like
// bd:1000000, tandem2:1000, tandem3:100 (default: the whole table); -p shows the solver's
// progress with times, -direct and -iterative force a method. -compare solves each chain
// in memory with the sparse LU and with the iteration and prints both mean queue lengths
// at full precision and their relative difference (the pbt text has only six digits).
// Files go to a scratch directory under $TMPDIR (or the system temporary directory).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Scratch.h"
#include "platform/LargeAllocations.h"
#include "run/Run.h"
#include "solver/solver.h"

namespace {

struct Model {
    std::string kind;
    long k;
};

// Index (0-based) of coordinates, first coordinate fastest; rows are index + 1 since
// every state of these models has a transition.
void writeModel(const Model& m, const std::string& path, std::vector<int>& valuation)
{
    FILE* f = std::fopen(path.c_str(), "w");
    std::vector<char> buffer(1 << 22);
    std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
    const long k = m.k;
    valuation.clear();
    char line[256];
    auto emit = [&](int n, const long* targets, const char* const* rates) {
        int len = std::snprintf(line, sizeof line, "%d", n);
        for (int i = 0; i < n; ++i)
            len += std::snprintf(line + len, sizeof line - len, " %ld,%s", targets[i] + 1, rates[i]);
        line[len++] = '\n';
        std::fwrite(line, 1, len, f);
    };
    long t[4];
    const char* q[4];
    if (m.kind == "bd") {
        std::fprintf(f, "module bd[%ld];\n", k);
        for (long i = 0; i < k; ++i) {
            int n = 0;
            if (i + 1 < k)
                t[n] = i + 1, q[n++] = "0.900000";
            if (i > 0)
                t[n] = i - 1, q[n++] = "1.000000";
            emit(n, t, q);
            valuation.push_back(static_cast<int>(i));
        }
    } else if (m.kind == "tandem2") {
        std::fprintf(f, "module tandem2[%ld];\n", k * k);
        for (long b = 0; b < k; ++b)
            for (long a = 0; a < k; ++a) {
                int n = 0;
                if (a < k - 1)
                    t[n] = (a + 1) + b * k, q[n++] = "0.900000";
                if (a > 0 && b < k - 1)
                    t[n] = (a - 1) + (b + 1) * k, q[n++] = "1.000000";
                if (b > 0)
                    t[n] = a + (b - 1) * k, q[n++] = "1.100000";
                emit(n, t, q);
                valuation.push_back(static_cast<int>(a + b));
            }
    } else {
        std::fprintf(f, "module tandem3[%ld];\n", k * k * k);
        for (long c = 0; c < k; ++c)
            for (long b = 0; b < k; ++b)
                for (long a = 0; a < k; ++a) {
                    int n = 0;
                    if (a < k - 1)
                        t[n] = (a + 1) + (b + c * k) * k, q[n++] = "0.900000";
                    if (a > 0 && b < k - 1)
                        t[n] = (a - 1) + ((b + 1) + c * k) * k, q[n++] = "1.000000";
                    if (b > 0 && c < k - 1)
                        t[n] = a + ((b - 1) + (c + 1) * k) * k, q[n++] = "1.100000";
                    if (c > 0)
                        t[n] = a + (b + (c - 1) * k) * k, q[n++] = "1.200000";
                    emit(n, t, q);
                    valuation.push_back(static_cast<int>(a + b + c));
                }
    }
    std::fclose(f);
}

// Mean of the valuation under the normalised solution of `method`, solved in memory;
// -1 when the solve fails.
double meanInMemory(const std::string& mtx, SolveMethod method, const std::vector<int>& valuation)
{
    MATRIX m;
    m.options.method = method;
    m.options.noFallback = true;
    Run run;
    int rc = read_mtx(mtx.c_str(), &m, run);
    if (rc == 0)
        rc = solve(&m, run);
    double l = -1;
    if (rc == 0) {
        long double sum = 0;
        for (size_t i = 0; i < valuation.size(); ++i)
            sum += static_cast<long double>(valuation[i]) * m.rhs[i];
        l = static_cast<double>(sum);
    }
    free_matrix(&m);
    return l;
}

double meanFromPbt(const std::string& path, const std::vector<int>& valuation)
{
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return -1;
    char header[256];
    if (!std::fgets(header, sizeof header, f)) {
        std::fclose(f);
        return -1;
    }
    double l = 0, p;
    size_t i = 0;
    while (i < valuation.size() && std::fscanf(f, "%lf", &p) == 1)
        l += valuation[i++] * p;
    std::fclose(f);
    return i == valuation.size() ? l : -1;
}

}  // namespace

int main(int argc, char** argv)
{
    // As the programs measured do.
    map_large_allocations();
    std::vector<std::string> names;
    bool progress = false, compare = false;
    SolveOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-p") == 0)
            progress = true;
        else if (std::strcmp(argv[i], "-compare") == 0)
            compare = true;
        else if (std::strcmp(argv[i], "-direct") == 0)
            options.method = SolveMethod::SparseDirect;
        else if (std::strcmp(argv[i], "-iterative") == 0)
            options.method = SolveMethod::Iterative;
        else
            names.push_back(argv[i]);
    }
    if (names.empty())
        names = {"bd:10000",     "bd:1000000",   "bd:10000000", "tandem2:300",
                 "tandem2:1000", "tandem2:2000", "tandem3:50",  "tandem3:100"};
    const std::unique_ptr<testsupport::ScratchDir> scratch = benchScratch("chainwell-bench-large");
    const std::string dir = scratch->path();
    std::printf("%-16s %10s %-22s %10s %9s %10s %14s\n", "model", "R", "method", "residual", "solve [s]", "peak [MB]",
                "mean length");
    std::fflush(stdout);
    for (const std::string& name : names) {
        size_t colon = name.find(':');
        Model m{name.substr(0, colon), std::atol(name.c_str() + colon + 1)};
        const std::string base = dir + "/" + m.kind + std::to_string(m.k);
        std::vector<int> valuation;
        writeModel(m, base + ".mtx", valuation);
        if (compare) {
            auto t0 = std::chrono::steady_clock::now();
            const double direct = meanInMemory(base + ".mtx", SolveMethod::SparseDirect, valuation);
            auto t1 = std::chrono::steady_clock::now();
            const double iterative = meanInMemory(base + ".mtx", SolveMethod::Iterative, valuation);
            auto t2 = std::chrono::steady_clock::now();
            std::printf("%-16s direct %.12f (%.1f s)  iterative %.12f (%.1f s)  relative difference %.2g\n",
                        name.c_str(), direct, std::chrono::duration<double>(t1 - t0).count(), iterative,
                        std::chrono::duration<double>(t2 - t1).count(), std::fabs(direct - iterative) / direct);
            std::fflush(stdout);
            std::remove((base + ".mtx").c_str());
            continue;
        }
        int pipeFd[2];
        if (pipe(pipeFd) != 0)
            return 1;
        pid_t child = fork();
        if (child == 0) {
            close(pipeFd[0]);
            auto t0 = std::chrono::steady_clock::now();
            Run run(progress ? messagesOnly([t0](const std::string& text) {
                double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
                std::fprintf(stderr, "  %8.3f s  %s\n", s, text.c_str());
            })
                             : ProgressCallback());
            int rc = solve_mtx((base + ".mtx").c_str(), options, run);
            double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            char out[256];
            int len = std::snprintf(out, sizeof out, "%d %.3f %.3g %s", rc, s, run.figures.residual,
                                    run.figures.method.c_str());
            if (write(pipeFd[1], out, len) != len)
                _exit(2);
            _exit(0);
        }
        close(pipeFd[1]);
        char in[256] = {0};
        ssize_t got = read(pipeFd[0], in, sizeof in - 1);
        close(pipeFd[0]);
        int status = 0;
        struct rusage usage;
        wait4(child, &status, 0, &usage);
        int rc = -1;
        double seconds = 0, residual = 0;
        char method[128] = "?";
        if (got > 0)
            std::sscanf(in, "%d %lf %lf %127[^\n]", &rc, &seconds, &residual, method);
        double mean = rc == 0 ? meanFromPbt(base + ".pbt", valuation) : -1;
        std::printf("%-16s %10zu %-22s %10.2g %9.2f %10.0f %14.6f%s\n", name.c_str(), valuation.size(), method,
                    residual, seconds, usage.ru_maxrss / 1024.0, mean,
                    rc == 0 ? "" : ("  FAILED code " + std::to_string(rc)).c_str());
        std::fflush(stdout);
        std::remove((base + ".mtx").c_str());
        std::remove((base + ".pbt").c_str());
    }
    return 0;
}
