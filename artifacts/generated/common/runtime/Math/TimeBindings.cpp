// The internal calls of the managed Time class: read-outs of the time manager and its four
// clamped setters. Without a time manager (no globals loaded) every read is zero and every set
// does nothing.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
// The manager is looked up on each call and not kept, so the result follows its presence at that
// moment. The cast to float costs precision as the clock grows: from 16384 seconds on,
// neighbouring floats are about 0.002 seconds apart.
float Time_get_time()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? static_cast<float>(time->GetCurTime()) : 0.0f;
}

float Time_get_timeSinceLevelLoad()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? static_cast<float>(time->GetTimeSinceLevelLoad()) : 0.0f;
}

// Without a manager this gives 0, so a script that divides by the frame time meets a zero divisor
// in that state.
float Time_get_deltaTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}

float Time_get_fixedTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? static_cast<float>(time->GetFixedTime()) : 0.0f;
}

// Narrowed to float like the other clock readings, so differences between two late readings are
// coarser than the delta read-outs, which are returned without a cast.
float Time_get_unscaledTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? static_cast<float>(time->GetUnscaledTime()) : 0.0f;
}

float Time_get_fixedUnscaledTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? static_cast<float>(time->GetFixedUnscaledTime()) : 0.0f;
}

float Time_get_unscaledDeltaTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetUnscaledDeltaTime() : 0.0f;
}

float Time_get_fixedUnscaledDeltaTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFixedUnscaledDeltaTime() : 0.0f;
}

float Time_get_fixedDeltaTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFixedDeltaTime() : 0.0f;
}

// The value is handed over as it came, and any limit is applied by the manager. A script should
// read the property back and not assume it holds exactly what was set.
void Time_set_fixedDeltaTime(float value)
{
    if (TimeManager* time = GetTimeManager())
        time->SetFixedDeltaTime(value);
}

float Time_get_maximumDeltaTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetMaximumDeltaTime() : 0.0f;
}

// With no manager the value is dropped and not remembered: a later read gives 0 until a manager
// exists, and then gives the manager's own value.
void Time_set_maximumDeltaTime(float value)
{
    if (TimeManager* time = GetTimeManager())
        time->SetMaximumDeltaTime(value);
}

float Time_get_smoothDeltaTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetSmoothDeltaTime() : 0.0f;
}

float Time_get_maximumParticleDeltaTime()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetMaximumParticleDeltaTime() : 0.0f;
}

void Time_set_maximumParticleDeltaTime(float value)
{
    if (TimeManager* time = GetTimeManager())
        time->SetMaximumParticleDeltaTime(value);
}

// A result of 0 has two readings that the caller cannot tell apart: a scale of zero, or no manager
// at all.
float Time_get_timeScale()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetTimeScale() : 0.0f;
}

void Time_set_timeScale(float value)
{
    if (TimeManager* time = GetTimeManager())
        time->SetTimeScale(value);
}

int32_t Time_get_frameCount()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetFrameCount() : 0;
}

int32_t Time_get_renderedFrameCount()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetRenderedFrameCount() : 0;
}

float Time_get_realtimeSinceStartup()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? static_cast<float>(time->GetRealtimeSinceStartup()) : 0.0f;
}

int32_t Time_get_captureFramerate()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr ? time->GetCaptureFramerate() : 0;
}

// Passes the integer on unchecked, zero and negative values included.
void Time_set_captureFramerate(int32_t value)
{
    if (TimeManager* time = GetTimeManager())
        time->SetCaptureFramerate(value);
}

// The null test has to come first, as && then skips the call on a missing manager and the answer
// is false.
bool Time_get_inFixedTimeStep()
{
    const TimeManager* time = GetTimeManager();
    return time != nullptr && time->IsInFixedTimeStep();
}
} // namespace

#include "TimeBindings.gen.h"
