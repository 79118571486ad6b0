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
#include "Runtime/Animation/Values/ValueArray.h"
#include "Runtime/Memory/Hashing/Crc32.h"

#include "Runtime/Memory/Hashing/Crc32.h"

namespace
{
// "position:3.x" and the like: the value's kind, index and component; false for anything else.
bool ParseValueSlot(const std::string& slot, uint32_t& kind, uint32_t& index, int32_t& component)
{
    static const struct
    {
        const char* prefix;
        uint32_t kind;
        const char* components;
    } kKinds[] = {{"position:", kValueTypePosition, "xyz"}, {"rotation:", kValueTypeQuaternion, "xyzw"},
        {"scale:", kValueTypeScale, "xyz"}, {"float:", kValueTypeFloat, ""}};
    for (const auto& k : kKinds)
    {
        const size_t length = std::strlen(k.prefix);
        if (slot.compare(0, length, k.prefix) != 0)
            continue;
        const char* digits = slot.c_str() + length;
        char* end = nullptr;
        const unsigned long parsed = std::strtoul(digits, &end, 10);
        if (end == digits || *digits == '-' || parsed > 0xFFFF)
            return false;
        index = uint32_t(parsed);
        kind = k.kind;
        if (k.components[0] == '\0')
        {
            component = 0;
            return *end == '\0';
        }
        if (end[0] != '.' || end[1] == '\0' || end[2] != '\0')
            return false;
        const char* at = std::strchr(k.components, end[1]);
        if (at == nullptr)
            return false;
        component = int32_t(at - k.components);
        return true;
    }
    return false;
}
} // namespace

ClipMuscleConstant* BuildNamedCurveClip(const std::vector<NamedCurve>& curves, bool loop, BlobAllocator& allocator,
    std::string& error, std::vector<NamedCurveValue>* bindings)
{
    std::vector<int32_t> slots;
    std::vector<AnimationCurveFloat> built;
    std::vector<NamedCurveValue> values;
    float start = 0.0f, stop = 0.0f;
    for (const NamedCurve& curve : curves)
    {
        const int32_t slot =
            FindMuscleBindingSlot(Crc32End(Crc32Update(Crc32Begin(), curve.slot.data(), curve.slot.size())));
        uint32_t kind = 0, index = 0;
        int32_t component = 0;
        if (slot < 0 && ParseValueSlot(curve.slot, kind, index, component))
        {
            if (bindings == nullptr)
            {
                error = "'" + curve.slot + "' drives a value, and this clip binds none";
                return nullptr;
            }
            NamedCurveValue* binding = nullptr;
            for (NamedCurveValue& known : values)
                if (known.kind == kind && known.index == index)
                    binding = &known;
            if (binding == nullptr)
            {
                values.push_back(NamedCurveValue{kind, index, {-1, -1, -1, -1}});
                binding = &values.back();
            }
            if (binding->curves[component] >= 0)
            {
                error = "'" + curve.slot + "' is given twice";
                return nullptr;
            }
            binding->curves[component] = int32_t(built.size());
        }
        else if (slot < 0)
        {
            error = "'" + curve.slot + "' names no muscle curve slot or value";
            return nullptr;
        }
        if (curve.keys.empty() || curve.keys.size() % 4 != 0)
        {
            error = "the keys of '" + curve.slot + "' are not four numbers each";
            return nullptr;
        }
        AnimationCurveFloat keys;
        for (size_t k = 0; k < curve.keys.size(); k += 4)
            keys.GetKeys().push_back(Keyframe<float>(curve.keys[k], curve.keys[k + 1], curve.keys[k + 2], curve.keys[k + 3]));
        keys.InvalidateCache();
        start = std::min(start, keys.GetKey(0).time);
        stop = std::max(stop, keys.GetKey(keys.GetKeyCount() - 1).time);
        slots.push_back(slot);
        built.push_back(keys);
    }
    Clip* clip = CreateClip(allocator);
    StreamedClipBuilder* builder = CreateStreamedClipBuilder(uint32_t(built.size()), 0);
    for (size_t i = 0; i < built.size(); ++i)
        AddStreamedFloatCurve(*builder, int32_t(i), built[i]);
    const bool written = clip != nullptr && WriteStreamedClip(*builder, clip->m_StreamedClip, allocator);
    DestroyStreamedClipBuilder(builder);
    ClipMuscleConstant* constant = written ? CreateClipMuscleConstant(clip, allocator) : nullptr;
    if (constant == nullptr)
    {
        error = "out of memory";
        return nullptr;
    }
    bool human = false;
    for (size_t i = 0; i < slots.size(); ++i)
    {
        if (slots[i] < 0)
            continue;
        constant->m_IndexArray[uint32_t(slots[i])] = int32_t(i);
        human = human || slots[i] >= kMuscleBindingGoalBegin;
    }
    constant->m_StartTime = start;
    constant->m_StopTime = stop;
    constant->m_LoopTime = loop;
    if (!BuildClipMuscleStartStop(*constant, human, allocator))
    {
        error = "out of memory";
        return nullptr;
    }
    if (bindings != nullptr)
        *bindings = std::move(values);
    return constant;
}

