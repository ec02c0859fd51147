// Sweep: the grid of points, the workers that solve and query them in scratch
// directories, and the table gathered from their rows.
#include "core/Sweep.h"

#include "core/DiagnosticText.h"
#include "core/ScratchTree.h"
#include "core/TextFile.h"
#include "platform/RunningProcesses.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "translator/translator.h"

namespace chainwell {

namespace {

// A last value this close to TO, in steps, is TO.
constexpr double kStepTolerance = 1e-6;
// A value computed as FROM + i * STEP that is this close to 0, next to the size of FROM and
// of i * STEP, is the rounding noise of a 0 (-0.3 + 3 * 0.1 is 5.6e-17).
constexpr double kZeroNoise = 1e-12;

// The number of values of a range whose step leads from FROM to TO; more than
// kMaxSweepPoints when there are that many (or the count does not fit).
std::size_t valueCount(const SweepRange& range)
{
    const double steps = (range.to - range.from) / range.step;
    if (!(steps <= double(kMaxSweepPoints)))
        return kMaxSweepPoints + 1;
    return std::size_t(std::floor(steps + kStepTolerance)) + 1;
}

// Points to solve at once: one per core that the other running processes leave idle (a
// point solved on a busy core waits for it, and the solver's own threads compete too).
unsigned idleCores()
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const int others = std::max(0, running_processes() - 1);
    return others >= int(cores) ? 1u : cores - unsigned(others);
}

// What one point left: its rows, or how it failed.
struct PointResult {
    bool finished = false;
    bool failed = false;
    std::vector<std::string> columns;
    ResultRows rows;
    SweepFailure failure;
};

class SweepRun {
public:
    SweepRun(const std::string& modelPath, const std::string& queryText, const std::vector<SweepRange>& ranges,
             const SweepRequest& request)
        : modelPath(modelPath), queryText(queryText), ranges(ranges), request(request)
    {
    }

    SweepOutcome run();

private:
    std::string check();
    // The values of point p, the last range varying fastest.
    std::vector<double> pointValues(std::size_t p) const;
    std::string pointText(const std::vector<double>& values) const;
    void work(unsigned worker);
    void solvePoint(std::size_t p, const std::string& scratchModel);
    void report(std::size_t done, const std::string& point);
    bool cancelled() const { return request.cancel && request.cancel->load(); }

    const std::string& modelPath;
    const std::string& queryText;
    const std::vector<SweepRange>& ranges;
    const SweepRequest& request;

    std::string source;
    std::vector<std::vector<double>> values;  // of each range
    // What the query reads: the fixed values, then the varied ones (whose values are set
    // at each point, at the places rangeConstants gives).
    std::vector<QueryConstant> constants;
    std::vector<std::size_t> rangeConstants;
    std::vector<std::string> loadFolders;
    std::size_t total = 0;
    ScratchTree scratch;
    std::vector<PointResult> results;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::atomic<bool> stopped{false};
    std::mutex progressMutex;
    // The first failure of the query that every point would meet (QueryOutcome::scriptFault).
    std::mutex scriptFaultMutex;
    QueryOutcome scriptFault;
};

std::string SweepRun::check()
{
    if (ranges.empty())
        return "No range to vary";
    total = 1;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const SweepRange& range = ranges[i];
        const std::string problem = checkSweepRange(range);
        if (!problem.empty())
            return problem;
        for (std::size_t j = 0; j < i; ++j)
            if (ranges[j].name == range.name)
                return range.name + " is varied twice";
        for (const auto& fixed : request.defines)
            if (fixed.first == range.name)
                return range.name + " is both given a value and varied";
        values.push_back(sweepValues(range));
        total *= values.back().size();
        if (total > kMaxSweepPoints)
            return "Too many points: more than " + std::to_string(kMaxSweepPoints);
    }
    // Every name and fixed value as the translation will take them.
    DefineValues all = request.defines;
    for (std::size_t i = 0; i < ranges.size(); ++i)
        all.emplace_back(ranges[i].name, sweepValueText(values[i].front()));
    std::string copy = source;
    std::string problem;
    if (!apply_defines(copy, all, problem))
        return problem;
    problem = appendQueryConstants(request.defines, constants);
    if (!problem.empty())
        return problem;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        QueryConstant constant;
        constant.name = ranges[i].name;
        constant.integer = std::all_of(values[i].begin(), values[i].end(), [](double value) {
            return value == std::trunc(value) && std::fabs(value) <= double(INT_MAX);
        });
        rangeConstants.push_back(constants.size());
        constants.push_back(constant);
    }
    return checkQueryConstants(queryText, constants);
}

