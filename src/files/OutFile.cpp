/*
 * Implements the buffered writer: open creates the file and its 64 KiB buffer, the put, integer
 * and room calls fill that buffer, and close or abandon end the file, the one keeping it and
 * listing it among the run's written files, the other removing it. The destructor closes only a
 * file that neither of them closed.
 */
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

char* OutFile::decimal(char* out, long long v)
{
    // Entries 2n and 2n+1 are the two digits of n, for n from 00 to 99.
    static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                                     "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                                     "8081828384858687888990919293949596979899";
    // Negating in unsigned arithmetic keeps the most negative value exact: 0 - 2^63 modulo 2^64 is
    // 2^63.
    unsigned long long u = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    if (v < 0)
        *out++ = '-';
    // Counting the digits first fixes where the text ends, so pairs can be stored from the right:
    // 1234 has 4 digits, then "34" is stored, then "12".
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
    // A failed write remembered by put or flush makes the close fail even when fclose succeeds.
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
