// A Python module that reaches past the core API: the layer check must reject it.
#include "core/CoreApi.h"
#include "translator/translator.h"
