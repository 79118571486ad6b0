#pragma once
// The built-in time values every program may read: "_Time" (t / 20, t, 2t, 3t), "_SinTime" and
// "_CosTime" (of t / 8, t / 4, t / 2, t), "_PiTime" (t, 2t, 3t, 4t modulo pi) and
// "quelt_DeltaTime" (dt, 1 / dt, smooth dt, 1 / smooth dt), with both deltas clamped to
// [0.005, 0.2]. Written into the calling thread's device store once the device exists, in every
// frame's time slot and, once cameras exist, when a camera starts rendering. Main thread.
struct BuiltinShaderParamValues;

/// Writes the five vectors for time `t` and the deltas into `store` (marked changed).
void WriteBuiltinTimeParams(BuiltinShaderParamValues& store, float t, float deltaTime, float smoothDeltaTime);
/// The same into the current device's store; a negative `time` means the time manager's time
/// since the level was loaded. Nothing without a device.
void UpdateBuiltinTimeParams(float time);
