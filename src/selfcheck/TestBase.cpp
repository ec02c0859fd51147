// TestBase: report lines of a self-check suite.
#include "selfcheck/TestBase.h"

#include <typeinfo>

void TestBase::start()
{
    // typeid of *this names the dynamic type, whose spelling depends on the implementation; the
    // summary follows the run.
    out << "Test class: " << typeid(*this).name() << std::endl;
    run();
    if (failCount != 0)
        out << failCount << " failed!" << std::endl;
    else
        out << "All succeeded" << std::endl;
}

void TestBase::print(bool ok)
{
    // Case numbers start at 1 and run through the whole suite.
    ++testCount;
    if (ok) {
        out << "#" << testCount << " pass" << std::endl;
    } else {
        out << "#" << testCount << " failed" << std::endl;
        ++failCount;
    }
}
