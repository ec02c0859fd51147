// Work run on a thread with a small stack, so that a test can tell work done in a loop
// from work done by recursion: recursion as deep as a long input overflows such a stack.
#pragma once

#include <cstddef>
#include <functional>

namespace testsupport {

// Runs work on a new thread whose stack is stackBytes large and waits for it. False (and
// a test failure) when no such thread could be started.
bool runWithStack(std::size_t stackBytes, const std::function<void()>& work);

}  // namespace testsupport
