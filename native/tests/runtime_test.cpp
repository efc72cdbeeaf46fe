#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "core/runtime.hpp"

namespace sanelo {
namespace {

TEST(Runtimes, CommandRuntimeMadeSoonIsTheOneCommandsUse) {
    Runtimes runtimes(std::make_unique<Runtime>(1));
    runtimes.makeCommandSoon();
    // Whichever comes first, the early task or this call, there is one command runtime.
    Runtime& first = runtimes.command();
    EXPECT_EQ(&first, &runtimes.command());

    std::promise<std::thread::id> ran;
    first.spawn([&ran] { ran.set_value(std::this_thread::get_id()); });
    EXPECT_NE(ran.get_future().get(), std::this_thread::get_id());
    runtimes.shutdown();
}

}  // namespace
}  // namespace sanelo
