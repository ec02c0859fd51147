// A benchmark phase run in a child process of its own, so that its peak memory is its own.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

// Runs `work` in a child process; it writes one line of results into the pipe. Returns
// that line (empty when the child failed) and the child's resource usage.
template <typename Work>
std::string inChild(Work work, struct rusage& usage)
{
    int fd[2];
    if (pipe(fd) != 0)
        return "";
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t child = fork();
    if (child == 0) {
        close(fd[0]);
        std::string line = work();
        ssize_t len = static_cast<ssize_t>(line.size());
        _exit(write(fd[1], line.data(), line.size()) == len ? 0 : 2);
    }
    close(fd[1]);
    std::string out;
    char buf[512];
    ssize_t got;
    while ((got = read(fd[0], buf, sizeof buf)) > 0)
        out.append(buf, got);
    close(fd[0]);
    int status = 0;
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "";
    return out;
}
