// A window that reaches past the core API: the layer check must reject it.
#include "core/CoreApi.h"
#include "solver/solver.h"
