// The memory probe: what the machine has left, and no more than the process's own limit
// on its address space leaves it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/AvailableMemory.h"
#include "support/LimitedChild.h"

namespace {

TEST(AvailableMemory, NoMoreThanTheAddressSpaceLimitLeaves)
{
#if TESTSUPPORT_ADDRESS_SANITIZER
    GTEST_SKIP() << "an address-space limit does not work with the address or thread sanitizer";
#endif
    const uint64_t unlimited = available_memory_bytes();
    EXPECT_GT(unlimited, uint64_t(0));
    // 1 GiB of address space, of which the test process itself takes a part.
    testsupport::ChildRun run = testsupport::runWithAddressSpaceLimit(std::size_t(1) << 30, [](std::string& text) {
        text = std::to_string(available_memory_bytes());
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(run.status));
    const uint64_t limited = std::stoull(run.output);
    EXPECT_LT(limited, uint64_t(1) << 30);
    EXPECT_GT(limited, uint64_t(0));
    EXPECT_LE(limited, unlimited);
}

}  // namespace
