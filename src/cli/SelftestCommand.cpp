// chainwell-cli selftest: runs the built-in self-check suite and writes its report on
// standard output; exit 0 only when it ends with "All succeeded".
#include <iostream>

#include "Commands.h"
#include "core/CoreApi.h"

int runSelftest()
{
    return chainwell::runSelfcheck(std::cout).passed() ? 0 : 1;
}
