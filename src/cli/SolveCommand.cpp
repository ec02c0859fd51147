// Placeholder until the translator lands.
#include <iostream>

#include "Commands.h"

int runSolve(const std::string&, bool)
{
    std::cerr << "solve: not available yet\n";
    return 2;
}
