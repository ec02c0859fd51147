// The Python module chainwell: solve, query and sweep over the core API, as the
// command-line tool does, with NumPy arrays for the chain and exceptions for failures.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ChainExport.h"
#include "core/CoreApi.h"
#include "core/LongRun.h"
#include "core/Sweep.h"
#include "core/Transient.h"
#include "python/Errors.h"
#include "python/Results.h"
#include "python/WorkerCall.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace chainwell::python {

namespace {

// A #define value as the model would have it written: the text of a number.
std::string numberText(const py::handle& value, const std::string& name)
{
    // Python's bool is a subclass of int, so it must be refused before the int test. With this
    // order, True raises TypeError, while 2, 0.5 and a str pass.
    if (py::isinstance<py::bool_>(value) ||
        !(py::isinstance<py::int_>(value) || py::isinstance<py::float_>(value) || py::isinstance<py::str>(value)))
        throw py::type_error("the value of " + name + " must be a number");
    // str() gives the text the model receives: 3 becomes "3", 0.25 becomes "0.25", and a str is
    // passed unchanged.
    return py::str(value);
}

// Turns the defines argument into name/text pairs in the dict's iteration order. None gives an
// empty list, and any object that is not a dict fails in the cast.
DefineValues defineValues(const py::object& defines)
{
    DefineValues values;
    if (defines.is_none())
        return values;
    for (const auto& item : defines.cast<py::dict>()) {
        // Keys go through str(), so a non-string key such as 5 is taken as the name "5".
        const std::string name = py::str(item.first);
        values.emplace_back(name, numberText(item.second, name));
    }
    return values;
}

// The start state: a sequence of coordinates, or one number for a model of one dimension.
std::vector<int> startState(const py::object& start)
{
    // A bare int becomes a one-coordinate state, so 4 gives {4}. Anything else must convert to a
    // sequence of ints, so (1, 2) gives {1, 2}.
    if (py::isinstance<py::int_>(start))
        return {start.cast<int>()};
    return start.cast<std::vector<int>>();
}

ProgressCallback relayTo(WorkerCall& call)
{
    // With no listener the core gets an empty callback. Otherwise each event is queued on `call`.
    // The lambda holds a reference, so the callback is valid only while that WorkerCall lives;
    // each caller keeps it alive in its own frame until run() returns.
    if (!call.reporting())
        return nullptr;
    return [&call](const ProgressEvent& event) { call.report(event.phase, event.fraction, event.message); };
}

// The pbt file's digits: 0 for "%g", or 1 to 17.
int pbtPrecision(int precision)
{
    // The check happens before any thread starts, so a bad precision costs no translation.
    if (precision < 0 || precision > 17)
        throw py::value_error("precision: 0 (six digits) or 1 to 17");
    return precision;
}

// solve(start=...): the long run from the start state of a chain with absorbing states or
// several closed classes.
SolveResult solveFromCall(const std::string& modelPath, const std::vector<int>& from, SolveRequest& request,
                          WorkerCall& call)
{
    // The worker thread fills these through the lambda's references. They are read only after
    // run() has joined that thread.
    LongRunOutcome outcome;
    ChainStates chain;
    std::string readError;
    call.run([&] {
        outcome = solveFrom(modelPath, from, request);
        // The chain is read inside the same work, and only after a successful solve, so this step
        // also runs without the GIL and can be cancelled the same way.
        if (outcome.ok())
            readError = readChainStates(modelStem(modelPath), true, chain);
    });
    // The checks run in a fixed order, so the first kind of failure wins. A rejected request is a
    // ValueError, then comes the translation's failure, then the long run's own error, and last a
    // failure to read the chain.
    if (!outcome.usageError.empty())
        throw py::value_error(outcome.usageError);
    if (!outcome.translation.ok())
        raiseSolveFailure(modelPath, outcome.translation);
    if (!outcome.error.empty())
        raiseError("Error", outcome.error);
    if (!readError.empty())
        raiseError("Error", readError);
    // The figures and warnings come from the translation part of the long-run outcome.
    return SolveResult(modelPath, outcome.translation, chain);
}

SolveResult solveCall(const std::string& modelPath, const py::object& defines, bool useDouble,
                      const py::object& progress, int precision, const py::object& start)
{
    // All conversion and validation happens before the WorkerCall is built, so a bad precision,
    // define or keyword raises without starting a thread.
    SolveRequest request;
    request.options.precision = pbtPrecision(precision);
    request.options.doublePrecision = useDouble;
    request.defines = defineValues(defines);
    request.echoSolverErrors = false;
    WorkerCall call(progress);
    // request.cancel points into `call`. Both live in this frame, and solveFromCall gets both by
    // reference, so the flag outlives every use of the request.
    request.cancel = call.cancelFlag();
    request.progress = relayTo(call);
    // A start state switches to the long-run path, which reuses the same request and call.
    if (!start.is_none())
        return solveFromCall(modelPath, startState(start), request, call);
    SolveOutcome outcome;
    ChainStates chain;
    std::string readError;
    call.run([&] {
        outcome = solveModel(modelPath, request);
        if (outcome.ok())
            readError = readChainStates(modelStem(modelPath), true, chain);
    });
    // A failed outcome raises before the read error is looked at, because the chain is read only
    // after success.
    if (!outcome.ok())
        raiseSolveFailure(modelPath, outcome);
    if (!readError.empty())
        raiseError("Error", readError);
    return SolveResult(modelPath, outcome, chain);
}

QueryResult queryCall(const std::string& text, const py::object& directory, const py::object& defines)
{
    QueryRequest request;
    if (!directory.is_none())
        request.loadFolders.push_back(py::str(directory));
    // The defines become query constants and are checked against the text before the query runs.
    // checkQueryConstants runs only when the append succeeded, so just the first problem is
    // raised.
    std::string problem = appendQueryConstants(defineValues(defines), request.constants);
    if (problem.empty())
        problem = checkQueryConstants(text, request.constants);
    if (!problem.empty())
        throw py::value_error(problem);
    // Even without a progress callback, the query runs off the GIL, and Ctrl-C still reaches it
    // through the cancel flag.
    WorkerCall call{py::none()};
    request.cancel = call.cancelFlag();
    QueryOutcome outcome;
    call.run([&] { outcome = runQuery(text, request); });
    if (!outcome.ok)
        raiseQueryFailure(outcome, text);
    // outcome.rows is dereferenced only after outcome.ok has been checked.
    return QueryResult(outcome.columns, *outcome.rows);
}

std::vector<SweepRange> sweepRanges(const py::dict& vary)
{
    std::vector<SweepRange> ranges;
    // Ranges keep the dict's insertion order, which the docstring gives as the slowest-first order
    // of the grid.
    for (const auto& item : vary) {
        SweepRange range;
        range.name = py::str(item.first);
        // The value is converted to a tuple and must have exactly three entries, each cast to
        // double. For example, {"a": (1, 3, 1)} gives the name "a", from 1.0, to 3.0 and step 1.0.
        const py::tuple bounds = py::tuple(py::reinterpret_borrow<py::object>(item.second));
        if (bounds.size() != 3)
            throw py::value_error("vary[\"" + range.name + "\"]: expected (from, to, step)");
        range.from = bounds[0].cast<double>();
        range.to = bounds[1].cast<double>();
        range.step = bounds[2].cast<double>();
        ranges.push_back(range);
    }
    return ranges;
}

// What a sweep, a transient or an absorption run that ran nothing reports: a bad request
// (ValueError), a model that cannot be read (ModelError, code 2), anything else (Error).
void raiseRunFailure(const std::string& usageError, const std::string& error, bool modelUnreadable)
{
    // If none of the three cases applies, the function returns normally and the caller goes on to
    // its own checks.
    if (!usageError.empty())
        throw py::value_error(usageError);
    if (modelUnreadable)
        raiseError("ModelError", error,
                   py::dict("code"_a = 2, "texts"_a = py::make_tuple(error), "errors"_a = py::list(),
                            "warnings"_a = py::list()));
    if (!error.empty())
        raiseError("Error", error);
}

// A transient or absorption run's failure as the calls raise it.
void raiseTransientFailure(const std::string& modelPath, const TransientOutcome& outcome)
{
    // The order is the run's own failure, then the translation, then the query. If there is no
    // failure the function returns and the caller builds the result.
    raiseRunFailure(outcome.usageError, outcome.error, outcome.modelUnreadable);
    if (!outcome.translation.ok())
        raiseSolveFailure(modelPath, outcome.translation);
    if (!outcome.queryFailure.empty())
        raiseError("QueryError", outcome.queryFailure,
                   py::dict("kind"_a = py::none(), "message"_a = outcome.queryFailure, "first"_a = -1, "last"_a = -1,
                            "line"_a = py::none(), "column"_a = py::none(), "searched"_a = py::list()));
}

// The fields that a transient and an absorption request share: the start, the defines,
// the precision of the model's numbers, and the call's cancel flag and progress.
template <typename Request>
void fromStartRequest(Request& request, const py::object& start, const py::object& defines, bool useDouble,
                      WorkerCall& call)
{
    // startState and defineValues may raise here, before any work begins. Any Request type passed
    // in must have fields of these names.
    request.doublePrecision = useDouble;
    request.from = startState(start);
    request.defines = defineValues(defines);
    request.cancel = call.cancelFlag();
    request.progress = relayTo(call);
}

QueryResult transientCall(const std::string& modelPath, const std::string& queryText, const py::object& start,
                          const std::vector<double>& times, const py::object& defines, double bound,
                          const py::object& progress, bool useDouble)
{
    TransientRequest request;
    WorkerCall call(progress);
    fromStartRequest(request, start, defines, useDouble, call);
    request.times = times;
    request.bound = bound;
    TransientOutcome outcome;
    // Only the core call runs on the worker. Building the result and its figures happens
    // afterwards, with the GIL held.
    call.run([&] { outcome = runTransient(modelPath, queryText, request); });
    raiseTransientFailure(modelPath, outcome);
    QueryResult result(outcome.columns, outcome.rows);
    // A negative steadyFrom means no time was taken as steady and becomes None. For example, -1
    // gives None, while 2.5 gives 2.5.
    result.figures = py::dict("bound"_a = outcome.bound, "rate"_a = outcome.rate, "products"_a = outcome.products,
                              "dense_products"_a = outcome.denseProducts,
                              "steady_from"_a = outcome.steadyFrom < 0 ? py::object(py::none())
                                                                       : py::object(py::float_(outcome.steadyFrom)));
    return result;
}

QueryResult absorbCall(const std::string& modelPath, const std::string& queryText, const py::object& start,
                       const py::object& defines, const py::object& progress, bool useDouble)
{
    AbsorbRequest request;
    WorkerCall call(progress);
    fromStartRequest(request, start, defines, useDouble, call);
    AbsorbOutcome outcome;
    call.run([&] { outcome = runAbsorb(modelPath, queryText, request); });
    // raiseTransientFailure takes a TransientOutcome, so this line needs AbsorbOutcome to be, or
    // convert to, one.
    raiseTransientFailure(modelPath, outcome);
    QueryResult result(outcome.columns, outcome.rows);
    // The absorption figures are mean_time, closed_classes and transient_rows, all stored
    // unchanged.
    result.figures = py::dict("mean_time"_a = outcome.meanTime, "closed_classes"_a = outcome.closedClasses,
                              "transient_rows"_a = outcome.transientRows);
    return result;
}

QueryResult sweepCall(const std::string& modelPath, const std::string& queryText, const py::dict& vary,
                      const py::object& defines, const py::object& progress, int precision, bool useDouble)
{
    SweepRequest request;
    request.doublePrecision = useDouble;
    // The precision and the ranges are checked before the WorkerCall exists, so a bad request
    // raises without starting a thread.
    request.precision = pbtPrecision(precision);
    const std::vector<SweepRange> ranges = sweepRanges(vary);
    request.defines = defineValues(defines);
    WorkerCall call(progress);
    request.cancel = call.cancelFlag();
    if (call.reporting())
        request.progress = [&call](const SweepProgress& p) {
            call.report("sweep", p.total ? double(p.done) / double(p.total) : 1.0, p.point);
        };
    SweepOutcome outcome;
    call.run([&] { outcome = runSweep(modelPath, queryText, ranges, request); });
    raiseRunFailure(outcome.usageError, outcome.error, outcome.modelUnreadable);
    if (!outcome.queryFailure.empty())
        raiseError("QueryError", outcome.queryFailure,
                   py::dict("kind"_a = py::none(), "message"_a = outcome.queryFailure, "first"_a = -1, "last"_a = -1,
                            "line"_a = py::none(), "column"_a = py::none(), "searched"_a = py::list()));
    // Only the first failed point is raised. A failed solve goes through raiseSolveFailure with
    // the point's values. Otherwise the point is raised as a QueryError whose message starts with
    // "At <point>: " and which has a `point` attribute.
    if (!outcome.failures.empty()) {
        const SweepFailure& first = outcome.failures.front();
        if (!first.solve.ok())
            raiseSolveFailure(modelPath, first.solve, first.values);
        raiseError("QueryError", "At " + first.values + ": " + first.queryFailure,
                   py::dict("kind"_a = py::none(), "message"_a = first.queryFailure, "first"_a = -1, "last"_a = -1,
                            "line"_a = py::none(), "column"_a = py::none(), "searched"_a = py::list(),
                            "point"_a = first.values));
    }
    // Reaching here means no point failed, so the rows hold one block per point.
    return QueryResult(outcome.columns, outcome.rows);
}

// Each docstring begins with its own signature line, because the module turns off pybind11's
// generated signatures.
const char* const kSolveDoc =
    R"(solve(model_path, defines=None, double=False, progress=None, precision=17, start=None) -> SolveResult

Translate the model file and solve its chain, as `chainwell-cli solve` does: the
generated files (map, mtx, val, err and pbt) are written beside the model.

defines: {name: number} gives #define constants of the model other values for this
solve (the file is not changed); a name the model does not #define, or a value that
is no number, is a ValueError. double: True reads the model's numbers as doubles and
keeps its rates exact to the solver (the model format reads them as 32-bit floats:
0.9 is 0.89999997615814209); the generated files keep their formats. progress: called as progress(phase, fraction, message) on the calling
thread while the solve runs (fraction None when the phase cannot tell it).
precision: significant digits of the probabilities in the pbt file, and so in the
result: 17 (the default) keeps the solver's doubles exactly, 0 writes the six of the
command-line tool's default.

The result holds the chain's rows in row order: probabilities (float64), coordinates
(int32, rows x dimensions), values (int32 valuations), and the figures states, rows,
transitions, method, backward_error and warnings.

Raises ModelError when the model cannot be translated (syntax errors in .errors),
SolveError when the chain cannot be solved (.code), KeyboardInterrupt on Ctrl-C (the
solve stops and leaves no pbt file). The GIL is released while the solve runs.

start: the coordinates of a state (one number for one dimension) to solve a chain with
absorbing states or several closed classes from, as `chainwell-cli solve --from` does:
each closed class holds the probability of being entered from the start, spread by its
own stationary distribution, the other states 0; absorbing states get rows after the
others. A start state the model does not have is a ValueError.)";

