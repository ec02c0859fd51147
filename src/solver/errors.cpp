/*
 * Turns solver codes into text. solver_error reports a failure as its fixed message followed by a
 * detail, on standard error when the run echoes and always to the run's collector. attempt_text
 * and direct_memory_text format the line of one solve attempt and the direct method's memory need.
 */
#include <algorithm>
#include <cstdio>
#include <string>

#include "run/Run.h"
#include "solver/codes.h"

namespace {

// Indexed by code minus 10. Messages 13, 14 and 19 end in a space, so a detail such as a file name
// reads after them.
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
    // Codes outside 10..19, such as -1 or -3, fall back to the first message.
    const char* message = (code >= 10 && code <= 19) ? kMessages[code - 10] : kMessages[0];
    if (run.echoSolverErrors())
        std::fprintf(stderr, "%s%s\n", message, detail.c_str());
    // The error collector gets the message whether or not it was echoed.
    run.error(std::string(message) + detail);
    return code;
}

namespace {

std::string codeOutcome(int code)
{
    // Codes without a word of their own read as "code N".
    switch (code) {
    case SOLVER_OK:
        return "solved";
    case SOLVER_NOT_SOLVED:
        return "not solved";
    case SOLVER_OUT_OF_MEMORY:
        return "out of memory";
    case SOLVER_CANCELLED:
        return "cancelled";
    default:
        return "code " + std::to_string(code);
    }
}

// "2.8 GB" or "640 MB".
std::string bytesText(double bytes)
{
    char text[32];
    // Below a gigabyte the size is given in whole megabytes, at least 1: 2.8e9 gives "2.8 GB",
    // 6.4e8 gives "640 MB", and 200 bytes gives "1 MB".
    if (bytes >= 1e9)
        std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
    else
        std::snprintf(text, sizeof text, "%.0f MB", std::max(1.0, bytes / 1e6));
    return text;
}

}  // namespace

std::string attempt_text(const SolveAttempt& attempt)
{
    char text[256];
    std::snprintf(text, sizeof text, "%s, %.0f ms", attempt.method.c_str(), attempt.ms);
    std::string line = text;
    // The iteration count is left out for attempts with none, and the backward error is left out
    // when it is negative.
    if (attempt.iterations > 0)
        line += ", " + std::to_string(attempt.iterations) + " iterations";
    line += ": " + codeOutcome(attempt.code);
    if (attempt.backwardError >= 0) {
        std::snprintf(text, sizeof text, " (backward error %.3g)", attempt.backwardError);
        line += text;
    }
    return line;
}

std::string direct_memory_text(double needBytes, double availableBytes)
{
    return "The direct method needs about " + bytesText(needBytes) + ", " + bytesText(availableBytes) + " available";
}
