#pragma once
// The navigation benchmarks that build a scene of GameObjects on the navigation manager's
// singleton: one such scene may stand at a time (another's agents would run in every frame). A
// benchmark claiming the manager first takes down the scene that stands. Header only: benchmark
// programs are the only users.
#include "Runtime/Core/Benchmarks/BenchmarkShutdown.h"

using NavigationBenchWorldRelease = void (*)();

namespace navigationbenchworld
{
inline NavigationBenchWorldRelease& Current()
{
    static NavigationBenchWorldRelease s_Current = nullptr;
    return s_Current;
}

inline void ReleaseCurrent()
{
    NavigationBenchWorldRelease release = Current();
    Current() = nullptr;
    if (release != nullptr)
        release();
}
} // namespace navigationbenchworld

/// Takes down the standing scene unless it is the caller's (`release`), then records the caller's.
/// The last scene goes at the program's shutdown.
inline void ClaimNavigationBenchWorld(NavigationBenchWorldRelease release)
{
    if (navigationbenchworld::Current() == release)
        return;
    static const bool s_ShutdownAdded = [] {
        AddBenchmarkShutdownStep(&navigationbenchworld::ReleaseCurrent);
        return true;
    }();
    (void)s_ShutdownAdded;
    navigationbenchworld::ReleaseCurrent();
    navigationbenchworld::Current() = release;
}
