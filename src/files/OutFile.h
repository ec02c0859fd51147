// How the writers of the generated files write: a buffered writer that formats its
// integers itself (exactly the "%d" text), remembers any failure for its close, and
// polls the run for a cancel and reports progress every so many lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

class Run;

// How writing a generated file ended. A cancelled writer has removed its half-written
// file.
enum class FileStatus { Ok, CannotOpen, CannotClose, Cancelled, OutOfMemory };

class OutFile {
public:
    OutFile() = default;
    ~OutFile();
    OutFile(const OutFile&) = delete;
    OutFile& operator=(const OutFile&) = delete;

    // Creates (or empties) the file; false when it cannot be opened.
    bool open(const char* path);

    void put(char c)
    {
        if (len == kBuffer)
            flush();
        buf[len++] = c;
    }
    void put(const char* s, size_t n)
    {
        if (len + n > kBuffer)
            flush();
        if (n > kBuffer) {
            if (std::fwrite(s, 1, n, file) != n)
                failed = true;
            return;
        }
        std::memcpy(buf.get() + len, s, n);
        len += n;
    }
    void put(const char* s) { put(s, std::strlen(s)); }
    void put(const std::string& s) { put(s.data(), s.size()); }
    // "%d"
    void integer(long long v) { advance(decimal(room(kLongestInteger), v)); }
    // Room for n bytes (no more than 64 KiB) written at the place returned, and the end of
    // what was written there.
    char* room(size_t n)
    {
        if (len + n > kBuffer)
            flush();
        return buf.get() + len;
    }
    void advance(char* end) { len = size_t(end - buf.get()); }
    // The "%d" text of v at out, and its end.
    static constexpr size_t kLongestInteger = 20;
    static char* decimal(char* out, long long v);
    // "module NAME[D1,D2,...];\n": the header of the map and val files.
    void header(const std::string& name, const int32_t* dims, int ndims);

    // Whether the writer at line `done` of `total` is to stop; it looks at the run only
    // at the multiples of kPollLines (and reports "Writing WHAT" with the fraction done).
    static constexpr int32_t kPollLines = 1 << 16;
    static bool poll(int32_t done, int32_t total, const char* what, Run& run);

    // Flushes and closes: Ok, or CannotClose when any write or the close failed. A file
    // closed Ok is listed among the run's written files.
    FileStatus close(Run& run);
    // Closes and removes the half-written file: Cancelled.
    FileStatus abandon();

private:
    static constexpr size_t kBuffer = size_t(1) << 16;

    void flush()
    {
        if (len && std::fwrite(buf.get(), 1, len, file) != len)
            failed = true;
        len = 0;
    }

    std::string path;
    FILE* file = nullptr;
    std::unique_ptr<char[]> buf;
    size_t len = 0;
    bool failed = false;
};
