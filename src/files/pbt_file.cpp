#include "files/pbt_file.h"

#include <cstdio>
#include <vector>

#include "files/number_format.h"
#include "run/Run.h"

FileStatus write_pbt_file(const char* path, const std::string& name, const double* x, int32_t rows, int precision,
                          double negligible, Run& run)
{
    FILE* f = std::fopen(path, "w");
    if (!f)
        return FileStatus::CannotOpen;
    std::fprintf(f, "module %s[%d];\n", name.c_str(), rows);
    // Lines are gathered in a buffer of our own and written in large pieces; format_g6
    // writes exactly what "%g" writes, many times faster.
    constexpr size_t kLine = 40;
    std::vector<char> buffer(1 << 20);
    size_t used = 0;
    for (int32_t i = 0; i < rows; ++i) {
        if ((i & 0xFFFF) == 0 && i > 0 && run.cancelled()) {
            // No half-written pbt file stays behind.
            std::fclose(f);
            std::remove(path);
            return FileStatus::Cancelled;
        }
        if (used + kLine > buffer.size()) {
            std::fwrite(buffer.data(), 1, used, f);
            used = 0;
        }
        char* end = format_probability(buffer.data() + used, x[i], precision, negligible);
        *end++ = '\n';
        used = static_cast<size_t>(end - buffer.data());
    }
    std::fwrite(buffer.data(), 1, used, f);
    bool failed = std::ferror(f) != 0;
    if (std::fclose(f) != 0 || failed)
        return FileStatus::CannotClose;
    run.figures.written.push_back(path);
    return FileStatus::Ok;
}
