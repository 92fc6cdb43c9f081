// Runs a check in a new run of the test program, started anew rather than forked, so that
// nothing the library set up once in this process carries over (such as the environment's
// locale, which it reads once), in an environment of the test's choosing.
#ifndef QUORVANE_TESTS_SUPPORT_FRESHPROCESS_H
#define QUORVANE_TESTS_SUPPORT_FRESHPROCESS_H

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace quorvane_test {

// A variable of the environment and its value; a null value removes the variable.
typedef std::pair<const char *, const char *> EnvSetting;

// Sets env in the new process, then runs body there; body returns "" when all held, else
// what went wrong. The test fails when the report is not empty, the process crashes or it
// has not ended after 60 s. Call it from the test's own thread, and the same calls in the
// same order on every run of the test: the new process runs the test again up to this call.
void ExpectInFreshProcess(const std::vector<EnvSetting> &env, const std::function<std::string()> &body);

} // namespace quorvane_test

#endif
