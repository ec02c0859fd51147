#include "files/OutFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "run/Run.h"

OutFile::~OutFile()
{
    if (fd >= 0)
        ::close(fd);
}

bool OutFile::open(const char* name)
{
    fd = ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    path = name;
    buf.reset(new char[kBuffer]);
    return true;
}

void OutFile::writeOut(const char* bytes, size_t n)
{
    while (n > 0 && !failed) {
        const ssize_t done = ::write(fd, bytes, n);
        if (done <= 0) {
            if (done == 0 || errno != EINTR)
                failed = true;
            continue;
        }
        bytes += done;
        n -= size_t(done);
        written += done;
    }
}

char* OutFile::decimal(char* out, long long v)
{
    static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                     "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                     "8081828384858687888990919293949596979899";
    unsigned long long u = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    if (v < 0)
        *out++ = '-';
    int digits = 1;
    for (unsigned long long rest = u; rest >= 10; rest /= 10)
        ++digits;
    char* end = out + digits;
    char* p = end;
    // Two digits at a time from the right.
    while (u >= 100) {
        const unsigned pair = static_cast<unsigned>(u % 100) * 2;
        u /= 100;
        *--p = kPairs[pair + 1];
        *--p = kPairs[pair];
    }
    if (u >= 10) {
        *--p = kPairs[u * 2 + 1];
        *--p = kPairs[u * 2];
    } else {
        *--p = char('0' + u);
    }
    return end;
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
    bool ok = !failed;
    // What was there before and goes on beyond the new text is cut off (even after a
    // failure: the file holds what reached it). Devices and pipes have no length.
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size != written && ::ftruncate(fd, written) != 0)
        ok = false;
    if (::close(fd) != 0)
        ok = false;
    fd = -1;
    if (!ok)
        return FileStatus::CannotClose;
    run.figures.written.push_back(path);
    return FileStatus::Ok;
}

FileStatus OutFile::abandon()
{
    ::close(fd);
    fd = -1;
    std::remove(path.c_str());
    return FileStatus::Cancelled;
}