const char* const kQueryDoc = R"(query(text, directory=None, defines=None) -> QueryResult

Run a query script (its text) in the current directory, as `chainwell-cli query`
does. A load of a relative model name looks in `directory` first, then in the working
directory. defines: {name: number}, constants the query reads as if it defined them
(as `chainwell-cli query -D`). The result has columns and rows, to_numpy() and
to_pandas().

Raises ValueError when a defines value is no number or the query defines that name
itself, QueryError (.kind, .message, .first and .last: the bytes of the place in the
text, .line and .column: the same place from 1) when the query fails,
KeyboardInterrupt on Ctrl-C.)";

const char* const kSweepDoc =
    R"(sweep(model_path, query, vary, defines=None, progress=None, precision=17, double=False) -> QueryResult

Solve the model at every point of a grid of #define values and run the query text at
each, as `chainwell-cli sweep` does; the files beside the model are not touched.

vary: {name: (from, to, step)}, every value from `from` to `to` (both included); with
more than one name every combination, the first name varying slowest. defines: other
#define values, the same at every point. The query reads each varied name as a constant,
and its loads of the model's name read the point's files. The result's columns are
the varied names, then the query's; one block of rows per point.

progress: called as progress("sweep", fraction, point) as the points start.
precision: digits of the probabilities in the points' pbt files, which the query reads
(17, the default: exactly the solver's; 0: six). double: as for solve, at every point.
Raises ValueError for a bad range or name, and for the first point that failed its
ModelError, SolveError or QueryError (with .point naming it); KeyboardInterrupt on
Ctrl-C.)";

