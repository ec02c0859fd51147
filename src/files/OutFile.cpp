#include "files/OutFile.h"

#include "run/Run.h"

OutFile::~OutFile()
{
    if (file)
        std::fclose(file);
}

bool OutFile::open(const char* name)
{
    file = std::fopen(name, "w");
    if (!file)
        return false;
    path = name;
    buf.reset(new char[kBuffer]);
    return true;
}

void OutFile::integer(long long v)
{
    char tmp[24];
    char* end = tmp + sizeof tmp;
    char* p = end;
    unsigned long long u = v < 0 ? 0ULL - (unsigned long long)v : (unsigned long long)v;
    do {
        *--p = char('0' + u % 10);
        u /= 10;
    } while (u);
    if (v < 0)
        *--p = '-';
    put(p, size_t(end - p));
}

void OutFile::header(const std::string& name, const int32_t* dims, int ndims)
{
    put("module ");
    put(name);
    for (int k = 0; k < ndims; ++k) {
        put(k == 0 ? '[' : ',');
        integer(dims[k]);
    }
    put("];\n");
}

bool OutFile::poll(int32_t done, int32_t total, const char* what, Run& run)
{
    if (done == 0 || (done & (kPollLines - 1)) != 0)
        return false;
    if (run.cancelled())
        return true;
    if (run.reporting())
        run.reportFraction(double(done) / double(total > 0 ? total : 1), std::string("Writing ") + what);
    return false;
}

FileStatus OutFile::close(Run& run)
{
    flush();
    bool ok = !failed && !std::ferror(file);
    if (std::fclose(file) != 0)
        ok = false;
    file = nullptr;
    if (!ok)
        return FileStatus::CannotClose;
    run.figures.written.push_back(path);
    return FileStatus::Ok;
}

FileStatus OutFile::abandon()
{
    flush();
    std::fclose(file);
    file = nullptr;
    std::remove(path.c_str());
    return FileStatus::Cancelled;
}
