// The engine-backed rows AnimationCurve, Gradient and RectOffset (EngineBackedValueCommands.h);
// their field lists are in Runtime/Serialization/MathTypes. The functions are supplied to the tables
// from a static initializer (BuiltinTypeTransferTable.h).
#include "Runtime/Mono/ScriptSerialization/EngineBackedValueCommands.h"

#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Math/Gradient/Gradient.h"
#include "Runtime/Math/RectOffset.h"
#include "Runtime/Serialization/MathTypes/AnimationCurveTransfer.h"
#include "Runtime/Serialization/MathTypes/GradientTransfer.h"
#include "Runtime/Serialization/MathTypes/RectOffsetTransfer.h"

// The whole value, keys included; a curve's evaluation caches start over.
template<>
void EngineBackedValues::AssignEngineValue<AnimationCurveFloat>(AnimationCurveFloat& to, const AnimationCurveFloat& from)
{
    to = from;
    to.InvalidateCache();
}

namespace
{
struct EngineValueCommandRegistration
{
    EngineValueCommandRegistration()
    {
        EngineBackedValues::RegisterEngineValueRow<AnimationCurveFloat>(kRowAnimationCurve);
        EngineBackedValues::RegisterEngineValueRow<Gradient>(kRowGradient);
        EngineBackedValues::RegisterEngineValueRow<RectOffset>(kRowRectOffset);
    }
};
const EngineValueCommandRegistration g_EngineValueCommandRegistration;
} // namespace
