// A core header that hands over what lies below the core API.
#pragma once

#include "solver/solver.h"
