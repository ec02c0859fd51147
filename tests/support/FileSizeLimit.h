// A full disk for the tests: a limit on the size of the files the process writes.
#pragma once

namespace testsupport {

// While alive, writes that would make a file larger than `bytes` fail (EFBIG): a full
// disk that even root cannot get past.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long oldCurrent;
    void (*previousHandler)(int);
};

}  // namespace testsupport
