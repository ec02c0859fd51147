/*
 * Compares the device and inode that stat, following links, reports for each path; a failed stat
 * gives false.
 */
#include "platform/SameFile.h"

#include <sys/stat.h>

bool same_existing_file(const std::string& a, const std::string& b)
{
    struct stat first;
    struct stat second;
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}
