/*
 * Turns the core's outcomes into Python objects once a call has finished. SolveResult copies the
 * chain's vectors into new NumPy arrays and takes its counts, method, backward error and warnings
 * from the outcome. QueryResult turns each row of Variant cells into a tuple of int, float or
 * None, and can convert the whole table on request to a float64 array or a pandas DataFrame.
 * defineResults exposes both types to Python as read-only attributes with a short repr.
 */
#include "python/Results.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <cmath>
#include <limits>

#include "python/Errors.h"

namespace py = pybind11;
using namespace pybind11::literals;

namespace chainwell::python {

namespace {

// Allocates an array of the given shape and copies `values` into it in C order, so `values` must
// hold exactly the product of the shape's entries. For example, 3 rows of 2 dimensions take 6
// values, and values[2] and values[3] become row 1.
template <typename T>
py::array_t<T> arrayOf(const std::vector<T>& values, std::vector<py::ssize_t> shape)
{
    py::array_t<T> array(shape);
    std::copy(values.begin(), values.end(), array.mutable_data());
    return array;
}

// Only VT_INT cells become Python ints. Every other Variant type is read through getDouble and
// becomes a float.
py::object cell(const Variant& value)
{
    if (value.getType() == VT_INT)
        return py::int_(value.getInt());
    return py::float_(value.getDouble());
}

}  // namespace

// The arrays' first extent is chain.rows(), and the coordinates' second extent is the number of
// dimensions. A negative backward error stands for "none" and becomes None: -1 gives None, while
// 2.3e-16 is kept as a float.
SolveResult::SolveResult(const std::string& path, const SolveOutcome& outcome, ChainStates& chain)
    : path(path),
      probabilities(arrayOf(chain.probabilities, {py::ssize_t(chain.rows())})),
      coordinates(arrayOf(chain.coordinates, {py::ssize_t(chain.rows()), py::ssize_t(chain.dims.size())})),
      values(arrayOf(chain.valuations, {py::ssize_t(chain.rows())})),
      dimensions(py::cast(chain.dims)),
      states(outcome.figures.states),
      rows(outcome.figures.rows),
      transitions(outcome.figures.transitions),
      method(outcome.figures.method),
      backwardError(outcome.figures.backwardError < 0 ? py::object(py::none())
                                                      : py::object(py::float_(outcome.figures.backwardError))),
      warnings(warningList(outcome))
{
}

QueryResult::QueryResult(const std::vector<std::string>& names, const ResultRows& resultRows)
{
    for (const std::string& name : names)
        columns.append(name);
    // Every tuple gets exactly one cell per column name. A short row is padded with None and a
    // long row's extra cells are dropped, so with 3 names the row (4, 0.5) becomes (4, 0.5, None).
    for (const std::vector<Variant>& row : resultRows) {
        py::tuple cells(names.size());
        for (std::size_t c = 0; c < names.size(); ++c)
            cells[c] = c < row.size() ? cell(row[c]) : py::none();
        rows.append(cells);
    }
}

py::object QueryResult::toNumpy() const
{
    // Each tuple has exactly `width` cells (the constructor ensures it), so writing the cells in
    // order fills the rows × columns buffer exactly. An empty table gives shape (0, width).
    const py::ssize_t width = py::ssize_t(columns.size());
    py::array_t<double> array({py::ssize_t(rows.size()), width});
    double* out = array.mutable_data();
    // A None cell becomes NaN and every other cell is cast to double, so ints come out as floats:
    // (2, None) gives [2.0, nan].
    for (const py::handle row : rows)
        for (const py::handle value : row)
            *out++ = value.is_none() ? std::numeric_limits<double>::quiet_NaN() : value.cast<double>();
    return std::move(array);
}

py::object QueryResult::toPandas() const
{
    // pandas is imported only when this is called, so the module needs it only for this method.
    // The ImportError from a missing pandas propagates to the caller.
    return py::module_::import("pandas").attr("DataFrame")(rows, "columns"_a = columns);
}

void defineResults(py::module_& module)
{
    py::class_<SolveResult>(module, "SolveResult",
                            "A solved model: its chain's rows in row order (the states with transitions, by index).")
        .def_readonly("path", &SolveResult::path, "The model file solved.")
        .def_readonly("probabilities", &SolveResult::probabilities,
                      "float64 array: the steady-state probability of each row (as the pbt file has it).")
        .def_readonly("coordinates", &SolveResult::coordinates,
                      "int32 array, rows x dimensions: the coordinates of each row's state.")
        .def_readonly("values", &SolveResult::values, "int32 array: the valuation of each row's state.")
        .def_readonly("dimensions", &SolveResult::dimensions, "The size of each dimension.")
        .def_readonly("states", &SolveResult::states, "The states of the state space.")
        .def_readonly("rows", &SolveResult::rows, "The rows of the chain (states with transitions).")
        .def_readonly("transitions", &SolveResult::transitions, "The transitions the translation recorded.")
        .def_readonly("method", &SolveResult::method, "The solver's method.")
        .def_readonly("backward_error", &SolveResult::backwardError,
                      "The componentwise backward error of the solution, or None.")
        .def_readonly("warnings", &SolveResult::warnings, "The model's grouping warnings (ModelWarning).")
        .def("__repr__", [](const SolveResult& r) {
            return "<chainwell.SolveResult " + r.path + ": " + std::to_string(r.rows) + " rows, " + r.method + ">";
        });

    py::class_<QueryResult>(module, "QueryResult", "A table of rows: a query's result or a sweep's.")
        .def_readonly("columns", &QueryResult::columns, "The column names.")
        .def_readonly("rows", &QueryResult::rows,
                      "The rows, tuples of int and float (None in the cells of a row that a limit pads).")
        .def_readonly("figures", &QueryResult::figures,
                      "The figures of a transient run (bound, rate, products, dense_products, steady_from) or "
                      "of an absorption (mean_time, closed_classes, transient_rows); empty for other tables.")
        .def("to_numpy", &QueryResult::toNumpy, "The rows as a float64 array, rows x columns (None as NaN).")
        .def("to_pandas", &QueryResult::toPandas,
             "The rows as a pandas DataFrame with the columns' names; ImportError when pandas is not installed.")
        .def("__len__", [](const QueryResult& r) { return r.rows.size(); })
        .def("__repr__", [](const QueryResult& r) {
            return "<chainwell.QueryResult " + std::to_string(r.rows.size()) + " rows x " +
                   std::to_string(r.columns.size()) + " columns>";
        });
}

}  // namespace chainwell::python
