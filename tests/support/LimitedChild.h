// Work run in a child process with a limited address space: an allocation as large as
// the machine fails there, inside the limit, and the test process is left alone.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// 1 in a build with the address or the thread sanitizer, whose shadow memory needs more
// address space than any limit leaves, so that work under a limit cannot run there (gcc
// tells by __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__, clang by __has_feature).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TESTSUPPORT_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TESTSUPPORT_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef TESTSUPPORT_ADDRESS_SANITIZER
#define TESTSUPPORT_ADDRESS_SANITIZER 0
#endif

namespace testsupport {

struct ChildRun {
    // As waitpid reports it (test it with WIFEXITED and WEXITSTATUS); -1, which is no
    // normal exit, when no child could be started.
    int status = -1;
    // The text the work handed back.
    std::string output;
};

// Forks; the child limits its address space to addressSpaceBytes (RLIMIT_AS), runs work
// and exits with the code work returns, without running exit handlers. Whatever work
// puts into its argument reaches the test as ChildRun::output. A failure to start the
// child is a test failure (and status -1); a child that cannot set the limit exits with
// code 125 and says so in the output.
ChildRun runWithAddressSpaceLimit(std::size_t addressSpaceBytes, const std::function<int(std::string& output)>& work);

}  // namespace testsupport
