// A Python call that reaches past the core API: the layer check must reject it.
#include "core/CoreApi.h"
#include "distributed/mpi_job.h"
