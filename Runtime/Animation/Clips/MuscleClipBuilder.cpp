/*
 * Sorts keyed curves into three groups as they are added, then lays the groups out as the data of
 * one clip. The Add functions store a copy of the curve and a binding in the chosen group.
 * BuildMuscleClip has CountMuscleClipChannels size the groups, allocates from those counts, and
 * lets FillChannels write the curves to their parts. The sample rate must be set before the first
 * add, because the choice of group depends on it, and the start and stop times before the build
 * when there are dense curves.
 */
#include "Runtime/Animation/Clips/MuscleClipBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Animation/Blobs/Clip.h"
#include "Runtime/Animation/Blobs/ClipSampler.h"
#include "Runtime/Animation/ClipEvaluation/MuscleSlotAccess.h"
#include "Runtime/Animation/ClipEvaluation/StreamedClipBuilder.h"
#include "Runtime/Animation/Clips/ClipClassIDs.h"
#include "Runtime/Animation/Hierarchy/PathHash.h"
#include "Runtime/Core/Logging/LogEntry.h"

namespace
{
// Compared with squared lengths, so 1e-12 stands for a distance of 1e-6, the same limit that
// kConstantFloatTolerance sets for plain floats.
constexpr float kConstantVectorTolerance = 1e-12f;
constexpr float kConstantFloatTolerance = 1e-6f;
constexpr float kKeySpacingTolerance = 0.0005f;
constexpr uint8_t kHumanoidCurveType = 8;
constexpr uint8_t kEulerCurveTypeBase = 10;

float SquaredLength(const Vector3f& v)
{
    return v.x * v.x + v.y * v.y + v.z * v.z;
}
float SquaredLength(const Quaternionf& q)
{
    return q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
}

bool IsFinite(float value)
{
    return std::isfinite(value);
}
bool IsFinite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
bool IsFinite(const Quaternionf& q)
{
    return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// The slopes must be near zero as well: a key that repeats the first value but leaves with a slope
// makes the curve move between keys. An infinite or NaN slope fails the comparison, so such a
// curve is not constant even when its values all agree.
bool SameAsFirst(const Keyframe<float>& key, const Keyframe<float>& first)
{
    return std::fabs(key.value - first.value) <= kConstantFloatTolerance &&
           std::fabs(key.inSlope) <= kConstantFloatTolerance && std::fabs(key.outSlope) <= kConstantFloatTolerance;
}
bool SameAsFirst(const Keyframe<Vector3f>& key, const Keyframe<Vector3f>& first)
{
    return SquaredLength(key.value - first.value) <= kConstantVectorTolerance &&
           SquaredLength(key.inSlope) <= kConstantVectorTolerance && SquaredLength(key.outSlope) <= kConstantVectorTolerance;
}
// A rotation and its negation are one rotation.
bool SameAsFirst(const Keyframe<Quaternionf>& key, const Keyframe<Quaternionf>& first)
{
    const bool same = SquaredLength(key.value - first.value) <= kConstantVectorTolerance ||
                      SquaredLength(key.value + first.value) <= kConstantVectorTolerance;
    return same && SquaredLength(key.inSlope) <= kConstantVectorTolerance &&
           SquaredLength(key.outSlope) <= kConstantVectorTolerance;
}

// Bytes per sampled frame and per key of a curve kind, which weigh a dense curve's samples
// against the keys a stream would hold.
template<typename T>
struct DenseCost;
// kFrame is one four-byte float per channel. Dividing kKey by kFrame gives the frames per key at
// which both forms cost the same: 7 for a float, 5 for a vector and 4.75 for a rotation.
template<>
struct DenseCost<float>
{
    static constexpr float kFrame = 4.0f, kKey = 28.0f;
};
template<>
struct DenseCost<Vector3f>
{
    static constexpr float kFrame = 12.0f, kKey = 60.0f;
};
template<>
struct DenseCost<Quaternionf>
{
    static constexpr float kFrame = 16.0f, kKey = 76.0f;
};

// The count is tested first, so GetKey is not reached on an empty curve. Passing this test gives
// GroupOf the one key it needs; times between the two ends are not examined.
template<typename T>
bool IsAddable(const AnimationCurve<T>& curve)
{
    const int n = curve.GetKeyCount();
    return n > 0 && IsFinite(curve.GetKey(0).time) && IsFinite(curve.GetKey(n - 1).time);
}

template<typename T>
MuscleClipCurveGroupIndex GroupOf(const AnimationCurve<T>& curve, float sampleRate, bool streamedOnly)
{
    const int n = curve.GetKeyCount();
    const Keyframe<T>& first = curve.GetKey(0);
    bool constant = true;
    for (int i = 0; i < n && constant; ++i)
        constant = SameAsFirst(curve.GetKey(i), first);
    if (constant)
        return kMuscleClipConstant;
    // Tested after the constant case, so the flag keeps a curve out of the dense group but not out
    // of the constant one.
    if (streamedOnly)
        return kMuscleClipStreamed;
    // Dense samples hold values alone, so a non-finite slope would be lost there; the stream is
    // given the keys themselves.
    for (int i = 0; i < n; ++i)
        if (!IsFinite(curve.GetKey(i).inSlope) || !IsFinite(curve.GetKey(i).outSlope))
            return kMuscleClipStreamed;
    // A float curve lasting 1 second at 30 samples per second costs 1 * 30 * 4 = 120 as samples.
    // With 4 keys the keys cost 112 and the curve is streamed; with 5 they cost 140 and it may
    // still be dense.
    const float duration = curve.GetKey(n - 1).time - first.time;
    if (duration * sampleRate * DenseCost<T>::kFrame > float(n) * DenseCost<T>::kKey)
        return kMuscleClipStreamed;
    // At 30 samples per second the limit is about 0.0333 - 0.0005 = 0.0328 seconds. One closer
    // pair is enough to stream the curve, because samples a frame apart could step over a key. A
    // single key with a slope has no pair and a duration of zero, so it ends up dense.
    const float spacing = 1.0f / sampleRate - kKeySpacingTolerance;
    for (int i = 1; i < n; ++i)
        if (curve.GetKey(i).time - curve.GetKey(i - 1).time < spacing)
            return kMuscleClipStreamed;
    return kMuscleClipDense;
}

GenericBinding TransformBinding(const char* path, uint32_t attribute, uint8_t customType)
{
    GenericBinding binding;
    // A null path and an empty one give the same binding, since both take the empty state instead
    // of running the checksum.
    const uint32_t state = path != nullptr && path[0] != '\0' ? Crc32Update(Crc32Begin(), path, std::strlen(path)) : kEmptyPathState;
    binding.path = PathHashOfState(state);
    binding.attribute = attribute;
    binding.script = 0;
    binding.typeID = kClipTransformClassID;
    binding.customType = customType;
    binding.isPPtrCurve = 0;
    return binding;
}

// The member pointer selects which array of the chosen group receives the record, so one body
// serves all four transform kinds. The result is the group index, or -1 with the builder left
// unchanged.
template<typename T, class Record>
int AddTransformCurve(const AnimationCurve<T>& curve, const char* path, MuscleClipBuilder& builder, bool streamedOnly,
    dynamic_array<Record> MuscleClipCurveGroup::*list, uint32_t attribute, uint8_t customType)
{
    if (!IsAddable(curve))
        return -1;
    const MuscleClipCurveGroupIndex index = GroupOf(curve, builder.sampleRate, streamedOnly);
    MuscleClipCurveGroup& group = builder.groups[index];
    Record record;
    record.path = path != nullptr ? path : "";
    record.curve = curve;
    (group.*list).push_back(std::move(record));
    // Bindings keep the order of the calls, while channels are laid out by kind: positions,
    // rotations, eulers, scales, floats, references. The two line up only if callers add the kinds
    // in that order, and the float lookup in CountMuscleClipChannels relies on it.
    group.bindings.push_back(TransformBinding(path, attribute, customType));
    return index;
}

// Without floats, the result is also the offset of the group's first float channel, because the
// transform channels come before it.
uint32_t Channels(const MuscleClipCurveGroup& group, bool withFloats)
{
    const size_t transforms = (group.positions.size() + group.eulers.size() + group.scales.size()) * 3 + group.rotations.size() * 4;
    return uint32_t(transforms + (withFloats ? group.floats.size() + group.references.size() : 0));
}

// A key counts once per channel, so 10 rotation keys give 40. The sum becomes the key count passed
// to the stream builder.
template<class Record>
uint32_t KeysOf(const dynamic_array<Record>& records, uint32_t channels)
{
    uint32_t keys = 0;
    for (const Record& record : records)
        keys += uint32_t(record.curve.GetKeyCount()) * channels;
    return keys;
}

// The row is either the start of one frame's samples or the whole constant array; the caller must
// have room for the full width from the given channel on.
void StoreDense(const Vector3f& v, float* row, uint32_t channel)
{
    row[channel] = v.x;
    row[channel + 1] = v.y;
    row[channel + 2] = v.z;
}
void StoreDense(const Quaternionf& q, float* row, uint32_t channel)
{
    row[channel] = q.x;
    row[channel + 1] = q.y;
    row[channel + 2] = q.z;
    row[channel + 3] = q.w;
}
void StoreDense(float value, float* row, uint32_t channel)
{
    row[channel] = value;
}

// The pointer serves overload resolution alone and is not read, which is why FillChannels can pass
// null.
constexpr uint32_t ChannelsOf(const AnimationCurveVector3*)
{
    return 3;
}
constexpr uint32_t ChannelsOf(const AnimationCurveQuaternion*)
{
    return 4;
}
constexpr uint32_t ChannelsOf(const AnimationCurveFloat*)
{
    return 1;
}

// These overloads share one name so that FillChannels can pick the right stream writer from the
// curve's type.
void AddStreamed(StreamedClipBuilder& builder, int32_t channel, const AnimationCurveVector3& curve)
{
    AddStreamedVector3Curve(builder, channel, curve);
}
void AddStreamed(StreamedClipBuilder& builder, int32_t channel, const AnimationCurveQuaternion& curve)
{
    AddStreamedQuaternionCurve(builder, channel, curve);
}
void AddStreamed(StreamedClipBuilder& builder, int32_t channel, const AnimationCurveFloat& curve)
{
    AddStreamedFloatCurve(builder, channel, curve);
}

// Where the channels of one group go while the clip is filled.
struct ChannelSink
{
    MuscleClipCurveGroupIndex group;
    StreamedClipBuilder* streamed;
    DenseClip* dense;
    float* constants;
};

// Writes one curve to the sink's part and moves the channel past it by the curve's width, so
// successive calls pack curves without gaps. A constant curve is reduced to its first key's value.
template<typename T>
void FillChannels(const AnimationCurve<T>& curve, uint32_t& channel, const ChannelSink& sink)
{
    if (sink.group == kMuscleClipStreamed)
        AddStreamed(*sink.streamed, int32_t(channel), curve);
    else if (sink.group == kMuscleClipDense)
    {
        DenseClip& dense = *sink.dense;
        for (int32_t frame = 0; frame < dense.m_FrameCount; ++frame)
        {
            // At 30 samples per second and a begin time of 0.5, frame 15 is evaluated at 15 / 30 +
            // 0.5 = 1.0.
            const T value = curve.Evaluate(float(frame) / dense.m_SampleRate + dense.m_BeginTime);
            // Samples are stored frame by frame: with 7 channels, channel 3 of frame 2 is at 2 * 7
            // + 3 = 17.
            StoreDense(value, dense.m_SampleArray.data() + size_t(frame) * dense.m_CurveCount, channel);
        }
    }
    else
        StoreDense(curve.GetKey(0).value, sink.constants, channel);
    channel += ChannelsOf(static_cast<const AnimationCurve<T>*>(nullptr));
}
} // namespace

// The infinities let a caller widen the range with plain minimum and maximum steps. If they are
// left in place, the range is minus infinity and BuildMuscleClip refuses any dense curve.
MuscleClipBuilder::MuscleClipBuilder()
    : startTime(std::numeric_limits<float>::infinity()), stopTime(-std::numeric_limits<float>::infinity())
{
    for (int32_t& slot : indexArray)
        slot = -1;
}

int AddPositionCurve(const AnimationCurveVector3& curve, const char* path, MuscleClipBuilder& builder, bool streamedOnly)
{
    return AddTransformCurve(curve, path, builder, streamedOnly, &MuscleClipCurveGroup::positions, 1, 0);
}

int AddRotationCurve(const AnimationCurveQuaternion& curve, const char* path, MuscleClipBuilder& builder, bool streamedOnly)
{
    return AddTransformCurve(curve, path, builder, streamedOnly, &MuscleClipCurveGroup::rotations, 2, 0);
}

int AddScaleCurve(const AnimationCurveVector3& curve, const char* path, MuscleClipBuilder& builder, bool streamedOnly)
{
    return AddTransformCurve(curve, path, builder, streamedOnly, &MuscleClipCurveGroup::scales, 3, 0);
}

int AddEulerCurve(const AnimationCurveVector3& curve, const char* path, MuscleClipBuilder& builder, bool streamedOnly)
{
    return AddTransformCurve(curve, path, builder, streamedOnly, &MuscleClipCurveGroup::eulers, 4,
        uint8_t(kEulerCurveTypeBase + curve.m_RotationOrder));
}

int AddFloatCurve(const AnimationCurveFloat& curve, const GenericBinding& binding, MuscleClipBuilder& builder, bool streamedOnly)
{
    // Checked before the keys are, so the warning is logged even for an empty curve.
    if (binding.typeID == kClipTransformClassID)
    {
        ReportLogEntry("Cannot bind generic curve on Transform component, only position, rotation and scale curve are supported.",
            0, "", 0, kLogModeWarning, 0);
        return -1;
    }
    if (!IsAddable(curve))
        return -1;
    const MuscleClipCurveGroupIndex index = GroupOf(curve, builder.sampleRate, streamedOnly);
    MuscleClipCurveGroup& group = builder.groups[index];
    // The record keeps its default path, attribute and class; what the curve animates is carried
    // by the binding alone.
    FloatCurve record;
    record.curve = curve;
    group.floats.push_back(std::move(record));
    group.bindings.push_back(binding);
    return index;
}

int AddObjectReferenceCurve(const dynamic_array<PPtrKeyframe>& keys, const GenericBinding& binding, MuscleClipBuilder& builder)
{
    if (keys.empty() || binding.typeID == kClipTransformClassID)
        return -1;
    // GroupOf is bypassed because BuildMuscleClip writes reference curves to the stream builder,
    // whose size comes from this group's counts.
    MuscleClipCurveGroup& group = builder.groups[kMuscleClipStreamed];
    PPtrCurve record;
    record.curve = keys;
    group.references.push_back(std::move(record));
    group.bindings.push_back(binding);
    return kMuscleClipStreamed;
}

// Slot entries are channel numbers across the whole clip, in streamed, dense, constant order. If
// the streamed group holds one position, one rotation and one float, its float is channel 7 and
// the group has 8 channels; a dense group with a single float then puts it at channel 8.
bool CountMuscleClipChannels(MuscleClipBuilder& builder, uint32_t* channelCount)
{
    uint32_t total = 0;
    for (MuscleClipCurveGroup& group : builder.groups)
    {
        group.channelCount = Channels(group, true);
        group.keyCount = KeysOf(group.positions, 3) + KeysOf(group.rotations, 4) + KeysOf(group.eulers, 3) +
                         KeysOf(group.scales, 3) + KeysOf(group.floats, 1);
        for (const PPtrCurve& record : group.references)
            group.keyCount += uint32_t(record.curve.size());

        // The first float's binding follows one binding per transform curve, whereas its channel
        // follows three or four channels per transform curve, so the two indices advance
        // separately.
        const size_t firstFloatBinding = group.positions.size() + group.rotations.size() + group.eulers.size() + group.scales.size();
        uint32_t channel = total + Channels(group, false);
        for (size_t k = 0; k < group.floats.size(); ++k, ++channel)
        {
            const size_t at = firstFloatBinding + k;
            if (at >= group.bindings.size())
                break;
            const GenericBinding& binding = group.bindings[at];
            // The range test keeps the write inside the slot table. When two curves are bound to
            // one slot, the later one wins; slots without a match keep what they held.
            if (binding.typeID == kClipAnimatorClassID && binding.customType == kHumanoidCurveType &&
                binding.attribute < ClipMuscleConstant::kCurveSlotCount)
                builder.indexArray[binding.attribute] = int32_t(channel);
        }
        total += group.channelCount;
    }
    if (channelCount != nullptr)
        *channelCount = total;
    return total != 0 || builder.hasContent;
}

ClipMuscleConstant* BuildMuscleClip(MuscleClipBuilder& builder, dynamic_array<GenericBinding>& bindings,
    dynamic_array<int32_t>& references, BlobAllocator& allocator)
{
    uint32_t total = 0;
    CountMuscleClipChannels(builder, &total);
    bindings.clear();
    for (const MuscleClipCurveGroup& group : builder.groups)
        for (const GenericBinding& binding : group.bindings)
            bindings.push_back(binding);
    references.clear();

    const MuscleClipCurveGroup& streamedGroup = builder.groups[kMuscleClipStreamed];
    const MuscleClipCurveGroup& denseGroup = builder.groups[kMuscleClipDense];
    const MuscleClipCurveGroup& constantGroup = builder.groups[kMuscleClipConstant];

    // The frame range of the dense part, which the caller set: refused when it is not one.
    const double frames = std::ceil((double(builder.stopTime) - double(builder.startTime)) * double(builder.sampleRate));
    // The condition is written as a negated range so that NaN is refused too. The upper bound
    // keeps the cast to int32_t and the added frame from overflowing.
    if (denseGroup.channelCount != 0 && !(frames >= 0.0 && frames < double(std::numeric_limits<int32_t>::max() / 2)))
        return nullptr;

    Clip* clip = CreateClip(allocator);
    if (clip == nullptr)
        return nullptr;
    // The constant values are reached through the clip, so they must be released before it.
    const auto fail = [&]() -> ClipMuscleConstant* {
        allocator.Deallocate(clip->m_ConstantClip.data.data());
        DestroyClip(clip, allocator);
        return nullptr;
    };
    DenseClip& dense = clip->m_DenseClip;
    dense.m_CurveCount = denseGroup.channelCount;
    dense.m_SampleRate = builder.sampleRate;
    dense.m_BeginTime = builder.startTime;
    // The extra frame puts a sample at or past the stop time: 0 to 1 second at 30 gives 30 + 1 =
    // 31 frames. Equal start and stop times would give 1, which is raised to 2.
    dense.m_FrameCount = denseGroup.channelCount != 0 ? std::max(int32_t(frames) + 1, 2) : 2;
    // Multiplied in 64 bits so that a product too large for the array's 32-bit size is caught
    // instead of wrapping.
    const uint64_t samples = uint64_t(dense.m_FrameCount) * dense.m_CurveCount;
    if (samples > std::numeric_limits<uint32_t>::max() || !AllocateBlobArray(dense.m_SampleArray, uint32_t(samples), allocator) ||
        !AllocateBlobArray(clip->m_ConstantClip.data, constantGroup.channelCount, allocator))
        return fail();

    StreamedClipBuilder* streamed = CreateStreamedClipBuilder(streamedGroup.channelCount, streamedGroup.keyCount);
    float* constants = clip->m_ConstantClip.data.data();
    for (int g = 0; g < kMuscleClipGroupCount; ++g)
    {
        const MuscleClipCurveGroup& group = builder.groups[g];
        const ChannelSink sink{MuscleClipCurveGroupIndex(g), streamed, &dense, constants};
        // Channels restart at zero here because each part has its own storage, unlike the
        // clip-wide numbers in the slot table. The order of the loops below must match the layout
        // that CountMuscleClipChannels assumes.
        uint32_t channel = 0;
        for (const Vector3Curve& record : group.positions)
            FillChannels(record.curve, channel, sink);
        for (const QuaternionCurve& record : group.rotations)
            FillChannels(record.curve, channel, sink);
        for (const Vector3Curve& record : group.eulers)
            FillChannels(record.curve, channel, sink);
        for (const Vector3Curve& record : group.scales)
            FillChannels(record.curve, channel, sink);
        for (const FloatCurve& record : group.floats)
            FillChannels(record.curve, channel, sink);
        // An object-reference curve streams the index of each key's object in the value list.
        for (const PPtrCurve& record : group.references)
        {
            dynamic_array<float> times(kMemTempAlloc);
            dynamic_array<float> values(kMemTempAlloc);
            times.reserve(record.curve.size());
            values.reserve(record.curve.size());
            for (const PPtrKeyframe& key : record.curve)
            {
                times.push_back(key.time);
                // The index is taken before the push, so it names the entry about to be added.
                // After a curve with 3 keys, the next curve's keys get 3, 4 and so on; repeated
                // objects get separate entries.
                values.push_back(float(references.size()));
                references.push_back(key.value);
            }
            AddStreamedSteppedCurve(*streamed, int32_t(channel), times.data(), values.data(), uint32_t(times.size()));
            ++channel;
        }
    }
    const bool written = WriteStreamedClip(*streamed, clip->m_StreamedClip, allocator);
    // Destroyed before the result is tested, so the builder is released on both outcomes.
    DestroyStreamedClipBuilder(streamed);
    if (!written)
        return fail();
    ClipMuscleConstant* muscle = CreateClipMuscleConstant(clip, allocator);
    if (muscle == nullptr)
        return fail();
    for (uint32_t slot = 0; slot < ClipMuscleConstant::kCurveSlotCount; ++slot)
        muscle->m_IndexArray[slot] = builder.indexArray[slot];
    return muscle;
}
