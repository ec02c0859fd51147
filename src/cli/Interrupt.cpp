#include "Interrupt.h"

#include <signal.h>
#include <unistd.h>

namespace {

std::atomic<bool> interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set in a signal handler");

extern "C" void onInterrupt(int)
{
    // The work polls the flag; when it is already set, the user asks for the end now.
    if (interrupted.exchange(true))
        _exit(kInterruptedStatus);
}

}  // namespace

const std::atomic<bool>* catchInterrupt()
{
    static const bool installed = [] {
        // A process started with Ctrl-C ignored (in the background of a script, under
        // nohup) keeps ignoring it.
        struct sigaction current = {};
        if (sigaction(SIGINT, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
            return false;
        struct sigaction action = {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        // A read of the script from a terminal goes on after the first Ctrl-C; the
        // command then sees the flag before it starts the work.
        action.sa_flags = SA_RESTART;
        return sigaction(SIGINT, &action, nullptr) == 0;
    }();
    (void)installed;
    return &interrupted;
}
