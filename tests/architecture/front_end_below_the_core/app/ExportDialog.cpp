// A dialog that reaches past the core API: the layer check must reject it.
#include "core/CoreApi.h"
#include "files/paths.h"