std::vector<double> SweepRun::pointValues(std::size_t p) const
{
    std::vector<double> point(ranges.size());
    for (std::size_t i = ranges.size(); i-- > 0;) {
        point[i] = values[i][p % values[i].size()];
        p /= values[i].size();
    }
    return point;
}

std::string SweepRun::pointText(const std::vector<double>& point) const
{
    std::string text;
    for (std::size_t i = 0; i < point.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += ranges[i].name + "=" + sweepValueText(point[i]);
    }
    return text;
}

void SweepRun::report(std::size_t finished, const std::string& point)
{
    if (!request.progress)
        return;
    std::lock_guard<std::mutex> lock(progressMutex);
    request.progress(SweepProgress{finished, total, point});
}

void SweepRun::solvePoint(std::size_t p, const std::string& scratchModel)
{
    PointResult& result = results[p];
    const std::vector<double> point = pointValues(p);
    result.failure.point = p;
    result.failure.values = pointText(point);
    report(done.load(), result.failure.values);

    SolveRequest solve;
    solve.cancel = request.cancel;
    solve.echoSolverErrors = false;
    solve.options.precision = request.precision;
    solve.options.doublePrecision = request.doublePrecision;
    solve.defines = request.defines;
    for (std::size_t i = 0; i < point.size(); ++i)
        solve.defines.emplace_back(ranges[i].name, sweepValueText(point[i]));
    SolveOutcome solved = solveModel(scratchModel, solve);
    if (solved.cancelled()) {
        stopped = true;
        return;
    }
    if (!solved.ok()) {
        result.failed = true;
        result.failure.solve = std::move(solved);
        result.finished = true;
        return;
    }

    QueryRequest query;
    query.cancel = request.cancel;
    name_without_ext(query.loadStem, modelPath);
    name_without_ext(query.loadFiles, scratchModel);
    query.loadFolders = loadFolders;
    query.constants = constants;
    for (std::size_t i = 0; i < point.size(); ++i)
        query.constants[rangeConstants[i]].value = point[i];
    QueryOutcome answer = runQuery(queryText, query);
    if (answer.cancelled) {
        stopped = true;
        return;
    }
    if (!answer.ok && answer.scriptFault) {
        std::lock_guard<std::mutex> lock(scriptFaultMutex);
        if (scriptFault.ok)
            scriptFault = std::move(answer);
        stopped = true;
        return;
    }
    if (!answer.ok) {
        result.failed = true;
        result.failure.queryFailure = queryFailureText(answer);
        result.failure.queryPlace = queryErrorLine(answer, queryText);
        result.finished = true;
        return;
    }
    result.columns = std::move(answer.columns);
    appendRowsAfterValues(point, *answer.rows, result.rows);
    result.finished = true;
}

void SweepRun::work(unsigned worker)
{
    const std::filesystem::path dir = std::filesystem::path(scratch.path) / ("w" + std::to_string(worker));
    const std::string scratchModel = (dir / std::filesystem::path(modelPath).filename()).string();
    std::error_code error;
    std::filesystem::create_directory(dir, error);
    const bool ready = !error && writeText(scratchModel, source);
    for (std::size_t p; !stopped && !cancelled() && (p = next++) < total;) {
        if (!ready) {
            PointResult& result = results[p];
            result.failure.point = p;
            result.failure.values = pointText(pointValues(p));
            result.failure.queryFailure = "Cannot write the scratch copy \"" + scratchModel + "\"";
            result.failed = result.finished = true;
        } else {
            try {
                solvePoint(p, scratchModel);
            } catch (const std::exception& e) {
                // Out of memory while gathering the rows: this point fails, the others go on.
                results[p].failed = results[p].finished = true;
                results[p].failure.queryFailure = e.what();
            }
        }
        ++done;
    }
}

