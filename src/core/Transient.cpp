// Transient analysis: the checks of the request, the translation into a scratch
// directory with the chain handed over as the solver receives it, the distributions and
// the query at each time.
#include "core/Transient.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <exception>
#include <filesystem>
#include <numeric>

#include "core/BuiltChain.h"
#include "core/DiagnosticText.h"
#include "core/ScratchTree.h"
#include "core/Sweep.h"
#include "core/TextFile.h"
#include "files/pbt_file.h"
#include "solver/absorption.h"
#include "solver/accuracy.h"
#include "solver/transient.h"

namespace chainwell {

namespace {

// The steady state is solved for (to stop the series once the chain has mixed) when the
// products of uniformization to the last time would be more than this; below it the
// steady-state solve may cost more than it saves.
constexpr double kSteadyStateProducts = 1e4;
// The pbt files of p(t) read back to the same doubles.
constexpr int kExactDigits = 17;

// What is wrong with the request before the model is read ("" when nothing is).
std::string checkRequest(const TransientRequest& request)
{
    if (request.times.empty())
        return "No times given";
    for (double t : request.times)
        if (!std::isfinite(t) || t < 0)
            return "A time is negative or no finite number: " + sweepValueText(t);
    if (!(request.bound > 0 && request.bound < 1))
        return "The bound must lie between 0 and 1, not " + sweepValueText(request.bound);
    if (request.from.empty())
        return "No start state given";
    return "";
}

}  // namespace

std::string coordinatesText(const std::vector<int>& coordinates)
{
    std::string text;
    for (std::size_t i = 0; i < coordinates.size(); ++i)
        text += (i ? "," : "") + std::to_string(coordinates[i]);
    return text;
}

namespace {

class TransientRun {
public:
    TransientRun(const std::string& modelPath, const std::string& queryText, const TransientRequest& request)
        : modelPath(modelPath), queryText(queryText), request(request), run(request.progress, request.cancel, false)
    {
    }

    TransientOutcome go();
    AbsorbOutcome absorb();

private:
    bool prepare(TransientOutcome& outcome);
    bool solverDone(int rc, TransientOutcome& outcome);
    bool answer(std::size_t at, const std::vector<double>& p, TransientOutcome& outcome);
    // Writes p as the pbt file and runs the query on it; false when the run is to stop.
    bool queryOn(const std::vector<double>& p, TransientOutcome& outcome, QueryOutcome& answer);

