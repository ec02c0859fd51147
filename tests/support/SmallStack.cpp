/*
 * Starts a joinable thread with the requested stack size, passes it the work through a void
 * pointer that runWork casts back, and waits for it.
 */
#include "support/SmallStack.h"

#include <pthread.h>

#include <cstring>

#include <gtest/gtest.h>

namespace testsupport {

namespace {

void* runWork(void* work)
{
    (*static_cast<const std::function<void()>*>(work))();
    return nullptr;
}

}  // namespace

bool runWithStack(std::size_t stackBytes, const std::function<void()>& work)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) {
        ADD_FAILURE() << "pthread_attr_init failed";
        return false;
    }
    // A size below the system minimum makes this fail, and then no thread is created.
    int rc = pthread_attr_setstacksize(&attributes, stackBytes);
    pthread_t thread;
    if (rc == 0)
        rc = pthread_create(&thread, &attributes, runWork, const_cast<std::function<void()>*>(&work));
    // Destroyed on every path once init has succeeded; the created thread does not depend on the
    // attributes object.
    pthread_attr_destroy(&attributes);
    if (rc != 0) {
        ADD_FAILURE() << "no thread with a stack of " << stackBytes << " bytes: " << std::strerror(rc);
        return false;
    }
    // Joining before returning keeps work, which is held only by reference, alive for the thread's
    // whole run.
    pthread_join(thread, nullptr);
    return true;
}

}  // namespace testsupport
