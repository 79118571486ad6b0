#pragma once
// QUELT_ASSERT(condition, "message") guards the engine's own invariants: a failure is a programming
// error in the engine, never a caller's or a file's mistake (those are reported and answered with a
// neutral value). Asserts are compiled in every build but Release, so the RelWithDebInfo player
// and the tests check them.
//
// A failure goes to the failure hook. The default reports an assertion entry naming the condition,
// the message, the file and the line, then aborts. Tests may install a hook that records the failure
// and returns; execution then goes on after the assert. Any thread.
#include <cstdint>

/// Receives a failed assertion: the condition's text, the message, the file and the line.
using AssertFailureHook = void (*)(const char* condition, const char* message, const char* file, int32_t line);

/// Installs the failure hook; null restores the default (report, then abort).
void SetAssertFailureHook(AssertFailureHook hook);
/// The installed failure hook (the default when none is installed).
AssertFailureHook GetAssertFailureHook();

/// Hands a failure to the hook. Called by QUELT_ASSERT only.
void QueltAssertFailed(const char* condition, const char* message, const char* file, int32_t line);

#if QUELT_ENABLE_ASSERTS
#define QUELT_ASSERT(condition, message)                                   \
    do                                                                     \
    {                                                                      \
        if (__builtin_expect(!(condition), 0))                             \
            QueltAssertFailed(#condition, message, __FILE__, __LINE__);    \
    } while (0)
#else
// The condition is still parsed, so an assert cannot rot in the builds that skip it.
#define QUELT_ASSERT(condition, message) \
    do                                   \
    {                                    \
        (void)sizeof(!(condition));      \
    } while (0)
#endif
