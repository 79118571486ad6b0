#pragma once
// The particle properties' curves and colours as scripts pass them: the managed MinMaxCurve and
// MinMaxGradient records and their conversions to and from the system's own. Curves and gradients
// are always copied, so a managed AnimationCurve or Gradient never shares its native data with a
// particle system: a curve read back and changed by script changes nothing until it is set again.
// Main thread; the caller has waited for the system's jobs before it writes a native record.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Mono/ScriptingTypes.h"

class MinMaxCurve;
class MinMaxGradient;

/// The managed MinMaxCurve, as the runtime lays it out.
struct ScriptingMinMaxCurve
{
    int32_t mode;
    float curveMultiplier;
    ScriptingObjectPtr curveMin;
    ScriptingObjectPtr curveMax;
    float constantMin;
    float constantMax;
};
static_assert(sizeof(ScriptingMinMaxCurve) == 32, "the managed MinMaxCurve is 32 bytes");

/// The managed MinMaxGradient, as the runtime lays it out.
struct ScriptingMinMaxGradient
{
    int32_t mode;
    ScriptingObjectPtr gradientMin;
    ScriptingObjectPtr gradientMax;
    ColorRGBAf colorMin;
    ColorRGBAf colorMax;
};
static_assert(sizeof(ScriptingMinMaxGradient) == 56, "the managed MinMaxGradient is 56 bytes");

/// Fills the fields the native mode uses with the native values and new managed copies of its
/// curves; the others keep what the caller passed. An absent native curve gives null.
void MinMaxCurveToScripting(const MinMaxCurve& native, ScriptingMinMaxCurve& managed);
/// Writes a managed record into a native one and answers the new optimized flag (also stored). A
/// mode outside 0..3 is stored as the two constants' mode; a null curve stores a curve of one key
/// (0, 1), so the value is the multiplier at every time.
bool MinMaxCurveFromScripting(const ScriptingMinMaxCurve& managed, MinMaxCurve& native);

/// The managed record of a native gradient property: the mode, the colours and new managed copies
/// of the gradients the mode uses (null for an absent one).
void MinMaxGradientToScripting(const MinMaxGradient& native, ScriptingMinMaxGradient& managed);
/// Sets the native mode (creating the gradients it needs), then copies the managed colours and
/// gradients in; a null gradient stores the default white one.
void MinMaxGradientFromScripting(const ScriptingMinMaxGradient& managed, MinMaxGradient& native);
