/*
 * Checks the command table the app registers and the helper that runs startup work on a thread
 * with a chosen stack. The call helper drives one command from start to end: it wraps the JSON
 * arguments in a body, lets the spec's prepare step read them, then runs the prepared work with a
 * context whose responder stores the outcome.
 */
#include <gtest/gtest.h>

#include "lib/app_commands.hpp"
#include "lib/startup_thread.hpp"

namespace sanelo {
namespace {

ipc::Outcome call(const ipc::CommandSpec& spec, ipc::Json args) {
    ipc::CallSite site;
    ipc::Body body = std::move(args);
    ipc::ArgReader reader("greet", body, site);
    auto work = spec.prepare(reader);
    // An argument error from prepare is returned as is, so the work never runs; "no answer" is
    // left only if the work never calls the responder.
    if (!work) return std::unexpected(work.error());
    ipc::Outcome result = std::unexpected(std::string("no answer"));
    ipc::CommandContext context;
    // The responder holds result by reference, so it must be called before call returns; the sync
    // greet command answers inside (*work)(context).
    context.responder = ipc::Responder([&](ipc::Outcome outcome) { result = std::move(outcome); });
    (*work)(context);
    return result;
}

TEST(Greet, AnswersWithTheNameOrTheArgumentError) {
    ipc::CommandTable table = appCommands();
    ASSERT_EQ(table.size(), 1u);
    const ipc::CommandSpec& greet = table.at("greet");
    EXPECT_EQ(greet.execution, ipc::Execution::Sync);

    auto answer = call(greet, {{"name", "Ana"}});
    ASSERT_TRUE(answer);
    EXPECT_NE(std::get<ipc::Json>(*answer).get<std::string>().find("Ana"), std::string::npos);
    // An empty object lacks the required name key; the reader's message appears inside the
    // command-level wrapper text.
    EXPECT_EQ(call(greet, ipc::Json::object()).error(),
              "invalid args `name` for command `greet`: command greet missing required key name");
}

TEST(StartupThread, RunsWithTheRequestedStackAndReportsFailure) {
    // 6 MiB of locals would overflow a default-sized secondary thread on some systems; with
    // 8 MiB it fits.
    bool ran = false;
    EXPECT_TRUE(runOnStartupThread(8 * 1024 * 1024, [&] {
        volatile char big[6 * 1024 * 1024];
        big[0] = 1;
        // Writing the first and last bytes reaches both ends of the 6 MiB array, so all of it must
        // fit on the thread's stack.
        big[sizeof big - 1] = 1;
        ran = big[0] == 1;
    }));
    EXPECT_TRUE(ran);
    std::string failure;
    // A thrown exception becomes StartupThreadFailure::Failed, and its message is written to the
    // optional failure string.
    auto failed = runOnStartupThread(8 * 1024 * 1024, [] { throw std::runtime_error("bad constant"); }, &failure);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), StartupThreadFailure::Failed);
    EXPECT_EQ(failure, "bad constant");
}

}  // namespace
}  // namespace sanelo
