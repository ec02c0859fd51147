/*
 * Builds the failure text that every front end shows after a failed solve or translation.
 * solveFailureText joins three parts in order: the collected error texts with exact repeats
 * dropped, one MODEL:ROW:COL line per syntax-error place with a count of further places, and
 * chainFailureText's reason line. chainFailureText picks at most one reason, by priority: the
 * absorbing state, then the direct method's memory need, then several closed classes. stateText
 * and closedClassesText only format coordinates.
 */
#include "core/FailureText.h"

#include <algorithm>
#include <vector>

#include "core/DiagnosticText.h"
#include "solver/codes.h"

namespace chainwell {

namespace {

// "[0,3]"
std::string stateText(const std::vector<int>& coordinates)
{
    std::string text = "[";
    for (std::size_t i = 0; i < coordinates.size(); ++i)
        text += (i ? "," : "") + std::to_string(coordinates[i]);
    return text + "]";
}

// "The chain has 3 closed classes; one state of each: [0] [2] [4]"
std::string closedClassesText(long long classes, const std::vector<std::vector<int>>& states)
{
    std::string line = "The chain has " + std::to_string(classes) + " closed classes";
    // With no sample states known, only the count is given.
    if (states.empty())
        return line;
    line += "; one state of each";
    // Fewer samples than classes marks the list as partial, e.g. 5 classes with 3 states gives
    // "one state of each of the first 3: [0] [2] [4]".
    if (static_cast<long long>(states.size()) < classes)
        line += " of the first " + std::to_string(states.size());
    line += ":";
    for (const std::vector<int>& state : states)
        line += " " + stateText(state);
    return line;
}

}  // namespace

std::string chainFailureText(const SolveOutcome& outcome)
{
    // An absorbing state, when named, comes before any other reason, whatever the code.
    if (!outcome.absorbingState.empty())
        return "The first absorbing state is " + stateText(outcome.absorbingState) + "\n";
    const SolveStats& figures = outcome.figures;
    // A memory need of 0 or more means one was recorded for the direct method.
    if (outcome.code == SOLVER_NOT_SOLVED && figures.directNeedBytes >= 0)
        return direct_memory_text(figures.directNeedBytes, figures.directAvailableBytes) + "\n";
    // Other codes, or fewer than two closed classes, leave nothing to explain.
    if (outcome.code != SOLVER_NOT_SOLVED || figures.closedClasses < 2)
        return "";
    return closedClassesText(figures.closedClasses, outcome.closedClassStates) + "\n";
}

std::string solveFailureText(const std::string& modelPath, const SolveOutcome& outcome)
{
    std::string text;
    std::vector<std::string> seen;
    // The linear search keeps each text at its first place.
    for (const std::string& error : outcome.errors) {
        if (std::find(seen.begin(), seen.end(), error) != seen.end())
            continue;
        seen.push_back(error);
        text += error + "\n";
    }
    for (const RepeatedSyntaxError& error : outcome.errorPlaces)
        text += modelPath + ":" + std::to_string(error.at.row) + ":" + std::to_string(error.at.col) + ": " +
                syntaxErrorText(error) + "\n";
    if (outcome.moreErrorPlaces > 0)
        text += modelPath + ": and syntax errors at " + std::to_string(outcome.moreErrorPlaces) + " more places\n";
    return text + chainFailureText(outcome);
}

}  // namespace chainwell
