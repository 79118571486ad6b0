/*
 * Turns named curves into a streamed muscle clip in stages: each curve is sorted into a muscle
 * slot or a component of a transform value, all are laid out in one order, their keys are
 * converted, and the clip is written. That order ties the stages together, since the bindings
 * follow the value curves and a muscle slot stores its curve's place behind them. Failures return
 * null with a text in the error string, and blocks already taken stay with the allocator.
 */
#include "Runtime/Animation/Avatar/Tests/NamedCurveClip.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Runtime/Animation/Blobs/Clip.h"
#include "Runtime/Animation/Blobs/ClipMuscleConstant.h"
#include "Runtime/Animation/Blobs/ClipSampler.h"
#include "Runtime/Animation/ClipEvaluation/ClipMusclePose.h"
#include "Runtime/Animation/ClipEvaluation/MuscleSlotAccess.h"
#include "Runtime/Animation/ClipEvaluation/StreamedClipBuilder.h"
#include "Runtime/Animation/Humanoid/MuscleBindingNames.h"
#include "Runtime/Animation/Binding/BoundCurve.h"
#include "Runtime/Animation/Clips/ClipClassIDs.h"
#include "Runtime/Memory/Hashing/Crc32.h"

namespace
{
// The prefix includes its colon. The position of a letter in components is the component's index,
// and the length of that string is the number of curves a value needs.
struct ValueKind
{
    const char* prefix;
    uint32_t attribute;
    const char* components;
};
constexpr ValueKind kValueKinds[] = {{"position:", kBindTransformPosition, "xyz"}, {"rotation:", kBindTransformRotation, "xyzw"},
    {"scale:", kBindTransformScale, "xyz"}};

// "position:Rig/A.x" and the like: the value's kind, path and component; false for anything else.
bool ParseValueSlot(const std::string& slot, const ValueKind*& kind, std::string& path, int32_t& component)
{
    // For "rotation:Rig/A.w" the prefix has 9 characters and the last dot is at 14, which gives
    // the path "Rig/A" and component 3. The outputs are written only on success.
    for (const ValueKind& k : kValueKinds)
    {
        const size_t length = std::strlen(k.prefix);
        if (slot.compare(0, length, k.prefix) != 0)
            continue;
        // The last dot is taken, so a path may contain dots itself. The checks then refuse an
        // empty path, as in "position:.x", and anything but one character after the dot.
        const size_t dot = slot.rfind('.');
        if (dot == std::string::npos || dot <= length || dot + 2 != slot.size())
            return false;
        const char* at = std::strchr(k.components, slot[dot + 1]);
        if (at == nullptr)
            return false;
        kind = &k;
        path = slot.substr(length, dot - length);
        component = int32_t(at - k.components);
        return true;
    }
    return false;
}

// A transform value being collected from its curves, which may arrive in any order. A null pointer
// marks a component not given yet; the fourth stays null for kinds with only x, y and z. The
// pointers refer to the caller's curves.
struct BoundValue
{
    const ValueKind* kind;
    std::string path;
    const NamedCurve* curves[4];
};
} // namespace

