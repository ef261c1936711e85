// Helpers of the library tests that run part of a test in a child process: killed while it
// imports, or without the powers that let root write where the permissions forbid it.
#pragma once

#include <functional>

namespace orvex::testing {

// Runs `body` in a child process whose file access obeys the permission bits even for root
// (the capabilities that override them are dropped); returns its result, or -1 when the child
// died otherwise.
int RunWithoutOverride(const std::function<int()>& body);

// Runs `body` in a child process and kills it (SIGKILL) as soon as it calls the function it is
// handed; the child stops inside that call until then. Returns false when the child ended
// without calling it within 60 seconds.
bool RunAndKillWhenSignalled(const std::function<void(const std::function<void()>&)>& body);

} // namespace orvex::testing