SweepOutcome SweepRun::run()
{
    SweepOutcome outcome;
    if (!readText(modelPath, source)) {
        outcome.error = "Cannot open file \"" + modelPath + "\"";
        outcome.modelUnreadable = true;
        return outcome;
    }
    outcome.usageError = check();
    if (!outcome.usageError.empty())
        return outcome;
    outcome.points = total;
    scriptFault = checkQueryScript(queryText);
    if (!scriptFault.ok) {
        outcome.queryFailure = queryFailureText(scriptFault);
        outcome.queryPlace = queryErrorLine(scriptFault, queryText);
        return outcome;
    }
    loadFolders = queryLoadFolders(request.loadFolders, modelPath);
    if (!scratch.make("chainwell-sweep")) {
        outcome.error = scratch.failure;
        return outcome;
    }
    results.resize(total);

    unsigned threads = request.threads ? request.threads : idleCores();
    threads = unsigned(std::min<std::size_t>(threads, total));
    std::vector<std::thread> workers;
    for (unsigned w = 1; w < threads; ++w)
        workers.emplace_back(&SweepRun::work, this, w);
    work(0);
    for (std::thread& worker : workers)
        worker.join();
    report(done.load(), "");

    if (!scriptFault.ok) {
        outcome.queryFailure = queryFailureText(scriptFault);
        outcome.queryPlace = queryErrorLine(scriptFault, queryText);
        return outcome;
    }
    outcome.cancelled = stopped || cancelled();
    for (const SweepRange& range : ranges)
        outcome.columns.push_back(range.name);
    bool haveColumns = false;
    for (PointResult& result : results) {
        if (!result.finished)
            continue;
        if (result.failed) {
            outcome.failures.push_back(std::move(result.failure));
            continue;
        }
        if (!haveColumns) {
            outcome.columns.insert(outcome.columns.end(), result.columns.begin(), result.columns.end());
            haveColumns = true;
        }
        outcome.rows.splice(outcome.rows.end(), result.rows);
    }
    return outcome;
}

}  // namespace

bool parseSweepNumber(const std::string& text, double& value)
{
    // Decimal notation only: strtod would also take blanks, "inf", "nan" and hexadecimal.
    if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string::npos)
        return false;
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

std::string checkSweepRange(const SweepRange& range)
{
    const std::string where = "Range of " + range.name + ": ";
    // The values are taken as their fifteen-digit texts read back: beside the largest
    // double such a text is beyond it (rounding is monotone, so the ends tell).
    const auto finite = [](double value) { return std::isfinite(std::strtod(sweepValueText(value).c_str(), nullptr)); };
    if (!std::isfinite(range.step) || !finite(range.from) || !finite(range.to))
        return where + "not a finite number";
    if (range.step == 0)
        return where + "STEP is 0";
    if ((range.to - range.from) / range.step < 0)
        return where + "STEP " + sweepValueText(range.step) + " leads away from TO";
    if (valueCount(range) > kMaxSweepPoints)
        return where + "more than " + std::to_string(kMaxSweepPoints) + " values";
    return "";
}

std::vector<double> sweepValues(const SweepRange& range)
{
    const std::size_t count = valueCount(range);
    std::vector<double> result;
    result.reserve(count);
    const double tolerance = std::fabs(range.step) * kStepTolerance;
    for (std::size_t i = 0; i < count; ++i) {
        double value = range.from + double(i) * range.step;
        // Every value lies between FROM and TO: one that rounds beyond the largest double
        // is TO's neighbour, and so is TO.
        if (!std::isfinite(value) || (i + 1 == count && std::fabs(value - range.to) <= tolerance))
            value = range.to;
        if (std::fabs(value) <= std::fabs(range.from) * kZeroNoise + std::fabs(double(i) * range.step) * kZeroNoise)
            value = 0;
        result.push_back(std::strtod(sweepValueText(value).c_str(), nullptr));
    }
    return result;
}

std::string sweepValueText(double value)
{
    if (value == 0)
        value = 0;  // no "-0"
    // Fifteen significant digits without trailing zeros: the noise of a floating step
    // (0.30000000000000004) goes, and every value of a range keeps its own text.
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

SweepOutcome runSweep(const std::string& modelPath, const std::string& queryText, const std::vector<SweepRange>& ranges,
                      const SweepRequest& request)
{
    try {
        SweepRun run(modelPath, queryText, ranges, request);
        return run.run();
    } catch (const std::exception& e) {
        SweepOutcome outcome;
        outcome.error = e.what();
        return outcome;
    }
}

}  // namespace chainwell
