#pragma once
// What the legacy animation tests share: a time manager of the test's own, which the states'
// and components' clocks read, and the 1 s legacy clip most of them play.
#include <cstdint>

#include "Runtime/Animation/Clips/AnimationClip.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Time/TimeManager.h"

/// Installs a fresh time manager, at time 0, as the global one; `saved` receives the one it
/// replaced. Null when the global manager table refused it.
inline TimeManager* InstallLegacyTestTimeManager(GameManager*& saved)
{
    FillGlobalManagerTableTypes();
    saved = GetGlobalManagerByIndex(kGlobalManagerTimeManager);
    TimeManager* time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
    time->Reset();
    time->ApplyLoadedState(0);
    if (!SetGlobalManagerByIndex(kGlobalManagerTimeManager, time))
    {
        DestroyObjectInstance(time);
        return nullptr;
    }
    time->RestartClocks(true);
    return time;
}

/// Puts `saved` back as the global time manager and destroys the test's own.
inline void RestoreLegacyTestTimeManager(TimeManager* time, GameManager* saved)
{
    SetGlobalManagerByIndex(kGlobalManagerTimeManager, saved);
    if (time != nullptr)
        DestroyObjectInstance(time);
}

/// A legacy clip of 1 s moving x from 0 to 1 (slopes 1 at both keys, so x equals the time).
inline AnimationClip* MakeLegacyLineClip(const char* name, int32_t wrapMode = 0)
{
    AnimationClip* clip = static_cast<AnimationClip*>(CreateObjectOfType(AnimationClip::GetClassTypeRecord()));
    clip->SetLegacy(true);
    clip->SetName(name);
    clip->SetWrapMode(wrapMode);
    Vector3Curve curve;
    curve.curve.AddKey(Keyframe<Vector3f>(0.0f, Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0)));
    curve.curve.AddKey(Keyframe<Vector3f>(1.0f, Vector3f(1, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 0)));
    clip->GetPositionCurves().push_back(curve);
    clip->InvalidateRange();
    return clip;
}