ClipMuscleConstant* BuildNamedCurveClip(const std::vector<NamedCurve>& curves, bool loop, BlobAllocator& allocator,
    std::string& error, dynamic_array<GenericBinding>* bindings)
{
    std::vector<BoundValue> values;
    std::vector<std::pair<int32_t, const NamedCurve*>> muscles;
    for (const NamedCurve& curve : curves)
    {
        // Refusing an empty list here also ensures that a first and a last key exist when the time
        // range is computed.
        if (curve.keys.empty() || curve.keys.size() % 4 != 0)
        {
            error = "the keys of '" + curve.slot + "' are not four numbers each";
            return nullptr;
        }
        // Muscle slots are tried first, by the checksum of the whole name; a negative result means
        // the name is no muscle slot.
        const int32_t slot =
            FindMuscleBindingSlot(Crc32End(Crc32Update(Crc32Begin(), curve.slot.data(), curve.slot.size())));
        if (slot >= 0)
        {
            muscles.emplace_back(slot, &curve);
            continue;
        }
        const ValueKind* kind = nullptr;
        std::string path;
        int32_t component = 0;
        if (!ParseValueSlot(curve.slot, kind, path, component))
        {
            error = "'" + curve.slot + "' names no muscle curve slot or value";
            return nullptr;
        }
        if (bindings == nullptr)
        {
            error = "'" + curve.slot + "' drives a value, and this clip binds none";
            return nullptr;
        }
        BoundValue* value = nullptr;
        // Comparing kind pointers is enough because they all point into kValueKinds.
        for (BoundValue& known : values)
            if (known.kind == kind && known.path == path)
                value = &known;
        if (value == nullptr)
        {
            // The pointer is used only until the end of this iteration, as a later push_back may
            // move the elements.
            values.push_back(BoundValue{kind, path, {nullptr, nullptr, nullptr, nullptr}});
            value = &values.back();
        }
        if (value->curves[component] != nullptr)
        {
            error = "'" + curve.slot + "' is given twice";
            return nullptr;
        }
        value->curves[component] = &curve;
    }

    // The clip's curves: each value's components in order, then the muscle curves.
    std::vector<const NamedCurve*> ordered;
    // Without bindings any value curve was already refused above, so the loop below has nothing to
    // run over and never uses the null pointer.
    if (bindings != nullptr)
        bindings->clear();
    for (const BoundValue& value : values)
    {
        const size_t count = std::strlen(value.kind->components);
        for (size_t c = 0; c < count; ++c)
        {
            if (value.curves[c] == nullptr)
            {
                error = std::string("'") + value.kind->prefix + value.path + "' has no curve for " + value.kind->components[c];
                return nullptr;
            }
            ordered.push_back(value.curves[c]);
        }
        // One binding stands for all three or four curves of a value, and it holds the path only
        // as a checksum.
        GenericBinding binding;
        binding.path = Crc32End(Crc32Update(Crc32Begin(), value.path.data(), value.path.size()));
        binding.attribute = value.kind->attribute;
        binding.typeID = kClipTransformClassID;
        bindings->push_back(binding);
    }
    // With one position and one rotation this is 7, so the first muscle becomes curve 7.
    const size_t firstMuscle = ordered.size();
    for (const auto& muscle : muscles)
        ordered.push_back(muscle.second);

    std::vector<AnimationCurveFloat> built;
    // Both ends begin at 0, so the range always includes time 0: keys from 1 to 2 give 0 to 2.
    // Only the first and last key are read, so the keys must be in time order.
    float start = 0.0f, stop = 0.0f;
    for (const NamedCurve* curve : ordered)
    {
        AnimationCurveFloat keys;
        for (size_t k = 0; k < curve->keys.size(); k += 4)
            keys.GetKeys().push_back(Keyframe<float>(curve->keys[k], curve->keys[k + 1], curve->keys[k + 2], curve->keys[k + 3]));
        keys.InvalidateCache();
        start = std::min(start, keys.GetKey(0).time);
        stop = std::max(stop, keys.GetKey(keys.GetKeyCount() - 1).time);
        built.push_back(keys);
    }
    Clip* clip = CreateClip(allocator);
    StreamedClipBuilder* builder = CreateStreamedClipBuilder(uint32_t(built.size()), 0);
    for (size_t i = 0; i < built.size(); ++i)
        AddStreamedFloatCurve(*builder, int32_t(i), built[i]);
    // The builder is destroyed whether or not the write succeeded, and a failure at any of these
    // steps ends in the same null constant.
    const bool written = clip != nullptr && WriteStreamedClip(*builder, clip->m_StreamedClip, allocator);
    DestroyStreamedClipBuilder(builder);
    ClipMuscleConstant* constant = written ? CreateClipMuscleConstant(clip, allocator) : nullptr;
    if (constant == nullptr)
    {
        error = "out of memory";
        return nullptr;
    }
    bool human = false;
    for (size_t i = 0; i < muscles.size(); ++i)
    {
        // Links the muscle slot to its curve in the clip. One slot at or past
        // kMuscleBindingGoalBegin is enough to make the clip count as human in the call below.
        constant->m_IndexArray[uint32_t(muscles[i].first)] = int32_t(firstMuscle + i);
        human = human || muscles[i].first >= kMuscleBindingGoalBegin;
    }
    constant->m_StartTime = start;
    constant->m_StopTime = stop;
    constant->m_LoopTime = loop;
    // Called once the slots, times and loop flag are in place, since it is given the constant
    // itself to work on.
    if (!BuildClipMuscleStartStop(*constant, human, allocator))
    {
        error = "out of memory";
        return nullptr;
    }
    return constant;
}

