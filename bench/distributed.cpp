// Distributed-solve benchmark: solves models of examples/large with the sequential solver
// and with `solve --engine petsc` on 1 and 2 ranks (or the rank counts given), each run a
// process of its own, and reports the wall time of the whole command, the solve's own
// time, the peak resident memory (of the process, or of the largest rank), the method and
// the backward error.
//
// Usage: bench_distributed [-ranks 1,2] [MODEL ...]   with MODEL a name of examples/large
// without .mdl (default: tandem2_1000, bd_10000000 and the nearly decomposable
// ncd_tandem_990). Files go to a scratch directory
// under $TMPDIR. Runs as root pass Open MPI's two variables that allow it.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Scratch.h"

namespace {

struct Outcome {
    int status = -1;
    std::string out;
    double wallS = 0;
    long long peakBytes = 0;  // of the process itself
};

// Runs argv in dir with standard output captured and standard error dropped.
Outcome runIn(const std::string& dir, const std::vector<std::string>& argv)
{
    Outcome o;
    int fd[2];
    if (pipe(fd) != 0)
        return o;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        dup2(fd[1], STDOUT_FILENO);
        close(fd[0]);
        close(fd[1]);
        std::freopen("/dev/null", "w", stderr);
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    close(fd[1]);
    char buf[4096];
    ssize_t got;
    while ((got = read(fd[0], buf, sizeof buf)) > 0)
        o.out.append(buf, static_cast<size_t>(got));
    close(fd[0]);
    int status = 0;
    struct rusage usage { };
    wait4(child, &status, 0, &usage);
    o.wallS = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    o.peakBytes = static_cast<long long>(usage.ru_maxrss) * 1024;
    return o;
}

// The text after "NAME: " in the verbose figures, or "".
std::string figure(const std::string& out, const std::string& name)
{
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(name + ": ", 0) == 0)
            return line.substr(name.size() + 2);
    return "";
}

void report(const std::string& model, const std::string& engine, const Outcome& o, long long peakMb)
{
    if (o.status != 0) {
        std::printf("%-14s %-18s failed with status %d\n", model.c_str(), engine.c_str(), o.status);
        return;
    }
    std::printf("%-14s %-18s %8.1f %10s %8lld  %-32s %s\n", model.c_str(), engine.c_str(), o.wallS,
                figure(o.out, "Solve").c_str(), peakMb, figure(o.out, "Method").c_str(),
                figure(o.out, "Backward error").c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<int> ranks{1, 2};
    std::vector<std::string> models;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-ranks") == 0 && i + 1 < argc) {
            ranks.clear();
            std::istringstream list(argv[++i]);
            for (std::string n; std::getline(list, n, ',');)
                ranks.push_back(std::atoi(n.c_str()));
        } else {
            models.push_back(argv[i]);
        }
    }
    if (models.empty())
        models = {"tandem2_1000", "bd_10000000", "ncd_tandem_990"};
    if (geteuid() == 0) {
        setenv("OMPI_ALLOW_RUN_AS_ROOT", "1", 1);
        setenv("OMPI_ALLOW_RUN_AS_ROOT_CONFIRM", "1", 1);
    }
    auto scratch = benchScratch("bench_distributed");
    std::printf("%-14s %-18s %8s %10s %8s  %-32s %s\n", "model", "engine", "wall s", "solve", "peak MB", "method",
                "backward error");
    for (const std::string& model : models) {
        const std::string source = std::string(CHAINWELL_EXAMPLES_DIR) + "/large/" + model + ".mdl";
        const std::string dir = scratch->path();
        std::filesystem::copy_file(source, dir + "/" + model + ".mdl",
                                   std::filesystem::copy_options::overwrite_existing);
        const Outcome seq = runIn(dir, {CHAINWELL_CLI, "solve", "-v", model + ".mdl"});
        report(model, "sequential", seq, seq.peakBytes >> 20);
        for (int n : ranks) {
            const Outcome o = runIn(dir, {CHAINWELL_MPIEXEC, "--oversubscribe", "-np", std::to_string(n), CHAINWELL_CLI,
                                          "solve", "-v", "--engine", "petsc", model + ".mdl"});
            const std::string peak = figure(o.out, "Peak memory of a rank");
            report(model, "petsc, " + std::to_string(n) + (n == 1 ? " rank" : " ranks"), o, std::atoll(peak.c_str()));
        }
        for (const char* ext : {".mdl", ".map", ".mtx", ".val", ".err", ".pbt"})
            std::remove((dir + "/" + model + ext).c_str());
    }
    return 0;
}
