#pragma once
// The test main's listener over a whole run of a runner (ctest runs runners in shards):
// - once the framework has chosen this process's tests, it clears the sharding variables, so that
//   a test starting its own runner as a child (with a filter of its own) runs that child whole;
// - a test that runs longer than its limit stops the run, naming the test: the run fails with status
//   1 as a failed test would, after the programs it started are stopped, without running the
//   static destructors or the engine's shutdown, which would wait on or free what the overrunning
//   test still holds.
//
// The limit is QUELT_TEST_TIMEOUT seconds (what the build allows one test given four processors of
// a quiet machine; the sanitizer builds set it higher by their slowdown), scaled by how many fewer
// processors the run may use and by how busy the machine is, so a slow or busy machine gives a
// test more time rather than failing it.
#include <cstddef>
#include <sys/types.h>

namespace testing
{
class TestEventListener;
}

/// A new listener for the framework's listener list (which takes ownership).
testing::TestEventListener* CreateTestRunWatch();

/// The processors a test's limit is set for: a run given fewer has its limit raised in proportion.
inline constexpr int kTestTimeLimitProcessors = 4;

/// `baseSeconds` scaled for a run that may use `allowedProcessors` of a machine with
/// `onlineProcessors` whose load average is `loadAverage`: times kTestTimeLimitProcessors /
/// allowedProcessors when it may use fewer, and times loadAverage / onlineProcessors when the
/// machine has more work than processors. Never below `baseSeconds`; a non-positive base stays.
int ScaleTestTimeLimit(int baseSeconds, int allowedProcessors, double loadAverage, int onlineProcessors);

/// ScaleTestTimeLimit for this process now: its affinity mask, the machine's one-minute load.
int CurrentTestTimeLimit(int baseSeconds);

/// Stops the run for the test `suite`.`name` that overran its limit of `limitSeconds`: prints the
/// failure to stderr, stops every process this one started (and theirs), and ends the process with
/// status 1 through a quick exit (only the handlers that remove scratch folders run). Any thread;
/// it allocates nothing, as the overrunning test may hold the heap's locks.
[[noreturn]] void StopOverrunningRun(const char* suite, const char* name, int limitSeconds);

/// Writes into `pids` (room for `capacity`) process `root`'s descendants, each sent SIGSTOP before
/// its own children are read so that it soon can start no other unseen, parents before their
/// children; returns how many were written. Allocates nothing.
size_t StopDescendantProcesses(pid_t root, pid_t* pids, size_t capacity);
