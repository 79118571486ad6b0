#pragma once
// The test main's listener over a whole run of a runner (ctest runs runners in shards):
// - once the framework has chosen this process's tests, it clears the sharding variables, so that
//   a test starting its own runner as a child (with a filter of its own) runs that child whole;
// - a test that runs longer than QUELT_TEST_TIMEOUT seconds stops the run, naming the test, the
//   limit a test had when each ran in a process of its own.
namespace testing
{
class TestEventListener;
}

/// A new listener for the framework's listener list (which takes ownership).
testing::TestEventListener* CreateTestRunWatch();
