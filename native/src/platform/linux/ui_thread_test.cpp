// Posting to the UI thread: always queued, run in order by the main loop or, while no loop
// runs, by runUntil(); and the check that catches a web-view call made elsewhere.
#include <gtest/gtest.h>

#include <glib.h>

#include <chrono>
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

// Posts race the loop's turns: each post may land while the queue is being run, just after
// it ran empty, or from work that is running; none may be left waiting without a turn to run it.
TEST(GlibUiThread, EveryPostFromManyThreadsRunsOnTheLoopInEachThreadsOrder) {
    markUiThread();
    GlibUiThread ui;
    constexpr int kThreads = 8;
    constexpr int kPostsEach = 4000;
    constexpr int kNestedEvery = 100;
    std::vector<std::vector<int>> ran(kThreads);
    // Each poster's work, and the work that every hundredth piece of it and its last piece
    // post in turn from the UI thread, so that posts also arrive while the queue is being run,
    // also when no later post would wake the loop again.
    int left = kThreads * kPostsEach + kThreads * (kPostsEach / kNestedEvery + 1);
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    auto countDown = [&] {
        if (--left == 0) g_main_loop_quit(loop);
    };
    std::vector<std::thread> posters;
    for (int thread = 0; thread < kThreads; ++thread) {
        posters.emplace_back([&, thread] {
            for (int index = 0; index < kPostsEach; ++index) {
                ui.post([&, thread, index] {
                    ran[thread].push_back(index);
                    if (index % kNestedEvery == 0 || index == kPostsEach - 1) ui.post(countDown);
                    countDown();
                });
                // Pauses now and then let the loop run its queue empty between posts.
                if (index % 64 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
            }
        });
    }
    // A lost wake-up leaves work queued with no turn to run it: the loop would wait for ever.
    const guint deadline = g_timeout_add_seconds(60, [](gpointer data) -> gboolean {
        g_main_loop_quit(static_cast<GMainLoop*>(data));
        return G_SOURCE_REMOVE;
    }, loop);
    g_main_loop_run(loop);
    if (left == 0) g_source_remove(deadline);
    for (auto& poster : posters) poster.join();
    g_main_loop_unref(loop);
    ASSERT_EQ(left, 0) << "posted work never ran";
    std::vector<int> inOrder(kPostsEach);
    for (int index = 0; index < kPostsEach; ++index) inOrder[index] = index;
    for (int thread = 0; thread < kThreads; ++thread) EXPECT_EQ(ran[thread], inOrder) << "thread " << thread;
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
