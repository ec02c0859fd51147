/*
 * Gives the fuzz targets a scratch directory made on first use and removed at exit, paths inside
 * it, whole-file writing that aborts on failure, and a measure of parenthesis nesting. The exit
 * handler is registered only after the directory exists.
 */
#include "FuzzSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace fuzzsupport {

namespace {

// Null until the first scratchDir call, then kept for the whole process so the exit handler can
// still read it.
std::string* g_dir = nullptr;

void removeScratchDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(*g_dir, ignored);
}

}  // namespace

const std::string& scratchDir()
{
    if (!g_dir) {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/chainwell-fuzz-XXXXXX";
        // mkdtemp replaces the XXXXXX in place, so it needs a writable, null-terminated copy.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!mkdtemp(buffer.data())) {
            std::perror("chainwell fuzz: cannot make a scratch directory");
            std::abort();
        }
        g_dir = new std::string(buffer.data());
        std::atexit(removeScratchDir);
    }
    return *g_dir;
}

std::string scratchFile(const std::string& name)
{
    return scratchDir() + "/" + name;
}

void writeFile(const std::string& path, std::string_view bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::perror(("chainwell fuzz: cannot write " + path).c_str());
        std::abort();
    }
}

int parenthesisDepth(std::string_view text)
{
    int depth = 0;
    int deepest = 0;
    // A stray ')' never drives depth below zero: for ")((" the result is 2.
    for (char c : text) {
        if (c == '(')
            deepest = std::max(deepest, ++depth);
        else if (c == ')' && depth > 0)
            --depth;
    }
    return deepest;
}

}  // namespace fuzzsupport
