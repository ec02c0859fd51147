// Shared helpers of the translator tests: a temporary directory per test, and
// whole-file reading and writing.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include <gtest/gtest.h>

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline bool exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// A fresh directory under /tmp, removed with its files at the end of the test.
class TempDirTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/chainwell-tr-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    std::string path(const std::string& file) const { return dir + "/" + file; }

    // Writes text as dir/m.mdl and returns that path.
    std::string model(const std::string& text, const std::string& file = "m.mdl") const
    {
        writeFile(path(file), text);
        return path(file);
    }

    std::string dir;
};
