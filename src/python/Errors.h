// The exceptions of the module and the records they carry: each failure of a core call
// raised as the Python exception of its kind, with the call's diagnostics as attributes.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "core/CoreApi.h"

namespace chainwell::python {

// Adds Error, ModelError, SolveError and QueryError, and the records SyntaxDiagnostic and
// ModelWarning, to the module.
void defineErrors(pybind11::module_& module);

// The grouping warnings of a translation as ModelWarning records.
pybind11::list warningList(const SolveOutcome& outcome);

// Raises the failure of a solve or translation (outcome not ok, not cancelled): ValueError
// for #define values the model does not take, ModelError for a translator code, SolveError
// for a solver code. `point`, when not empty, names the sweep's point it happened at.
[[noreturn]] void raiseSolveFailure(const std::string& modelPath, const SolveOutcome& outcome,
                                    const std::string& point = "");
// Raises QueryError for a failed query.
[[noreturn]] void raiseQueryFailure(const QueryOutcome& outcome, const std::string& text);
// Raises the module's exception class `name` with the message and attributes.
[[noreturn]] void raiseError(const char* name, const std::string& message,
                             const pybind11::dict& attributes = pybind11::dict());

}  // namespace chainwell::python
