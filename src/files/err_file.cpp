/*
 * Writes the err file through an OutFile: the source in numbered pieces, an empty line, then the
 * error list, with close deciding the status.
 */
#include "files/err_file.h"

#include <cstdio>

FileStatus write_err_file(const char* path, const std::string& source, const std::vector<ErrLine>& errors, Run& run)
{
    OutFile out;
    if (!out.open(path))
        return FileStatus::CannotOpen;
    long long number = 0;
    char numbuf[32];
    const char* text = source.data();
    const size_t size = source.size();
    size_t start = 0;
    while (start < size) {
        size_t end = start;
        // A piece ends after a line feed or at 79 bytes, so a 200-character line and its line feed
        // give pieces of 79, 79 and 43 bytes.
        while (end < size && end - start < 79) {
            if (text[end++] == '\n')
                break;
        }
        int n = std::snprintf(numbuf, sizeof numbuf, "%2lld: ", ++number);
        out.put(numbuf, size_t(n));
        out.put(text + start, end - start);
        start = end;
    }
    out.put('\n');
    if (errors.empty()) {
        out.put("No errors");
    } else {
        for (const ErrLine& e : errors) {
            out.integer(e.row);
            out.put(',');
            out.integer(e.col);
            out.put(": ");
            out.put(e.message);
            out.put('\n');
        }
    }
    return out.close(run);
}
