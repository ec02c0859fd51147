// TestBase: the built-in self-check harness. A suite overrides run() and gives one verdict
// per case through print(); start() writes the report on standard output, one line per
// verdict between the suite's class name and the summary.
#pragma once

#include <iostream>

class TestBase {
public:
    // out receives the report (standard output in the application).
    explicit TestBase(std::ostream& out = std::cout) : out(out) { }
    virtual ~TestBase() = default;
    TestBase(const TestBase&) = delete;
    TestBase& operator=(const TestBase&) = delete;

    // "Test class: <length-prefixed class name>", the verdicts, then "All succeeded" or
    // "<n> failed!". An ExceptionBase from run() passes out before the summary line.
    void start();
    // Records one verdict: "#<n> pass" or "#<n> failed".
    void print(bool ok);

    int getTestCount() const { return testCount; }
    int getFailCount() const { return failCount; }

protected:
    virtual void run() = 0;
    std::ostream& out;

private:
    int testCount = 0;
    int failCount = 0;
};
