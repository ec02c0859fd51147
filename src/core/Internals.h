// What the core's own sources share beyond the API: the run each call makes, the solve
// pipeline (with the solver and the translator it drives) and where the generated files
// lie. The front ends stand on the API alone and never include this header.
#pragma once

#include "core/CoreApi.h"
#include "core/Pipeline.h"
#include "files/paths.h"
#include "run/Run.h"
