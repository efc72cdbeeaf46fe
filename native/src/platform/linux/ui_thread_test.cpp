// Posting to the UI thread: always queued, run in order by the main loop or, while no loop
// runs, by runUntil(); and the check that catches a web-view call made elsewhere.
#include <gtest/gtest.h>

#include <glib.h>

#include <thread>
#include <vector>

#include "platform/linux/services_linux.hpp"

namespace sanelo::platform::linux_host {
namespace {

TEST(GlibUiThread, WorkPostedWhileNoLoopRunsWaitsForTheUiThreadAndRunsThereInOrder) {
    markUiThread();
    GlibUiThread ui;
    const std::thread::id uiThread = std::this_thread::get_id();
    std::vector<int> ran;
    std::vector<bool> onUi;
    // Nobody owns the default main context: the worker must not run the work itself.
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i)
            ui.post([&, i] {
                ran.push_back(i);
                onUi.push_back(std::this_thread::get_id() == uiThread);
            });
    });
    worker.join();
    EXPECT_TRUE(ran.empty()) << "posted work ran inside post()";
    bool done = false;
    ui.post([&] { done = true; });
    ui.runUntil([&] { return done; });
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(onUi, (std::vector<bool>{true, true, true}));

    // The main loop runs later posts, also those posted from the UI thread itself, on a later turn.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    bool insideCaller = false;
    bool returned = false;
    ui.post([&] {
        ui.post([&] {
            insideCaller = !returned;
            ran.push_back(3);
            std::thread([&] { ui.post([&] { g_main_loop_quit(loop); }); }).join();
        });
        returned = true;
    });
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    EXPECT_FALSE(insideCaller);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3}));
}

TEST(UiThreadCheck, AWebViewCallOffTheUiThreadEndsTheProgram) {
    if constexpr (!kCheckUiThread) GTEST_SKIP() << "the check is compiled into test and debug builds only";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    markUiThread();
    checkUiThread("a call on the UI thread");
    EXPECT_DEATH(std::thread([] { checkUiThread("webkit_web_view_evaluate_javascript"); }).join(),
                 "webkit_web_view_evaluate_javascript was called off the UI thread");
}

}  // namespace
}  // namespace sanelo::platform::linux_host
