// What the calls return: the solved chain (SolveResult) and a table of rows (QueryResult,
// for query and sweep), their fields Python objects made once when the call ends.
#pragma once

#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "core/ChainExport.h"
#include "core/CoreApi.h"

namespace chainwell::python {

struct SolveResult {
    std::string path;
    pybind11::object probabilities;  // float64, one per row
    pybind11::object coordinates;    // int32, rows × dimensions
    pybind11::object values;         // int32 valuations, one per row
    pybind11::tuple dimensions;
    long long states = 0;
    long long rows = 0;
    long long transitions = 0;
    std::string method;
    pybind11::object backwardError;  // float or None
    pybind11::list warnings;

    SolveResult(const std::string& path, const SolveOutcome& outcome, ChainStates& chain);
};

struct QueryResult {
    pybind11::list columns;  // str
    pybind11::list rows;     // tuples of int and float (None in a padded row)
    // The method's figures of a transient or absorption run (empty otherwise).
    pybind11::dict figures;

    QueryResult(const std::vector<std::string>& columns, const ResultRows& rows);
    // rows × columns, float64; None as NaN.
    pybind11::object toNumpy() const;
    // A pandas DataFrame of the rows; ImportError when pandas is not installed.
    pybind11::object toPandas() const;
};

// Adds both classes to the module.
void defineResults(pybind11::module_& module);

}  // namespace chainwell::python