    const std::string& modelPath;
    const std::string& queryText;
    const TransientRequest& request;
    Run run;
    std::vector<QueryConstant> constants;
    ScratchTree scratch;
    std::string scratchStem;
    std::vector<std::size_t> order;  // the request's times by increasing value
    std::vector<ResultRows> rowsAt;  // of each time of the request
    BuiltChain chain;
    int32_t startState = 0;  // its row, from 0
};

// Whether the solver's step ended with 0; otherwise the outcome says how it ended.
bool TransientRun::solverDone(int rc, TransientOutcome& outcome)
{
    if (rc == SOLVER_CANCELLED)
        outcome.cancelled = true;
    else if (rc != 0)
        outcome.error = error_summary(run.errors().texts(), run.errors().countBeyond());
    return rc == 0;
}

// Checks, translation and the chain; false when the outcome is final.
bool TransientRun::prepare(TransientOutcome& outcome)
{
    outcome.usageError = checkRequest(request);
    if (!outcome.usageError.empty())
        return false;
    std::string source;
    if (!readText(modelPath, source)) {
        outcome.error = "Cannot open file \"" + modelPath + "\"";
        outcome.modelUnreadable = true;
        return false;
    }
    std::string copy = source;
    if (!apply_defines(copy, request.defines, outcome.usageError))
        return false;
    outcome.usageError = appendQueryConstants(request.defines, constants);
    if (!outcome.usageError.empty())
        return false;
    outcome.usageError = checkQueryConstants(queryText, constants);
    if (!outcome.usageError.empty())
        return false;
    // A query that cannot be read is told before the model is translated.
    const QueryOutcome script = checkQueryScript(queryText);
    if (!script.ok) {
        outcome.queryFailure = queryFailureText(script);
        outcome.queryPlace = queryErrorLine(script, queryText);
        return false;
    }

    if (!scratch.make("chainwell-transient")) {
        outcome.error = scratch.failure;
        return false;
    }
    std::string scratchModel;
    outcome.error = scratch.copyModel(modelPath, source, scratchModel);
    if (!outcome.error.empty())
        return false;
    SolveRequest translate;
    translate.progress = request.progress;
    translate.cancel = request.cancel;
    translate.echoSolverErrors = false;
    translate.defines = request.defines;
    translate.absorbingRows = true;
    translate.options.doublePrecision = request.doublePrecision;
    outcome.translation = translateModel(scratchModel, translate, chain);
    outcome.states = outcome.translation.figures.states;
    outcome.rowsOfChain = outcome.translation.figures.rows;
    if (outcome.translation.cancelled()) {
        outcome.cancelled = true;
        return false;
    }
    if (!outcome.translation.ok())
        return false;

    scratchStem = path_stem(scratchModel);
    int32_t row = 0;
    outcome.usageError = chain.startRow(request.from, row);
    if (!outcome.usageError.empty())
        return false;
    startState = row - 1;
    return true;
}

// Writes p(t) as the pbt file and runs the query on it; false when the run is to stop.
bool TransientRun::answer(std::size_t at, const std::vector<double>& p, TransientOutcome& outcome)
{
    QueryOutcome answer;
    if (!queryOn(p, outcome, answer))
        return false;
    if (outcome.columns.empty()) {
        outcome.columns.push_back("t");
        outcome.columns.insert(outcome.columns.end(), answer.columns.begin(), answer.columns.end());
    }
    const std::size_t index = order[at];
    appendRowsAfterValues({request.times[index]}, *answer.rows, rowsAt[index]);
    return true;
}

bool TransientRun::queryOn(const std::vector<double>& p, TransientOutcome& outcome, QueryOutcome& answer)
{
    const std::string pbt = scratchStem + ".pbt";
    const FileStatus written =
        write_pbt_file(pbt.c_str(), chain.matrix->name, p.data(), chain.matrix->order, kExactDigits, kMaxNegative, run);
    if (written == FileStatus::Cancelled) {
        outcome.cancelled = true;
        return false;
    }
    if (written != FileStatus::Ok) {
        outcome.error = "Cannot write the scratch file \"" + pbt + "\"";
        return false;
    }
    QueryRequest query;
    query.cancel = request.cancel;
    query.precision = request.precision;
    name_without_ext(query.loadStem, modelPath);
    query.loadFiles = scratchStem;
    query.loadFolders = queryLoadFolders(request.loadFolders, modelPath);
    query.constants = constants;
    answer = runQuery(queryText, query);
    if (answer.cancelled) {
        outcome.cancelled = true;
        return false;
    }
    if (!answer.ok) {
        outcome.queryFailure = queryFailureText(answer);
        outcome.queryPlace = queryErrorLine(answer, queryText);
        return false;
    }
    return true;
}

AbsorbOutcome TransientRun::absorb()
{
    AbsorbOutcome outcome;
    if (!prepare(outcome))
        return outcome;
    Absorption result;
    const int rc = absorption(*chain.matrix, startState, result, run);
    outcome.closedClasses = result.closedClasses;
    outcome.transientRows = result.transientRows;
    outcome.meanTime = result.meanTime;
    if (!solverDone(rc, outcome))
        return outcome;
    // Each row holds one of the two: the visits outside the closed classes, the entry
    // probability within them.
    std::vector<double> values(result.visits);
    for (std::size_t r = 0; r < values.size(); ++r)
        values[r] += result.entry[r];
    QueryOutcome answer;
    if (!queryOn(values, outcome, answer))
        return outcome;
    outcome.columns = answer.columns;
    outcome.rows.splice(outcome.rows.end(), *answer.rows);
    return outcome;
}

TransientOutcome TransientRun::go()
{
    TransientOutcome outcome;
    outcome.bound = request.bound;
    if (!prepare(outcome))
        return outcome;

    order.resize(request.times.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [this](std::size_t a, std::size_t b) { return request.times[a] < request.times[b]; });
    std::vector<double> times;
    for (std::size_t index : order)
        times.push_back(request.times[index]);
    rowsAt.resize(times.size());

    TransientSettings settings;
    settings.bound = request.bound;
    settings.squaring = request.squaring;
    if (uniformization_products(*chain.matrix, times, request.squaring) > kSteadyStateProducts) {
        // A chain with more than one closed class has no steady state to stop at; its
        // series run to their ends.
        run.phase("solving");
        outcome.steadySolved = solve(chain.matrix.get(), run) == 0;
        if (run.cancelled()) {
            outcome.cancelled = true;
            return outcome;
        }
        if (outcome.steadySolved)
            settings.steady = chain.matrix->rhs;
    }
    TransientFigures figures;
    const int rc = transient_distributions(
        *chain.matrix, startState, times, settings,
        [&](std::size_t at, const std::vector<double>& p) { return answer(at, p, outcome); }, figures, run);
    outcome.rate = figures.rate;
    outcome.products = figures.products;
    outcome.denseProducts = figures.denseProducts;
    outcome.steadyFrom = figures.steadyFrom;
    if (rc == SOLVER_CANCELLED && run.cancelled())
        outcome.cancelled = true;
    else if (rc == SOLVER_OUT_OF_MEMORY)
        outcome.error = "Out of memory";
    else if (rc == TRANSIENT_OUT_OF_REACH) {
        const double products = figures.rate * figures.outOfReach;
        outcome.usageError =
            "The time " + sweepValueText(figures.outOfReach) + " is out of reach: " +
            (std::isfinite(products) ? "about " + sweepValueText(products) : "more than " + sweepValueText(DBL_MAX)) +
            " products of uniformization, and the chain does not come within the bound of a "
            "steady state in the first " +
            sweepValueText(kLargestTransientMean) + "; ask for shorter times";
    }
    if (!outcome.ok())
        return outcome;
    for (ResultRows& rows : rowsAt)
        outcome.rows.splice(outcome.rows.end(), rows);
    return outcome;
}

}  // namespace

bool parseTransientTimes(const std::string& text, std::vector<double>& times, std::string& error,
                         const std::string& field)
{
    times.clear();
    std::vector<std::string> parts;
    const char separator = text.find(':') != std::string::npos ? ':' : ',';
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    std::vector<double> numbers;
    for (const std::string& part : parts) {
        double value = 0;
        if (!parseSweepNumber(part, value)) {
            error = field + " " + text + ": not a number: \"" + part + "\"";
            return false;
        }
        numbers.push_back(value);
    }
    if (separator == ':') {
        if (numbers.size() != 3) {
            error = field + " " + text + ": expected FROM:TO:STEP or T1,T2,...";
            return false;
        }
        const SweepRange range{"t", numbers[0], numbers[1], numbers[2]};
        error = checkSweepRange(range);
        if (!error.empty())
            return false;
        numbers = sweepValues(range);
    }
    for (double t : numbers)
        if (t < 0) {
            error = field + " " + text + ": the time " + sweepValueText(t) + " is negative";
            return false;
        }
    times = numbers;
    return true;
}

bool parseStateCoordinates(const std::string& text, std::vector<int>& coordinates, std::string& error)
{
    coordinates.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Blanks around a coordinate are no part of it (" 1, 2" as a dialog takes it).
        const std::size_t first = part.find_first_not_of(" \t");
        part = first == std::string::npos ? "" : part.substr(first, part.find_last_not_of(" \t") - first + 1);
        std::size_t used = 0;
        int value = 0;
        try {
            value = std::stoi(part, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (part.empty() || used != part.size() || part.find_first_not_of("-0123456789") != std::string::npos) {
            error = "Not a state's coordinates (integers separated by commas): \"" + text + "\"";
            return false;
        }
        coordinates.push_back(value);
        if (comma == std::string::npos)
            return true;
        start = comma + 1;
    }
}

namespace {

// What `work` gives, or an outcome with the text of an exception it threw.
template <typename Outcome, typename Work>
Outcome guarded(Work work)
{
    try {
        return work();
    } catch (const std::exception& e) {
        Outcome outcome;
        outcome.error = e.what();
        return outcome;
    }
}

}  // namespace

TransientOutcome runTransient(const std::string& modelPath, const std::string& queryText,
                              const TransientRequest& request)
{
    return guarded<TransientOutcome>([&] { return TransientRun(modelPath, queryText, request).go(); });
}

AbsorbOutcome runAbsorb(const std::string& modelPath, const std::string& queryText, const AbsorbRequest& request)
{
    // The run of a transient analysis at no time: its checks, scratch translation and chain.
    TransientRequest asTransient;
    static_cast<RunSettings&>(asTransient) = request;
    asTransient.from = request.from;
    asTransient.times = {0};
    asTransient.progress = request.progress;
    return guarded<AbsorbOutcome>([&] { return TransientRun(modelPath, queryText, asTransient).absorb(); });
}

}  // namespace chainwell
