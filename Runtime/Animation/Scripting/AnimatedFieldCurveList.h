#pragma once
// The number and boolean fields of a scripted playable's managed object that one clip drives: per
// bound field its resolved place in the object and a copy of the clip's curve. The playable builds
// the list when a script hands it the clip and evaluates it at its own time every frame. Main
// thread, like the playable's script object.
#include <cstdint>

#include "Runtime/Core/Services/ModuleInterfaceBases.h" // the list's interface and the resolver
#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/ScriptingTypes.h"

class AnimationClip;

/// Managed type codes of the fields a clip may drive.
inline constexpr int32_t kScriptedFieldBoolean = 2;
inline constexpr int32_t kScriptedFieldSingle = 12;
inline constexpr int32_t kScriptedFieldDouble = 13;

/// One driven field: where it is, and the entry's own copy of the clip's curve.
struct AnimatedFieldCurve
{
    ResolvedScriptedField field;
    AnimationCurveFloat curve;

    /// Writes the curve's value at `time` into the object data at `data`: a curve of one key gives
    /// that key's value at any time. Null data is left alone.
    void Evaluate(void* data, float time) const;
    /// A single or double field takes the value; a boolean is true outside (−0.001, 0.001); any
    /// other kind of field is left alone.
    void WriteValue(void* data, float value) const;
};

class AnimatedFieldCurveList final : public AnimatedFieldCurveListInterface
{
public:
    AnimatedFieldCurveList() = default;
    ~AnimatedFieldCurveList() override;
    AnimatedFieldCurveList(const AnimatedFieldCurveList&) = delete;
    AnimatedFieldCurveList& operator=(const AnimatedFieldCurveList&) = delete;

    /// Writes every bound field's value at `time`: a curve of one key gives that key's value at
    /// any time, and a boolean is true outside (−0.001, 0.001). A null object is left alone.
    void Evaluate(ScriptingObjectPtr object, float time) override;

    /// Takes a curve allocated under "Animation".
    void Add(AnimatedFieldCurve* curve) { m_Curves.push_back(curve); }
    size_t GetCurveCount() const { return m_Curves.size(); }
    const AnimatedFieldCurve& GetCurve(size_t index) const { return *m_Curves[index]; }

private:
    dynamic_array<AnimatedFieldCurve*> m_Curves{kMemDynamicArray};
};

/// Binds each float curve of `clip` whose attribute resolves on `object` to a field of an accepted
/// type; the list and its curves are allocated under "Animation". Null without a clip.
AnimatedFieldCurveList* CreateAnimatedFieldCurveList(AnimationClip* clip, ScriptingObjectPtr object,
    ScriptedFieldResolver resolve);
/// Destroys the curves and frees the list; null does nothing.
void DestroyAnimatedFieldCurveList(AnimatedFieldCurveList* list);
