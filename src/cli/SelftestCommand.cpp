// chainwell-cli selftest: runs the built-in self-check suite and writes its report on
// standard output; exit 0 only when it ends with "All succeeded".
#include <iostream>
#include <typeinfo>

#include "Commands.h"
#include "ecta/Exceptions.h"
#include "selfcheck/ECTAParserTest.h"

int runSelftest()
{
    ECTAParserTest suite(std::cout);
    try {
        suite.start();
    } catch (const ExceptionBase& e) {
        // The suite stops at the case that threw, without a summary line.
        std::cout << e.toString() << std::endl << typeid(e).name() << std::endl;
        return 1;
    }
    return suite.getFailCount() == 0 ? 0 : 1;
}