const char* const kTransientDoc =
    R"(transient(model_path, query, start, times, defines=None, bound=1e-10, progress=None, double=False) -> QueryResult

The distribution of the model's chain started in one state at each of the times, and the
query text run on each, as `chainwell-cli transient` does; the files beside the model are
not touched (the model is translated in a scratch directory, where each distribution is
the pbt file at 17 digits and the query's loads of the model's name read it).

start: the state's coordinates (a sequence, or one number for one dimension). times: the
times, none negative, in any order (the table keeps it). bound: the total error allowed
over all states of each distribution. The result's columns are "t", then the query's;
its figures hold the bound, the uniformization rate, the products and dense products
taken and the first time given as the steady state (None if none). p[...] of a state is
its probability at time t (of an absorbing state: of absorption there by t).
double: as for solve.

Raises ValueError for a bad start state or times, ModelError, SolveError or QueryError as
the other calls do, KeyboardInterrupt on Ctrl-C.)";

const char* const kAbsorbDoc =
    R"(absorb(model_path, query, start, defines=None, progress=None, double=False) -> QueryResult

The query text run once on the expected time the chain started in `start` spends in
each state before a closed class (an absorbing state among them) is entered, as
`chainwell-cli absorb` does: p[...] of such a state is that time, p[...] of a state of a
closed class the probability that its class is entered. The files beside the model are
not touched. The result's figures hold mean_time (the expected time before a closed
class is entered), closed_classes and transient_rows. double: as for solve.

