/*
 * Defines chainwell's Python exception classes by running a Python source in the module's
 * namespace, then builds and raises them from failed solves and queries. defineErrors must run
 * first on the module imported as "chainwell", because every later lookup (moduleAttr) fetches the
 * classes and record types from that module by name. raiseSolveFailure raises a ValueError for
 * kBadDefine, ModelError for translator codes 1 to 4, and SolveError otherwise; raiseQueryFailure
 * raises QueryError. Each raise sets the Python error and throws error_already_set, so pybind11
 * passes the exception to the Python caller.
 */
#include "python/Errors.h"

#include <pybind11/eval.h>

#include "core/DiagnosticText.h"
#include "core/FailureText.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace chainwell::python {

namespace {

// The classes themselves, in Python: each keeps what it is raised with as attributes.
const char* const kErrorClasses = R"(
import collections as _collections

class Error(Exception):
    """The base of the exceptions of chainwell's calls. Every attribute named when it is
    raised is kept; `point` names the sweep's point ("lambda=0.3") or is None."""

    def __init__(self, text, /, **attributes):
        super().__init__(text)
        self.point = None
        self.__dict__.update(attributes)

class ModelError(Error):
    """The model could not be translated. code: the translator's code (1 syntax errors,
    2 a file that cannot be opened, 3 one that cannot be closed, 4 out of memory);
    texts: the error texts; errors: one SyntaxDiagnostic per place with a syntax error;
    warnings: the ModelWarning list."""

class SolveError(Error):
    """The chain could not be solved. code: the solver's code (11 and up; 12 a transition
    into a state without transitions, 18 more than one closed class); texts: the error
    texts; closed_class_states: one state of each closed class (code 18, at most ten);
    absorbing_state: the state without transitions (code 12) or None."""

class QueryError(Error):
    """The query failed. kind: the exception's class ("ParserException") or None;
    message: its text; first, last: the place of the token it names in the query text
    (bytes from 0; -1 when none); line, column: the same place counted from 1 (the column
    in characters; None when none); searched: the map files a load looked for."""

SyntaxDiagnostic = _collections.namedtuple(
    "SyntaxDiagnostic", "line column code message english count")
SyntaxDiagnostic.__doc__ = """A syntax error of a model at one place: line and column (from 1),
the translator's code, its message as the err file gives it, the English rendering, and
how often it was met (a loop meets its body's errors once per pass)."""

ModelWarning = _collections.namedtuple("ModelWarning", "line column message")
ModelWarning.__doc__ = """An unparenthesised chain of the model whose value depends on its
grouping (the language groups from the right): its place and the advice."""
)";

// Imports "chainwell" on every call, so the names looked up here must already have been put into
// that module by defineErrors.
py::object moduleAttr(const char* name)
{
    return py::module_::import("chainwell").attr(name);
}

// Copies the coordinates into a Python tuple of ints, e.g. {2, 0, 1} becomes (2, 0, 1).
py::tuple stateTuple(const std::vector<int>& coordinates)
{
    py::tuple state(coordinates.size());
    for (std::size_t i = 0; i < coordinates.size(); ++i)
        state[i] = coordinates[i];
    return state;
}

// The failure's text as every front end gives it, without the line break that ends it.
std::string failureText(const std::string& modelPath, const SolveOutcome& outcome)
{
    // Strips every trailing newline, not just one.
    std::string text = solveFailureText(modelPath, outcome);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

}  // namespace

void defineErrors(py::module_& module)
{
    // Executing into the module's __dict__ turns every name the source binds into a module
    // attribute, including _collections.
    py::exec(kErrorClasses, module.attr("__dict__"));
}

// Adds one ModelWarning per grouping warning, in outcome order, with row and col as line and
// column.
py::list warningList(const SolveOutcome& outcome)
{
    const py::object record = moduleAttr("ModelWarning");
    py::list warnings;
    for (const GroupingWarning& w : outcome.warnings)
        warnings.append(record(w.row, w.col, w.message()));
    return warnings;
}

