#include "files/state_file.h"

FileStatus write_state_file(const char* path, const std::string& name, const int32_t* dims, int ndims,
                            const int32_t* values, int32_t count, const char* what, Run& run)
{
    OutFile out;
    if (!out.open(path))
        return FileStatus::CannotOpen;
    out.header(name, dims, ndims);
    for (int32_t s = 0; s < count; ++s) {
        if (out.poll(s, count, what, run))
            return out.abandon();
        out.integer(values[s]);
        out.put('\n');
    }
    return out.close(run);
}