Raises as transient does.)";

}  // namespace

}  // namespace chainwell::python

PYBIND11_MODULE(chainwell, module)
{
    using namespace chainwell::python;
    // The docstrings start with the calls' signatures as the guide writes them.
    py::options options;
    // Without this, pybind11 would add its own signature before each docstring's hand-written one.
    // py::options restores the previous setting when it goes out of scope.
    options.disable_function_signatures();
    module.doc() = "Solve and query continuous-time Markov chain models (Chainwell) from Python.";
    module.attr("__version__") = CHAINWELL_VERSION;
    // The exception classes and result types are registered before the functions that raise and
    // return them.
    defineErrors(module);
    defineResults(module);
    // The Python keyword "double" is passed as useDouble. The defaults here should agree with the
    // signature lines written in the docstrings.
    module.def("solve", &solveCall, kSolveDoc, "model_path"_a, "defines"_a = py::none(), "double"_a = false,
               "progress"_a = py::none(), "precision"_a = 17, "start"_a = py::none());
    module.def("query", &queryCall, kQueryDoc, "text"_a, "directory"_a = py::none(), "defines"_a = py::none());
    // The default bound comes from the core's constant, so it should agree with the 1e-10 that
    // kTransientDoc states.
    module.def("transient", &transientCall, kTransientDoc, "model_path"_a, "query"_a, "start"_a, "times"_a,
               "defines"_a = py::none(), "bound"_a = chainwell::kDefaultTransientBound, "progress"_a = py::none(),
               "double"_a = false);
    module.def("absorb", &absorbCall, kAbsorbDoc, "model_path"_a, "query"_a, "start"_a, "defines"_a = py::none(),
               "progress"_a = py::none(), "double"_a = false);
    module.def("sweep", &sweepCall, kSweepDoc, "model_path"_a, "query"_a, "vary"_a, "defines"_a = py::none(),
               "progress"_a = py::none(), "precision"_a = 17, "double"_a = false);
}
