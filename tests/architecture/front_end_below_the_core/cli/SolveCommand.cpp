// A command that reaches into the core's own headers: the layer check must reject it.
#include "core/CoreApi.h"
#include "core/Pipeline.h"
