/*
 * Forks a child that caps its own address space, runs the work and sends its text back through a
 * pipe. The parent reads that pipe to its end before reaping the child, so a child whose output
 * fills the pipe is never left blocked while the parent waits for it.
 */
#include "support/LimitedChild.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

namespace testsupport {

namespace {

// Retries a write that a signal interrupted and stops quietly on any other error or a zero-byte
// write, so the child still goes on to exit with its code.
void writeAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        done += std::size_t(n);
    }
}

}  // namespace

ChildRun runWithAddressSpaceLimit(std::size_t addressSpaceBytes, const std::function<int(std::string& output)>& work)
{
    ChildRun run;
    int fds[2];
    if (::pipe(fds) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return run;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        ::close(fds[0]);
        ::close(fds[1]);
        return run;
    }
    if (pid == 0) {
        ::close(fds[0]);
        // Soft and hard limits are both set to the same size, so the work cannot raise the cap
        // again.
        const struct rlimit limit = {addressSpaceBytes, addressSpaceBytes};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) {
            writeAll(fds[1], std::string("setrlimit: ") + std::strerror(errno));
            ::_exit(125);
        }
        std::string output;
        // The work runs only in the child, and its return value becomes the child's exit status.
        const int code = work(output);
        writeAll(fds[1], output);
        ::_exit(code);
    }
    ::close(fds[1]);
    // The parent's write end is closed before this loop, so read reports end of file as soon as
    // the child exits and its own copy closes.
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        run.output.append(buffer, std::size_t(n));
    }
    ::close(fds[0]);
    int status = 0;
    // Retried when a signal interrupts it; any other failure leaves status at -1.
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            ADD_FAILURE() << "waitpid: " << std::strerror(errno);
            return run;
        }
    }
    run.status = status;
    return run;
}

}  // namespace testsupport
