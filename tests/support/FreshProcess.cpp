/*
 * Runs a test body in a newly started copy of the test program through gtest's death-test
 * machinery, switching the death-test style to threadsafe for this one EXPECT_EXIT and then
 * restoring the caller's style.
 */
#include "support/FreshProcess.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace quorvane_test {

void ExpectInFreshProcess(const std::vector<EnvSetting> &env, const std::function<std::string()> &body)
{
    // The "threadsafe" style starts the test program again instead of forking this one.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In the child, alarm(60) kills a hung body by signal, which is not exit code 0, so the
    // expectation fails; a non-empty report goes to stderr and makes the exit code 1.
    EXPECT_EXIT(
        {
            alarm(60);
            for (const EnvSetting &e : env) {
                if (e.second)
                    setenv(e.first, e.second, 1);
                else
                    unsetenv(e.first);
            }
            const std::string report = body();
            fputs(report.c_str(), stderr);
            fflush(stderr);
            exit(report.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace quorvane_test
