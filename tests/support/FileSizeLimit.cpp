#include "support/FileSizeLimit.h"

#include <sys/resource.h>

#include <csignal>

namespace testsupport {

FileSizeLimit::FileSizeLimit(unsigned long bytes)
{
    struct rlimit limit;
    ::getrlimit(RLIMIT_FSIZE, &limit);
    oldCurrent = limit.rlim_cur;
    limit.rlim_cur = bytes;
    // The signal would end the process; ignored, the write fails with EFBIG instead.
    previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    struct rlimit limit;
    ::getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = oldCurrent;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, previousHandler);
}

}  // namespace testsupport
