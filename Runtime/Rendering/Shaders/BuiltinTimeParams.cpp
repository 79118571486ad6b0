/*
 * Turns a time and two frame deltas into five four-component vectors in the device's built-in
 * value store. UpdateBuiltinTimeParams gathers the inputs from the time manager and the current
 * device, then hands them to WriteBuiltinTimeParams, which clamps the deltas, fills the vectors
 * and marks the store as changed last.
 */
#include "Runtime/Rendering/Shaders/BuiltinTimeParams.h"

#include <cmath>

#include "Runtime/GfxDevice/ShaderState/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/Player/Time/TimeManager.h"

namespace
{
// Indices of the time vectors in the built-in vector list.
constexpr int kTimeIndex = 73;
constexpr int kSinTimeIndex = 74;
constexpr int kCosTimeIndex = 75;
constexpr int kPiTimeIndex = 76;
constexpr int kDeltaTimeIndex = 77;

// The lower bound keeps the reciprocals finite: a delta of 0 becomes 0.005, with reciprocal 200. A
// one-second stall becomes 0.2, with reciprocal 5.
float ClampDelta(float value)
{
    if (value < 0.005f)
        return 0.005f;
    if (value > 0.2f)
        return 0.2f;
    return value;
}
} // namespace

void WriteBuiltinTimeParams(BuiltinShaderParamValues& store, float t, float deltaTime, float smoothDeltaTime)
{
    const float dt = ClampDelta(deltaTime);
    const float sdt = ClampDelta(smoothDeltaTime);
    store.m_Vectors[kTimeIndex] = Vector4f(0.05f * t, t, t + t, 3.0f * t);
    float sines[4];
    float cosines[4];
    const float angles[4] = {0.125f * t, 0.25f * t, 0.5f * t, t};
    for (int i = 0; i < 4; ++i)
        sincosf(angles[i], &sines[i], &cosines[i]);
    store.m_Vectors[kSinTimeIndex] = Vector4f(sines[0], sines[1], sines[2], sines[3]);
    store.m_Vectors[kCosTimeIndex] = Vector4f(cosines[0], cosines[1], cosines[2], cosines[3]);
    const float pi = 3.1415927f;
    // fmodf keeps the sign of its first argument, so a negative t gives values between -pi and 0.
    store.m_Vectors[kPiTimeIndex] = Vector4f(fmodf(t, pi), fmodf(t + t, pi), fmodf(3.0f * t, pi), fmodf(4.0f * t, pi));
    store.m_Vectors[kDeltaTimeIndex] = Vector4f(dt, 1.0f / dt, sdt, 1.0f / sdt);
    store.SetDirty();
}

void UpdateBuiltinTimeParams(float time)
{
    GfxDevice* device = GetGfxDevice();
    if (device == nullptr)
        return;
    const TimeManager* timeManager = GetTimeManagerForReading();
    float t = time;
    if (t < 0.0f)
        t = timeManager != nullptr ? float(timeManager->GetTimeSinceLevelLoad()) : 0.0f;
    // Without a time manager both deltas are 0 here and reach the store as 0.005.
    const float dt = timeManager != nullptr ? timeManager->GetDeltaTime() : 0.0f;
    const float sdt = timeManager != nullptr ? timeManager->GetSmoothDeltaTime() : 0.0f;
    WriteBuiltinTimeParams(device->GetBuiltinParamValues(), t, dt, sdt);
}
