/*
 * Reads and writes whole files in binary mode through C stdio, so bytes pass unchanged with no
 * newline translation.
 */
#include "core/TextFile.h"

#include <cstdio>

namespace chainwell {

bool readText(const std::string& path, std::string& text)
{
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in)
        return false;
    char chunk[1 << 16];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, in)) > 0)
        text.append(chunk, n);
    // A read error, unlike end of file, fails the call, though the text read so far stays
    // appended.
    const bool ok = !std::ferror(in);
    std::fclose(in);
    return ok;
}

bool writeText(const std::string& path, const std::string& text)
{
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out)
        return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
    // Closing flushes buffered bytes, so a failed close also counts as an incomplete write.
    return std::fclose(out) == 0 && written;
}

}  // namespace chainwell
