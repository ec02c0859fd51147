/*
 * Finds a model path's stem and lists the extensions of its generated files.
 */
#include "files/paths.h"

const char* const kGeneratedExtensions[5] = {".map", ".mtx", ".val", ".err", ".pbt"};

std::string path_stem(const std::string& path)
{
    size_t start = 0;
    size_t slash = path.rfind('/');
    size_t backslash = path.rfind('\\');
    if (slash != std::string::npos)
        start = slash + 1;
    if (backslash != std::string::npos && backslash + 1 > start)
        start = backslash + 1;
    size_t dot = path.rfind('.');
    // A dot inside a directory name, as in "/a/b.c/x", leaves the path whole.
    if (dot != std::string::npos && dot >= start)
        return path.substr(0, dot);
    return path;
}
