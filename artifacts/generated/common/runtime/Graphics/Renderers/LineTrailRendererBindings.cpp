// The internal calls of LineRenderer and TrailRenderer. Both classes keep their look in a shared
// LineParameters record, which these bindings read directly and write only after making it
// private to the renderer (MakeLineParametersUnique, the copy the trail's animated width also
// uses). The components themselves are the line subsystem's and reach the bindings through its
// LineTrailRendererServices: without them, or for an object the services do not know, every
// instance call raises the table style's NullReferenceException. Colours cross quantised to 8 bits
// per channel. The null and empty curve, the null gradient and the null position arrays are
// refused before the renderer is looked up.
#include <cstdint>
#include <new>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Math/Gradient/Gradient.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Object/Object.h"
#include "Runtime/Rendering/Renderers/LineParameters.h"
#include "Runtime/Rendering/Renderers/LineTrailRendererServices.h"
#include "Runtime/Rendering/Renderers/TrailRendererAnimationBinding.h"

namespace
{
/// The rows of the managed curve and gradient classes in the core class table.
constexpr int kLineTrailCoreRowAnimationCurve = 2;
constexpr int kLineTrailCoreRowGradient = 66;

// The messages are handed over as the argument of a "%s" format, so their text is not itself read
// as a format string.
constexpr const char* kLineTrailNullWidthCurve = "Setting a NULL widthCurve is not valid";
constexpr const char* kLineTrailNullColorGradient = "Setting a NULL colorGradient is not valid";
constexpr const char* kLineTrailNullPositions = "positions is null";

// Chosen at compile time as a template argument. It decides which lookup finds the renderer and
// which of the paired services calls run; the width, colour and plain settings code is otherwise
// the same for both classes, since both keep a LineParameters record.
enum class LineTrailKind
{
    kLine,
    kTrail,
};

/// The renderer behind a wrapper, the services that reach it and the slot of its settings.
struct LineTrailTarget
{
    // The target owns none of the three. It is built anew in each binding call and used up there,
    // because a renderer or its record may be gone or replaced by the next call.
    Object& renderer;
    LineTrailRendererServices& services;
    // A reference to the holder's own pointer rather than a copy of it, so that a write which
    // moves the renderer to a private record can put the new pointer where the renderer will find
    // it.
    LineParameters*& slot;
};

// Goes from wrapper to native object, from there through the services to the holder, and from the
// holder to its record slot. A failure at any step leaves the holder null or the slot empty, so
// they all end in the one raise below. The calls that work on the record and those that go to the
// services both start here.
template<LineTrailKind kind>
LineTrailTarget LineTrailTargetOrRaise(ScriptingObjectPtr self)
{
    // The lookup that returns null is used, not the raising one, so a destroyed renderer takes the
    // same path as missing services. The type is plain Object; whether it is a line or a trail is
    // settled by the services' Find call.
    Object* renderer = NativeOrNull<Object>(self);
    LineTrailRendererServices* services = GetLineTrailRendererServices();
    LineParametersHolder* holder = nullptr;
    // Both pointers are needed before either is dereferenced. If one is missing the holder stays
    // null and the check below raises.
    if (renderer != nullptr && services != nullptr)
    {
        holder = kind == LineTrailKind::kLine ? services->FindLineRenderer(*renderer)
                                              : services->FindTrailRenderer(*renderer);
    }
    // A renderer without a record cannot be read: it counts as missing.
    if (holder == nullptr || holder->GetLineParametersSlot() == nullptr)
        RaiseNullReferenceException();
    // Reached only with a holder and a record, since the raise does not return; readers can
    // therefore dereference the slot without a check of their own.
    return {*renderer, *services, holder->GetLineParametersSlot()};
}

// The record may be shared with other renderers, which is why it comes back const. The reference
// should not be kept across a write or a managed allocation: a write can give the renderer another
// record.
template<LineTrailKind kind>
const LineParameters& LineTrailRecordForRead(ScriptingObjectPtr self)
{
    return *LineTrailTargetOrRaise<kind>(self).slot;
}

// The target is resolved first, so a missing renderer raises before a copy is made. The result is
// the record after it was made private; a reference taken earlier for reading may still name the
// shared one.
template<LineTrailKind kind>
LineParameters& LineTrailRecordForWrite(ScriptingObjectPtr self)
{
    return MakeLineParametersUnique(LineTrailTargetOrRaise<kind>(self).slot);
}

/// One channel as a byte: clamped to [0, 1] (NaN as 0), times 255, plus 0.5, truncated.
uint8_t LineTrailQuantizeChannel(float value)
{
    // The negated form is what catches NaN along with zero and negatives: NaN > 0 is false, so the
    // negation is true. Written as value <= 0, the test would let NaN through to the cast at the
    // end, where the conversion is undefined.
    if (!(value > 0.0f))
        return 0;
    // Also takes infinity and bright colours above 1, so the product below stays inside the range
    // of a byte.
    if (value >= 1.0f)
        return 255;
    // Adding 0.5 before the cut rounds to the nearest byte: 0.5 gives 127.5 + 0.5 = 128, 0.2 gives
    // 51.5 and so 51, and 0.001 gives 0.755 and so 0. The largest float below 1 stays under 256.
    return static_cast<uint8_t>(value * 255.0f + 0.5f);
}

/// The colour as scripts read it back: each channel's byte divided by 255.
ColorRGBAf LineTrailQuantize(const ColorRGBAf& color)
{
    // A channel of 0.5 becomes byte 128 and reads back as about 0.502; 2.0 becomes 1.0. A value
    // that has been through here once keeps its byte the second time, so a script that writes back
    // the colour it read does not make it drift.
    const auto channel = [](float value) { return float(LineTrailQuantizeChannel(value)) / 255.0f; };
    return ColorRGBAf(channel(color.r), channel(color.g), channel(color.b), channel(color.a));
}

/// The index of a gradient's last colour or alpha key; a count past the slots reads the last slot.
int LineTrailLastKey(uint8_t count)
{
    const int used = count < Gradient::kMaxKeys ? count : Gradient::kMaxKeys;
    // A count of 0 gives slot 0 instead of -1, so callers can index the key array without a check
    // of their own. A count of 3 gives 2.
    return used > 0 ? used - 1 : 0;
}

// ---- Width ----------------------------------------------------------------------------------

template<LineTrailKind kind>
float LineTrailGetWidthMultiplier(ScriptingObjectPtr self)
{
    // The factor alone, as stored; the start and end widths are this factor times a key's value.
    return LineTrailRecordForRead<kind>(self).widthMultiplier;
}

// The curve's keys are left as they are, so the widths read through them scale with the factor: a
// first key of 0.5 reads as start width 1 at multiplier 2 and as 2 at multiplier 4.
template<LineTrailKind kind>
void LineTrailSetWidthMultiplier(ScriptingObjectPtr self, float value)
{
    LineTrailRecordForWrite<kind>(self).widthMultiplier = value;
}

// A curve without keys (which no script can set) has no width: 0, as the curve evaluates.
template<LineTrailKind kind>
float LineTrailGetStartWidth(ScriptingObjectPtr self)
{
    // Curve and multiplier are taken from one record reference, so both belong to the same lookup.
    const LineParameters& record = LineTrailRecordForRead<kind>(self);
    const AnimationCurveFloat& curve = record.widthCurve;
    // This is the value of the first key whatever its time, not the curve evaluated at time 0.
    return curve.GetKeyCount() > 0 ? curve.GetKey(0).value * record.widthMultiplier : 0.0f;
}

template<LineTrailKind kind>
float LineTrailGetEndWidth(ScriptingObjectPtr self)
{
    const LineParameters& record = LineTrailRecordForRead<kind>(self);
    const AnimationCurveFloat& curve = record.widthCurve;
    const int count = curve.GetKeyCount();
    // With a single key the first and the last are the same, so the end width equals the start
    // width until the end width is set.
    return count > 0 ? curve.GetKey(count - 1).value * record.widthMultiplier : 0.0f;
}

// A curve without keys gets its first key at time 0, as the end width adds one at time 1.
template<LineTrailKind kind>
void LineTrailSetStartWidth(ScriptingObjectPtr self, float width)
{
    LineParameters& record = LineTrailRecordForWrite<kind>(self);
    // The division undoes the multiplication of the getter, because the curve holds widths before
    // scaling: width 3 at multiplier 2 is stored as 1.5 and reads back as 3.
    const float value = width / record.widthMultiplier;
    AnimationCurveFloat& curve = record.widthCurve;
    if (curve.GetKeyCount() == 0)
    {
        curve.AddKey(Keyframe<float>(0.0f, value));
        return;
    }
    // Only the value changes; the key keeps its time and its other settings.
    curve.GetKeys()[0].value = value;
    // The value was written straight into the key array, where the curve cannot notice it. Without
    // this call, evaluation could go on with data cached from the old value.
    curve.InvalidateCache();
}

// A curve of one key (or none) gains a key at time 1, so it runs from its first key to the end.
template<LineTrailKind kind>
void LineTrailSetEndWidth(ScriptingObjectPtr self, float width)
{
    LineParameters& record = LineTrailRecordForWrite<kind>(self);
    // Same scaling as for the start width, so both ends stay comparable in one curve.
    const float value = width / record.widthMultiplier;
    AnimationCurveFloat& curve = record.widthCurve;
    const int count = curve.GetKeyCount();
    // With one key, the last key is also the first, and overwriting it would change the start
    // width too. With two or more, the last key is changed in place and keeps its time: for keys
    // at 0 and 0.8 it is the one at 0.8 that gets the new width, and no key is added at 1.
    if (count > 1)
    {
        curve.GetKeys()[size_t(count - 1)].value = value;
        curve.InvalidateCache();
        return;
    }
    curve.AddKey(Keyframe<float>(1.0f, value));
}

// The script receives a copy of the curve. Changing it has no effect on the renderer until it is
// handed back through LineTrailSetWidthCurve.
template<LineTrailKind kind>
ScriptingObjectPtr LineTrailGetWidthCurve(ScriptingObjectPtr self)
{
    // The result is dropped on purpose: the call is here for its exception, so a missing renderer
    // is reported before a managed object is created for it.
    LineTrailTargetOrRaise<kind>(self);
    // The managed curve first, so nothing native is held while the runtime allocates; the renderer
    // is then looked up again.
    ScriptingObjectPtr managed = NewScriptingObject(GetCoreScriptingClasses().Class(kLineTrailCoreRowAnimationCurve));
    // Without a managed object there is nothing to own a native curve, so this leaves before one
    // is allocated.
    if (managed == nullptr)
        return nullptr;
    // This second lookup may raise as well. It stands before the native allocation, so in that
    // case no native block is left without an owner.
    const AnimationCurveFloat& width = LineTrailRecordForRead<kind>(self).widthCurve;
    // Under the label the managed curve's clean-up frees with.
    void* block = AllocateMemory(sizeof(AnimationCurveFloat), alignof(AnimationCurveFloat), kMemAnimation);
    // The curve is copy-constructed into the block and tied to the managed object, which is its
    // owner from here on.
    ConnectWrapperToNative(managed, new (block) AnimationCurveFloat(width));
    return managed;
}

// An empty curve is refused as a missing one: the width calls need a first and a last key.
template<LineTrailKind kind>
void LineTrailSetWidthCurve(ScriptingObjectPtr self, ScriptingObjectPtr curve)
{
    // The curve is read from the script's wrapper before the renderer is touched, so the argument
    // error comes first when both are bad.
    const auto* source = static_cast<const AnimationCurveFloat*>(GetWrapperNativePointer(curve));
    if (source == nullptr || source->GetKeyCount() == 0)
        RaiseNullReferenceExceptionMessage("%s", kLineTrailNullWidthCurve);
    // Asked for only after the curve was accepted: a refused call does not split a record that
    // several renderers share.
    AnimationCurveFloat& width = LineTrailRecordForWrite<kind>(self).widthCurve;
    // The key array keeps its block (and label) where it is large enough.
    width.m_Curve = source->m_Curve;
    // The settings are copied one by one next to the keys, and the cache is left out of the copy.
    width.m_PreInfinity = source->m_PreInfinity;
    width.m_PostInfinity = source->m_PostInfinity;
    width.m_RotationOrder = source->m_RotationOrder;
    // The cache still describes the old keys at this point, so it is dropped once keys and
    // settings are all in place.
    width.InvalidateCache();
}

// ---- Colours --------------------------------------------------------------------------------

template<LineTrailKind kind>
void LineTrailGetStartColor(ScriptingObjectPtr self, ColorRGBAf* value)
{
    // Checked ahead of the lookup, so a null pointer is reported as an argument error even if the
    // renderer is missing too.
    RaiseArgumentNullIfNull(value, "value");
    *value = LineTrailQuantize(LineTrailRecordForRead<kind>(self).colorGradient.m_Keys[0]);
}

template<LineTrailKind kind>
void LineTrailGetEndColor(ScriptingObjectPtr self, ColorRGBAf* value)
{
    RaiseArgumentNullIfNull(value, "value");
    // The end colour is evaluated at the end of the gradient's stored time range, not read from
    // one key, because the last colour key and the last alpha key can lie in different slots. The
    // start can be read directly, since both kinds of key begin in slot 0.
    const Gradient& gradient = LineTrailRecordForRead<kind>(self).colorGradient;
    *value = LineTrailQuantize(gradient.EvaluateAtStoredTime(float(Gradient::kTimeScale)));
}

template<LineTrailKind kind>
void LineTrailSetStartColor(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    RaiseArgumentNullIfNull(value, "value");
    // Rounded before it is stored, so the gradient holds exactly what the start colour getter will
    // return.
    const ColorRGBAf color = LineTrailQuantize(*value);
    // Slot 0 carries the first colour key in r, g, b and the first alpha key in a, so one
    // assignment sets both. Their times are stored apart and do not change.
    LineTrailRecordForWrite<kind>(self).colorGradient.m_Keys[0] = color;
}

// Sets the last colour key and the last alpha key separately, since the two kinds have their own
// counts and times but share the slots of one key array. With 1 colour key and 3 alpha keys, the
// colour key count rises to 2, the colour goes to slot 1 and the alpha to slot 2.
template<LineTrailKind kind>
void LineTrailSetEndColor(ScriptingObjectPtr self, const ColorRGBAf* value)
{
    RaiseArgumentNullIfNull(value, "value");
    const ColorRGBAf color = LineTrailQuantize(*value);
    Gradient& gradient = LineTrailRecordForWrite<kind>(self).colorGradient;
    // With fewer than two colour keys the last one would be slot 0, and writing it would overwrite
    // the start colour. Slot 1 becomes the last key instead, at the end of the time range. A
    // gradient that already has two or more keeps its last key's time.
    if (gradient.m_NumColorKeys < 2)
    {
        // The count is raised before LineTrailLastKey reads it below; otherwise the colour would
        // still go to slot 0.
        gradient.m_NumColorKeys = 2;
        gradient.m_ColorTimes[1] = Gradient::kTimeScale;
    }
    // Decided apart from the colour keys: a gradient may lack a second key of one kind and have
    // several of the other.
    if (gradient.m_NumAlphaKeys < 2)
    {
        gradient.m_NumAlphaKeys = 2;
        gradient.m_AlphaTimes[1] = Gradient::kTimeScale;
    }
    // Only r, g and b are written, because the a of this slot belongs to the alpha key with the
    // same index. With 3 colour keys and 2 alpha keys, slot 2 gets the colour and slot 1 the
    // alpha, and the middle colour in slot 1 survives.
    ColorRGBAf& last = gradient.m_Keys[LineTrailLastKey(gradient.m_NumColorKeys)];
    last.r = color.r;
    last.g = color.g;
    last.b = color.b;
    gradient.m_Keys[LineTrailLastKey(gradient.m_NumAlphaKeys)].a = color.a;
}

// Follows the order of LineTrailGetWidthCurve: check the renderer, create the managed object, look
// the renderer up again, then allocate and copy. The script gets its own gradient, not a view of
// the renderer's.
template<LineTrailKind kind>
ScriptingObjectPtr LineTrailGetColorGradient(ScriptingObjectPtr self)
{
    LineTrailTargetOrRaise<kind>(self);
    ScriptingObjectPtr managed = NewScriptingObject(GetCoreScriptingClasses().Class(kLineTrailCoreRowGradient));
    if (managed == nullptr)
        return nullptr;
    const Gradient& gradient = LineTrailRecordForRead<kind>(self).colorGradient;
    // As with the width curve, the label chosen here has to be the one the block is later freed
    // under.
    void* block = AllocateMemory(sizeof(Gradient), alignof(Gradient), kMemNewDelete);
    ConnectWrapperToNative(managed, new (block) Gradient(gradient));
    return managed;
}

// Takes over keys, counts and times as a whole. Unlike the start and end colour calls it does not
// pass through LineTrailQuantize, so a channel of 0.5 stays 0.5 in the record while the start
// colour getter reports it as 128 / 255.
template<LineTrailKind kind>
void LineTrailSetColorGradient(ScriptingObjectPtr self, ScriptingObjectPtr gradient)
{
    const auto* source = static_cast<const Gradient*>(GetWrapperNativePointer(gradient));
    // There is no check for an empty gradient as there is for an empty curve: the colour calls
    // cope with fewer than two keys.
    if (source == nullptr)
        RaiseNullReferenceExceptionMessage("%s", kLineTrailNullColorGradient);
    LineTrailRecordForWrite<kind>(self).colorGradient = *source;
}

// ---- Settings stored unchanged ----------------------------------------------------------------

template<LineTrailKind kind, class Field, Field LineParameters::*member>
Field LineTrailGetField(ScriptingObjectPtr self)
{
    // The field is a template argument, so each use in the macro below names its member at compile
    // time, and its type must match that member's exactly.
    return LineTrailRecordForRead<kind>(self).*member;
}

// The record is made private even when the new value equals the old one, as there is no comparison
// first. The value goes in as the script gave it.
template<LineTrailKind kind, class Field, Field LineParameters::*member>
void LineTrailSetField(ScriptingObjectPtr self, Field value)
{
    LineTrailRecordForWrite<kind>(self).*member = value;
}

// ---- Points ---------------------------------------------------------------------------------

template<LineTrailKind kind>
int32_t LineTrailGetPositions(ScriptingObjectPtr self, ScriptingArrayPtr positions)
{
    // A null array is an ArgumentException with its own text here, not the ArgumentNullException
    // that the pointer parameters raise.
    if (positions == nullptr)
        RaiseArgumentException("%s", kLineTrailNullPositions);
    // Points belong to the component and not to the LineParameters record, so the calls from here
    // on go through the services and leave a shared record shared.
    LineTrailTarget target = LineTrailTargetOrRaise<kind>(self);
    int32_t length = 0;
    // Points into the script's own array, so what the services write is what the script sees, with
    // no copying back. The call also fills in length, which tells the services how much room there
    // is.
    Vector3f* elements = ScriptingArrayElements<Vector3f>(positions, length);
    return kind == LineTrailKind::kLine ? target.services.LineGetPositions(target.renderer, elements, length)
                                        : target.services.TrailGetPositions(target.renderer, elements, length);
}

template<LineTrailKind kind>
void LineTrailGetPosition(ScriptingObjectPtr self, int32_t index, Vector3f* value)
{
    RaiseArgumentNullIfNull(value, "value");
    // The index is handed on as it came; what counts as a valid one is for the services to decide,
    // as they know the number of points.
    LineTrailTarget target = LineTrailTargetOrRaise<kind>(self);
    *value = kind == LineTrailKind::kLine ? target.services.LineGetPosition(target.renderer, index)
                                          : target.services.TrailGetPosition(target.renderer, index);
}

template<LineTrailKind kind>
int32_t LineTrailGetPositionCount(ScriptingObjectPtr self)
{
    LineTrailTarget target = LineTrailTargetOrRaise<kind>(self);
    return kind == LineTrailKind::kLine ? target.services.LineGetPositionCount(target.renderer)
                                        : target.services.TrailGetPositionCount(target.renderer);
}

// Short form for the calls that only LineRenderer has. They raise under the same conditions as the
// shared ones, including for an object that the line lookup does not know.
LineTrailTarget LineOrRaise(ScriptingObjectPtr self)
{
    return LineTrailTargetOrRaise<LineTrailKind::kLine>(self);
}

// The counterpart for the calls that only TrailRenderer has, using the trail lookup.
LineTrailTarget TrailOrRaise(ScriptingObjectPtr self)
{
    return LineTrailTargetOrRaise<LineTrailKind::kTrail>(self);
}

// The calls both classes share, named for the registration of each class.
#define QUELT_LINE_TRAIL_SHARED_BINDINGS(Class, kind)                                               \
    float Class##_get_widthMultiplier(ScriptingObjectPtr self)                                      \
    {                                                                                               \
        return LineTrailGetWidthMultiplier<kind>(self);                                             \
    }                                                                                               \
    void Class##_set_widthMultiplier(ScriptingObjectPtr self, float value)                          \
    {                                                                                               \
        LineTrailSetWidthMultiplier<kind>(self, value);                                             \
    }                                                                                               \
    float Class##_get_startWidth(ScriptingObjectPtr self)                                           \
    {                                                                                               \
        return LineTrailGetStartWidth<kind>(self);                                                  \
    }                                                                                               \
    float Class##_get_endWidth(ScriptingObjectPtr self)                                             \
    {                                                                                               \
        return LineTrailGetEndWidth<kind>(self);                                                    \
    }                                                                                               \
    void Class##_set_startWidth(ScriptingObjectPtr self, float width)                               \
    {                                                                                               \
        LineTrailSetStartWidth<kind>(self, width);                                                  \
    }                                                                                               \
    void Class##_set_endWidth(ScriptingObjectPtr self, float width)                                 \
    {                                                                                               \
        LineTrailSetEndWidth<kind>(self, width);                                                    \
    }                                                                                               \
    ScriptingObjectPtr Class##_get_widthCurve(ScriptingObjectPtr self)                              \
    {                                                                                               \
        return LineTrailGetWidthCurve<kind>(self);                                                  \
    }                                                                                               \
    void Class##_set_widthCurve(ScriptingObjectPtr self, ScriptingObjectPtr curve)                  \
    {                                                                                               \
        LineTrailSetWidthCurve<kind>(self, curve);                                                  \
    }                                                                                               \
    void Class##_INTERNAL_get_startColor(ScriptingObjectPtr self, ColorRGBAf* value)                \
    {                                                                                               \
        LineTrailGetStartColor<kind>(self, value);                                                  \
    }                                                                                               \
    void Class##_INTERNAL_get_endColor(ScriptingObjectPtr self, ColorRGBAf* value)                  \
    {                                                                                               \
        LineTrailGetEndColor<kind>(self, value);                                                    \
    }                                                                                               \
    void Class##_INTERNAL_set_startColor(ScriptingObjectPtr self, const ColorRGBAf* value)          \
    {                                                                                               \
        LineTrailSetStartColor<kind>(self, value);                                                  \
    }                                                                                               \
    void Class##_INTERNAL_set_endColor(ScriptingObjectPtr self, const ColorRGBAf* value)            \
    {                                                                                               \
        LineTrailSetEndColor<kind>(self, value);                                                    \
    }                                                                                               \
    ScriptingObjectPtr Class##_get_colorGradient(ScriptingObjectPtr self)                           \
    {                                                                                               \
        return LineTrailGetColorGradient<kind>(self);                                               \
    }                                                                                               \
    void Class##_set_colorGradient(ScriptingObjectPtr self, ScriptingObjectPtr gradient)            \
    {                                                                                               \
        LineTrailSetColorGradient<kind>(self, gradient);                                            \
    }                                                                                               \
    int32_t Class##_get_numCornerVertices(ScriptingObjectPtr self)                                  \
    {                                                                                               \
        return LineTrailGetField<kind, int32_t, &LineParameters::numCornerVertices>(self);          \
    }                                                                                               \
    void Class##_set_numCornerVertices(ScriptingObjectPtr self, int32_t value)                      \
    {                                                                                               \
        LineTrailSetField<kind, int32_t, &LineParameters::numCornerVertices>(self, value);          \
    }                                                                                               \
    int32_t Class##_get_numCapVertices(ScriptingObjectPtr self)                                     \
    {                                                                                               \
        return LineTrailGetField<kind, int32_t, &LineParameters::numCapVertices>(self);             \
    }                                                                                               \
    void Class##_set_numCapVertices(ScriptingObjectPtr self, int32_t value)                         \
    {                                                                                               \
        LineTrailSetField<kind, int32_t, &LineParameters::numCapVertices>(self, value);             \
    }                                                                                               \
    int32_t Class##_get_alignment(ScriptingObjectPtr self)                                          \
    {                                                                                               \
        return LineTrailGetField<kind, int32_t, &LineParameters::alignment>(self);                  \
    }                                                                                               \
    void Class##_set_alignment(ScriptingObjectPtr self, int32_t value)                              \
    {                                                                                               \
        LineTrailSetField<kind, int32_t, &LineParameters::alignment>(self, value);                  \
    }                                                                                               \
    int32_t Class##_get_textureMode(ScriptingObjectPtr self)                                        \
    {                                                                                               \
        return LineTrailGetField<kind, int32_t, &LineParameters::textureMode>(self);                \
    }                                                                                               \
    void Class##_set_textureMode(ScriptingObjectPtr self, int32_t value)                            \
    {                                                                                               \
        LineTrailSetField<kind, int32_t, &LineParameters::textureMode>(self, value);                \
    }                                                                                               \
    bool Class##_get_generateLightingData(ScriptingObjectPtr self)                                  \
    {                                                                                               \
        return LineTrailGetField<kind, bool, &LineParameters::generateLightingData>(self);          \
    }                                                                                               \
    void Class##_set_generateLightingData(ScriptingObjectPtr self, uint8_t value)                   \
    {                                                                                               \
        LineTrailSetField<kind, bool, &LineParameters::generateLightingData>(self, value != 0);     \
    }                                                                                               \
    int32_t Class##_GetPositions(ScriptingObjectPtr self, ScriptingArrayPtr positions)              \
    {                                                                                               \
        return LineTrailGetPositions<kind>(self, positions);                                        \
    }                                                                                               \
    void Class##_INTERNAL_CALL_GetPosition(ScriptingObjectPtr self, int32_t index, Vector3f* value) \
    {                                                                                               \
        LineTrailGetPosition<kind>(self, index, value);                                             \
    }                                                                                               \
    int32_t Class##_get_positionCount(ScriptingObjectPtr self)                                      \
    {                                                                                               \
        return LineTrailGetPositionCount<kind>(self);                                               \
    }

// Each expansion defines ordinary functions such as TrailRenderer_get_startWidth. They sit in an
// unnamed namespace and cannot be named from another translation unit, so the registration include
// has to follow in this same file, after the namespace closes.
QUELT_LINE_TRAIL_SHARED_BINDINGS(TrailRenderer, LineTrailKind::kTrail)
QUELT_LINE_TRAIL_SHARED_BINDINGS(LineRenderer, LineTrailKind::kLine)
#undef QUELT_LINE_TRAIL_SHARED_BINDINGS

// ---- TrailRenderer only ---------------------------------------------------------------------

float TrailRenderer_get_time(ScriptingObjectPtr self)
{
    // The trail's time is held by the component, so it is read through the services and not from
    // the shared record.
    LineTrailTarget target = TrailOrRaise(self);
    return target.services.TrailGetTime(target.renderer);
}

void TrailRenderer_set_time(ScriptingObjectPtr self, float seconds)
{
    // No record is made private here, unlike in the width and colour setters: the value goes
    // straight to this one component.
    LineTrailTarget target = TrailOrRaise(self);
    target.services.TrailSetTime(target.renderer, seconds);
}

float TrailRenderer_get_minVertexDistance(ScriptingObjectPtr self)
{
    LineTrailTarget target = TrailOrRaise(self);
    return target.services.TrailGetMinVertexDistance(target.renderer);
}

void TrailRenderer_set_minVertexDistance(ScriptingObjectPtr self, float distance)
{
    // The distance is passed on unchanged; this binding sets no range for it.
    LineTrailTarget target = TrailOrRaise(self);
    target.services.TrailSetMinVertexDistance(target.renderer, distance);
}

bool TrailRenderer_get_autodestruct(ScriptingObjectPtr self)
{
    LineTrailTarget target = TrailOrRaise(self);
    return target.services.TrailGetAutodestruct(target.renderer);
}

void TrailRenderer_set_autodestruct(ScriptingObjectPtr self, uint8_t value)
{
    LineTrailTarget target = TrailOrRaise(self);
    // A managed bool arrives as a byte, and any non-zero byte counts as true.
    target.services.TrailSetAutodestruct(target.renderer, value != 0);
}

void TrailRenderer_Clear(ScriptingObjectPtr self)
{
    // The settings record is not touched by this binding; the request goes to the component alone.
    LineTrailTarget target = TrailOrRaise(self);
    target.services.TrailClear(target.renderer);
}

// ---- LineRenderer only ----------------------------------------------------------------------

void LineRenderer_set_positionCount(ScriptingObjectPtr self, int32_t count)
{
    // Line only: for a trail, scripts can read the number of points through the shared getter but
    // have no call here to set it.
    LineTrailTarget target = LineOrRaise(self);
    target.services.LineSetPositionCount(target.renderer, count);
}

void LineRenderer_INTERNAL_CALL_SetPosition(ScriptingObjectPtr self, int32_t index, const Vector3f* position)
{
    // The position is dereferenced further down, so null has to be ruled out first; the renderer
    // is looked up after that.
    RaiseArgumentNullIfNull(position, "position");
    LineTrailTarget target = LineOrRaise(self);
    target.services.LineSetPosition(target.renderer, index, *position);
}

void LineRenderer_SetPositions(ScriptingObjectPtr self, ScriptingArrayPtr positions)
{
    // Same refusal and text as in LineTrailGetPositions, and likewise ahead of the renderer
    // lookup.
    if (positions == nullptr)
        RaiseArgumentException("%s", kLineTrailNullPositions);
    LineTrailTarget target = LineOrRaise(self);
    int32_t length = 0;
    // The pointer is const because the script's array is only read here. Its length goes along
    // with it, so the services know how many points they were given.
    const Vector3f* elements = ScriptingArrayElements<Vector3f>(positions, length);
    target.services.LineSetPositions(target.renderer, elements, length);
}

void LineRenderer_Simplify(ScriptingObjectPtr self, float tolerance)
{
    // The tolerance is passed on as given, and the points are changed by the component itself, so
    // nothing is returned to the script.
    LineTrailTarget target = LineOrRaise(self);
    target.services.LineSimplify(target.renderer, tolerance);
}

bool LineRenderer_get_useWorldSpace(ScriptingObjectPtr self)
{
    // Held by the component like the loop flag, which is why neither goes through
    // LineTrailGetField.
    LineTrailTarget target = LineOrRaise(self);
    return target.services.LineGetUseWorldSpace(target.renderer);
}

void LineRenderer_set_useWorldSpace(ScriptingObjectPtr self, uint8_t value)
{
    LineTrailTarget target = LineOrRaise(self);
    target.services.LineSetUseWorldSpace(target.renderer, value != 0);
}

bool LineRenderer_get_loop(ScriptingObjectPtr self)
{
    LineTrailTarget target = LineOrRaise(self);
    return target.services.LineGetLoop(target.renderer);
}

void LineRenderer_set_loop(ScriptingObjectPtr self, uint8_t value)
{
    LineTrailTarget target = LineOrRaise(self);
    // Turned into a real bool before it reaches the services, as with the other byte flags.
    target.services.LineSetLoop(target.renderer, value != 0);
}
} // namespace

#include "LineTrailRendererBindings.gen.h"