// The message goes in positionally and the attributes as keywords; Error.__init__ stores each
// keyword as an attribute. PyErr_SetObject sets the instance as the pending error, and
// error_already_set hands it back through pybind11, so this call never returns.
void raiseError(const char* name, const std::string& message, const py::dict& attributes)
{
    const py::object type = moduleAttr(name);
    const py::object error = type(message, **attributes);
    PyErr_SetObject(type.ptr(), error.ptr());
    throw py::error_already_set();
}

void raiseSolveFailure(const std::string& modelPath, const SolveOutcome& outcome, const std::string& point)
{
    // With a point the text reads "At lambda=0.3: ...", so the sweep point comes first.
    std::string message = failureText(modelPath, outcome);
    if (!point.empty())
        message = "At " + point + ": " + message;
    // kBadDefine becomes a plain ValueError carrying only the message, with none of the attributes
    // below.
    if (outcome.code == kBadDefine)
        throw py::value_error(message);
    py::list texts;
    for (const std::string& text : outcome.errors)
        texts.append(text);
    const py::object pointName = point.empty() ? py::object(py::none()) : py::object(py::str(point));
    // Translator codes 1 to 4 raise ModelError. Because raiseError throws, the SolveError below is
    // reached only for other codes.
    if (outcome.code >= 1 && outcome.code <= 4) {
        const py::object record = moduleAttr("SyntaxDiagnostic");
        py::list errors;
        // Each place appears once, with its count of repeats kept as the record's last field.
        for (const RepeatedSyntaxError& e : outcome.errorPlaces)
            errors.append(record(e.at.row, e.at.col, e.at.code, syntaxMessage(e.at.code),
                                 syntaxMessageEnglish(e.at.code), e.count));
        raiseError("ModelError", message,
                   py::dict("code"_a = outcome.code, "texts"_a = texts, "errors"_a = errors,
                            "warnings"_a = warningList(outcome), "point"_a = pointName));
    }
    py::list closed;
    for (const std::vector<int>& state : outcome.closedClassStates)
        closed.append(stateTuple(state));
    // An empty absorbing state means none, giving None, as the class docs promise for codes other
    // than 12.
    const py::object absorbing =
        outcome.absorbingState.empty() ? py::object(py::none()) : py::object(stateTuple(outcome.absorbingState));
    raiseError("SolveError", message,
               py::dict("code"_a = outcome.code, "texts"_a = texts, "closed_class_states"_a = closed,
                        "absorbing_state"_a = absorbing, "point"_a = pointName));
}

void raiseQueryFailure(const QueryOutcome& outcome, const std::string& text)
{
    // The load search text, when there is one, follows the failure on its own line.
    std::string message = outcome.failure();
    const std::string search = outcome.loadSearchText();
    if (!search.empty())
        message += "\n" + search;
    py::list searched;
    for (const std::string& path : outcome.loadSearch)
        searched.append(path);
    // A std::exception is named by its type as the reports give it.
    const std::string kind =
        outcome.kind == QueryErrorKind::System ? outcome.errorClass : queryErrorKindName(outcome.kind);
    // A line of 0 means the error names no place, so line and column are both None while first and
    // last keep their raw values.
    const QueryErrorPosition position = queryErrorPosition(outcome, text);
    raiseError("QueryError", message,
               py::dict("kind"_a = kind.empty() ? py::object(py::none()) : py::object(py::str(kind)),
                        "message"_a = outcome.errorText, "first"_a = outcome.errorFirst, "last"_a = outcome.errorLast,
                        "line"_a = position.line ? py::object(py::int_(position.line)) : py::object(py::none()),
                        "column"_a = position.line ? py::object(py::int_(position.column)) : py::object(py::none()),
                        "searched"_a = searched));
}

}  // namespace chainwell::python
