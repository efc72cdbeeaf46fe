#pragma once

namespace sanelo {

// Starts the program, runs it until its window is closed and ends the process.
[[noreturn]] void run();

}  // namespace sanelo
