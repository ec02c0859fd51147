#include <cstdio>
#include <string>

#include "run/Run.h"
#include "solver/codes.h"

namespace {

const char* const kMessages[] = {
    "No error",                                                           // 10
    "Out of memory",                                                      // 11
    "There are absorbing states",                                         // 12
    "Cannot open file ",                                                  // 13
    "Cannot close file ",                                                 // 14
    "Missing symbol 'module'",                                            // 15
    "Expected symbol '['",                                                // 16
    "Expected number(states count)",                                      // 17
    "Solver was not able to compute vector of asymptotic probabilities",  // 18
    "Malformed mtx file ",                                                // 19
};
static_assert(sizeof(kMessages) / sizeof(kMessages[0]) == 10, "one message per code 10..19");

}  // namespace

int solver_error(int code, const std::string& detail, Run& run)
{
    const char* message = (code >= 10 && code <= 19) ? kMessages[code - 10] : kMessages[0];
    if (run.echoSolverErrors())
        std::fprintf(stderr, "%s%s\n", message, detail.c_str());
    run.error(std::string(message) + detail);
    return code;
}
