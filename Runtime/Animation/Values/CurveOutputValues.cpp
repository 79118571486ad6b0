/*
 * Converts between three forms of animation data: flat arrays of curve samples, typed value
 * arrays, and skeleton poses. A binding holds the number of a value's first curve, and its
 * remaining lanes come from the curves that follow; a negative binding means unbound. Sampled
 * curves become values together with an output mask, and values then become node transforms
 * through per-node slots, with a reverse path from pose to values. The delta functions use the
 * same bindings but read start, stop and reference values stored in the clip constant. Results go
 * to objects the caller provides, and nothing here allocates or keeps state between calls.
 */
#include "Runtime/Animation/Values/CurveOutputValues.h"

#include <cmath>
#include <cstring>

#include "Runtime/Animation/Blobs/ClipMuscleConstant.h"
#include "Runtime/Animation/Blobs/Skeleton.h"
#include "Runtime/Animation/Math/FastTrigonometry.h"

namespace
{
// Lanes are indexed x, y, z, w. The two sets do not split evenly into main and cross terms: in
// lanes x and z, s0 signs the product holding that axis's own sine alone, while in lane y that
// product takes s1 and the cross product takes s0.
struct EulerSigns
{
    float s0[4];
    float s1[4];
};

// Per rotation order, the signs of the two products in each lane.
constexpr EulerSigns kEulerOrderSigns[6] = {
    {{1, 1, 1, 1}, {-1, 1, -1, 1}},
    {{1, 1, 1, 1}, {1, 1, -1, -1}},
    {{1, -1, 1, 1}, {-1, 1, 1, 1}},
    {{1, 1, 1, 1}, {-1, 1, 1, -1}},
    {{1, -1, 1, 1}, {1, 1, -1, 1}},
    {{1, -1, 1, 1}, {1, 1, 1, -1}},
};

// A missing array reads as unbound, so a clip can leave out a whole kind. The index itself is not
// checked against the array's length, which has to match the target value array.
int16_t Binding(const int16_t* array, uint32_t i)
{
    return array != nullptr ? array[i] : int16_t(-1);
}

BlobFloat4 Curves3(const float* curves, int32_t c)
{
    return BlobFloat4{curves[c], curves[c + 1], curves[c + 2], 0.0f};
}

// No mask means write everything, whereas an index past the end of a given mask's part counts as
// not selected. The part is not read when the mask is null.
bool Writes(const ValueArrayMask* writeMask, const BlobArray<uint8_t>& part, uint32_t i)
{
    return writeMask == nullptr || (i < part.size() && part[i] != 0);
}

BlobFloat4 QuaternionFromCurves(const float* curves, int32_t c)
{
    const BlobFloat4 v{curves[c], curves[c + 1], curves[c + 2], curves[c + 3]};
    const float d = v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w;
    // Written as a negated comparison so that NaN also lands here: a degenerate or NaN sample
    // yields identity instead of a division by a vanishing length. Otherwise (0, 0, 0, 2) has d =
    // 4 and r = 0.5, giving (0, 0, 0, 1).
    if (!(d > 1e-30f))
        return BlobFloat4{0.0f, 0.0f, 0.0f, 1.0f};
    const float r = 1.0f / std::sqrt(d);
    return BlobFloat4{v.x * r, v.y * r, v.z * r, v.w * r};
}

void FloatsFromCurves(const ValueArray& defaults, const float* curves, const ClipValueBindings& bindings,
    ValueArray& output, ValueArrayMask& outputMask, uint8_t defaultMask, const ValueArrayMask* writeMask)
{
    for (uint32_t i = 0; i < output.m_Floats.size(); ++i)
    {
        // A reference is needed even without a write mask, so the output mask's part is passed in
        // that case; Writes returns before looking at it.
        if (!Writes(writeMask, writeMask != nullptr ? writeMask->m_Floats : outputMask.m_Floats, i))
            continue;
        const int16_t c = bindings.m_FloatBindings != nullptr ? bindings.m_FloatBindings[i] : int16_t(-1);
        output.m_Floats[i] = c < 0 ? defaults.m_Floats[i] : curves[c];
        // The output mask records where the value came from: 1 for a curve, the caller's
        // defaultMask for a default. A value the write mask rejects keeps both its old value and
        // its old mask byte.
        outputMask.m_Floats[i] = c < 0 ? defaultMask : 1;
    }
}

// The curve values at the start, the stop and the reference pose of one curve.
struct DeltaReader
{
    const ClipMuscleConstant& constant;
    float Start(int32_t c) const { return constant.m_ValueArrayDelta[uint32_t(c)].m_Start; }
    float Stop(int32_t c) const { return constant.m_ValueArrayDelta[uint32_t(c)].m_Stop; }
    float Reference(int32_t c) const
    {
        // A clip without a reference pose uses the start value as its reference. The pose is
        // indexed by curve number, like the deltas.
        return constant.m_ValueArrayReferencePose.m_Data.IsNull() ? Start(c) : constant.m_ValueArrayReferencePose[uint32_t(c)];
    }
};

// Taking the reader as a callable lets one loader serve start, stop and reference. Binding 6 reads
// curves 6, 7 and 8, and lane w is set to 0.
template<typename Read>
BlobFloat4 Lanes3(Read read, int32_t c)
{
    return BlobFloat4{read(c), read(c + 1), read(c + 2), 0.0f};
}

template<typename Read>
BlobFloat4 Lanes4(Read read, int32_t c)
{
    return BlobFloat4{read(c), read(c + 1), read(c + 2), read(c + 3)};
}

void FloatsFromDelta(const DeltaReader& delta, const ClipValueBindings& bindings, const ValueArrayMask& writeMask,
    ValueArray& start, ValueArray& stop, ValueArray& reference)
{
    for (uint32_t i = 0; i < start.m_Floats.size(); ++i)
    {
        const int16_t c = bindings.m_FloatBindings != nullptr ? bindings.m_FloatBindings[i] : int16_t(-1);
        // Unlike the sampled path, no default is written: unbound or unselected entries keep what
        // the caller left in the three arrays, so the caller has to initialise them if it reads
        // them.
        if (c < 0 || !Writes(&writeMask, writeMask.m_Floats, i))
            continue;
        start.m_Floats[i] = delta.Start(c);
        stop.m_Floats[i] = delta.Stop(c);
        reference.m_Floats[i] = delta.Reference(c);
    }
}

// Positions or scales: three curves each, or the default (and the default mask value) unbound.
void TriplesFromCurves(const BlobArray<BlobFloat4>& defaults, const float* curves, const int16_t* bindings,
    BlobArray<BlobFloat4>& output, BlobArray<uint8_t>& outputMask, uint8_t defaultMask, const BlobArray<uint8_t>* writeMask)
{
    for (uint32_t i = 0; i < output.size(); ++i)
    {
        if (writeMask != nullptr && !(i < writeMask->size() && (*writeMask)[i] != 0))
            continue;
        // Defaults are read at the same index as the output, so both arrays need the same layout.
        const int16_t c = Binding(bindings, i);
        output[i] = c < 0 ? defaults[i] : Curves3(curves, c);
        outputMask[i] = c < 0 ? defaultMask : 1;
    }
}

void TriplesFromDelta(const DeltaReader& delta, const int16_t* bindings, const BlobArray<uint8_t>& writeMask,
    BlobArray<BlobFloat4>& start, BlobArray<BlobFloat4>& stop, BlobArray<BlobFloat4>& reference)
{
    const auto startOf = [&delta](int32_t c) { return delta.Start(c); };
    const auto stopOf = [&delta](int32_t c) { return delta.Stop(c); };
    const auto referenceOf = [&delta](int32_t c) { return delta.Reference(c); };
    for (uint32_t i = 0; i < start.size(); ++i)
    {
        const int16_t c = Binding(bindings, i);
        // The same index is skipped in all three outputs, so they stay consistent with each other.
        // Their sizes have to match, since the loop is bounded by start alone.
        if (c < 0 || !(i < writeMask.size() && writeMask[i] != 0))
            continue;
        start[i] = Lanes3(startOf, c);
        stop[i] = Lanes3(stopOf, c);
        reference[i] = Lanes3(referenceOf, c);
    }
}
} // namespace

// Multiplies out the three axis rotations in closed form, with the order choosing just the signs.
// Row 0 equals the product z * y * x, which turns about x first, then y, then z.
BlobFloat4 EulerDegreesToQuaternion(float x, float y, float z, int32_t order)
{
    // An order outside 0 to 5 falls back to row 0. That includes the -1 that Binding returns when
    // a clip has no rotation order array.
    const EulerSigns& signs = kEulerOrderSigns[order >= 0 && order < 6 ? order : 0];
    float c[3], s[3];
    const float angles[3] = {x, y, z};
    for (int i = 0; i < 3; ++i)
    {
        // Degrees become radians, then the half angle a quaternion needs, then a fraction of a
        // full turn for the fast functions: 90 degrees gives about 1.5708, 0.7854 and 0.125 turns.
        const float turns = ((angles[i] * 0.017453292f) * 0.5f) * 0.15915494f;
        c[i] = FastCosTurns(turns);
        s[i] = FastSinTurns(turns);
    }
    const float* s0 = signs.s0;
    const float* s1 = signs.s1;
    // For order 0 and angles (90, 0, 0), the x sine and cosine are both about 0.7071 and the other
    // axes contribute sine 0 and cosine 1, so the result is about (0.7071, 0, 0, 0.7071).
    return BlobFloat4{s0[0] * s[0] * c[1] * c[2] + s1[0] * c[0] * s[1] * s[2],
        s1[1] * c[0] * s[1] * c[2] + s0[1] * s[0] * c[1] * s[2], s0[2] * c[0] * c[1] * s[2] + s1[2] * s[0] * s[1] * c[2],
        s0[3] * c[0] * c[1] * c[2] + s1[3] * s[0] * s[1] * s[2]};
}

void ValueArrayFromCurveOutput(const ValueArray& defaults, const float* curves, const ClipValueBindings& bindings,
    uint32_t intStride, uint32_t intTableBytes, ValueArray& output, ValueArrayMask& outputMask, uint8_t defaultMask,
    const ValueArrayMask* writeMask)
{
    TriplesFromCurves(defaults.m_Positions, curves, bindings.m_PositionBindings, output.m_Positions,
        outputMask.m_Positions, defaultMask, writeMask != nullptr ? &writeMask->m_Positions : nullptr);
    for (uint32_t i = 0; i < output.m_Quaternions.size(); ++i)
    {
        if (writeMask != nullptr && !Writes(writeMask, writeMask->m_Quaternions, i))
            continue;
        const int16_t q = Binding(bindings.m_QuaternionBindings, i);
        const int16_t e = Binding(bindings.m_EulerBindings, i);
        // Quaternion curves take precedence when a value has both kinds of binding; the Euler
        // curves are then not read. Only the quaternion branch normalises, since its four lanes
        // are sampled separately and can drift from unit length.
        if (q >= 0)
            output.m_Quaternions[i] = QuaternionFromCurves(curves, q);
        else if (e >= 0)
            output.m_Quaternions[i] =
                EulerDegreesToQuaternion(curves[e], curves[e + 1], curves[e + 2], Binding(bindings.m_RotationOrders, i));
        else
            output.m_Quaternions[i] = defaults.m_Quaternions[i];
        outputMask.m_Quaternions[i] = q < 0 && e < 0 ? defaultMask : 1;
    }
    TriplesFromCurves(defaults.m_Scales, curves, bindings.m_ScaleBindings, output.m_Scales, outputMask.m_Scales,
        defaultMask, writeMask != nullptr ? &writeMask->m_Scales : nullptr);
    // Ints ignore the write mask. The entry is clamped into the table: a stored value can name any.
    const uint32_t entries = intStride != 0 && bindings.m_IntTable != nullptr && intTableBytes >= 4
                                 ? (intTableBytes - 4) / intStride + 1
                                 : 0;
    // The last table entry needs just its own 4 bytes, not a full stride, which is why the count
    // above subtracts 4 first. With 20 bytes and a stride of 8 it is 16 / 8 + 1 = 3 entries, at
    // offsets 0, 8 and 16.
    for (uint32_t i = 0; i < output.m_Ints.size(); ++i)
    {
        const int16_t c = Binding(bindings.m_IntBindings, i);
        if (c < 0 || entries == 0)
        {
            output.m_Ints[i] = defaults.m_Ints[i];
            // A bound int without a usable table takes the default value but is still marked 1;
            // defaultMask is kept for unbound ints.
            outputMask.m_Ints[i] = c < 0 ? defaultMask : 1;
            continue;
        }
        const float v = curves[c];
        const float whole = std::isnan(v) ? 0.0f : std::trunc(v);
        // The range is tested in float before the cast, because converting a negative or too large
        // float to uint32_t is undefined. With 3 entries, 1.9 selects entry 1, -0.5 and NaN select
        // entry 0, and 7.0 selects entry 2.
        const uint32_t k = whole <= 0.0f ? 0u : (whole >= float(entries - 1) ? entries - 1 : uint32_t(whole));
        int32_t value;
        // The stride is in bytes and need not be a multiple of 4, so the entry is copied rather
        // than read through an int pointer. The 64-bit product keeps a large offset from wrapping.
        std::memcpy(&value, reinterpret_cast<const uint8_t*>(bindings.m_IntTable) + uint64_t(k) * intStride, 4);
        output.m_Ints[i] = value;
        outputMask.m_Ints[i] = 1;
    }
    FloatsFromCurves(defaults, curves, bindings, output, outputMask, defaultMask, writeMask);
}

// Float-only form of the conversion above, sharing its helper so both give the same floats; the
// other kinds and their mask bytes are not touched.
void ValueArrayFloatsFromCurveOutput(const ValueArray& defaults, const float* curves, const ClipValueBindings& bindings,
    ValueArray& output, ValueArrayMask& outputMask, uint8_t defaultMask, const ValueArrayMask* writeMask)
{
    FloatsFromCurves(defaults, curves, bindings, output, outputMask, defaultMask, writeMask);
}

// Fills three value arrays from the clip's stored deltas, using the same binding precedence as the
// sampled path. There is no output mask and no defaults, so entries that are unbound or not
// selected keep their previous contents.
void ValueArrayFromValueDelta(const ClipMuscleConstant& constant, const ClipValueBindings& bindings,
    const ValueArrayMask& writeMask, ValueArray& start, ValueArray& stop, ValueArray& reference)
{
    const DeltaReader delta{constant};
    const auto startOf = [&delta](int32_t c) { return delta.Start(c); };
    const auto stopOf = [&delta](int32_t c) { return delta.Stop(c); };
    const auto referenceOf = [&delta](int32_t c) { return delta.Reference(c); };
    TriplesFromDelta(delta, bindings.m_PositionBindings, writeMask.m_Positions, start.m_Positions, stop.m_Positions,
        reference.m_Positions);
    for (uint32_t i = 0; i < start.m_Quaternions.size(); ++i)
    {
        if (!Writes(&writeMask, writeMask.m_Quaternions, i))
            continue;
        const int16_t q = Binding(bindings.m_QuaternionBindings, i);
        const int16_t e = Binding(bindings.m_EulerBindings, i);
        if (q >= 0)
        {
            // Stored quaternion lanes are copied as they are, without the normalisation applied to
            // sampled curves.
            start.m_Quaternions[i] = Lanes4(startOf, q);
            stop.m_Quaternions[i] = Lanes4(stopOf, q);
            reference.m_Quaternions[i] = Lanes4(referenceOf, q);
        }
        else if (e >= 0)
        {
            const int32_t order = Binding(bindings.m_RotationOrders, i);
            // Taking the reader as an argument applies one conversion to start, stop and reference
            // with the same curves and order. An order of -1 ends up on row 0 of the sign table.
            const auto euler = [e, order](auto read) { return EulerDegreesToQuaternion(read(e), read(e + 1), read(e + 2), order); };
            start.m_Quaternions[i] = euler(startOf);
            stop.m_Quaternions[i] = euler(stopOf);
            reference.m_Quaternions[i] = euler(referenceOf);
        }
    }
    TriplesFromDelta(delta, bindings.m_ScaleBindings, writeMask.m_Scales, start.m_Scales, stop.m_Scales,
        reference.m_Scales);
    FloatsFromDelta(delta, bindings, writeMask, start, stop, reference);
}

void ValueArrayFloatsFromValueDelta(const ClipMuscleConstant& constant, const ClipValueBindings& bindings,
    const ValueArrayMask& writeMask, ValueArray& start, ValueArray& stop, ValueArray& reference)
{
    FloatsFromDelta(DeltaReader{constant}, bindings, writeMask, start, stop, reference);
}

// Gathers each node's transform from the slots its binding names. A slot at or beyond the size of
// its array counts as unbound, and that part comes from the default pose instead, independently of
// the other two parts. Nodes before firstNode are left as they were in the output.
void SkeletonPoseFromValueArray(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
    const SkeletonNodeBinding* bindings, SkeletonPose& output, const int32_t* skip, uint32_t firstNode)
{
    for (uint32_t i = firstNode; i < skeleton.m_Count; ++i)
    {
        // A node is processed only if its skip entry is -1; with any other entry its output
        // transform stays unchanged.
        if (skip != nullptr && skip[i] != -1)
            continue;
        const SkeletonNodeBinding& b = bindings[i];
        const Xform& fallback = defaultPose.m_X[i];
        Xform& x = output.m_X[i];
        const BlobFloat4 t = b.m_Position < values.m_Positions.size() ? values.m_Positions[b.m_Position]
                                                                      : BlobFloat4{fallback.t.x, fallback.t.y, fallback.t.z, fallback.t.w};
        // All four lanes are carried over, so lane w survives the change between the two vector
        // types.
        x.t = BlobFloat3{t.x, t.y, t.z, t.w};
        x.q = b.m_Quaternion < values.m_Quaternions.size() ? values.m_Quaternions[b.m_Quaternion] : fallback.q;
        const BlobFloat4 s = b.m_Scale < values.m_Scales.size() ? values.m_Scales[b.m_Scale]
                                                                : BlobFloat4{fallback.s.x, fallback.s.y, fallback.s.z, fallback.s.w};
        x.s = BlobFloat3{s.x, s.y, s.z, s.w};
    }
}

namespace
{
BlobFloat4 ValueLanes(const BlobFloat3& v)
{
    return BlobFloat4{v.x, v.y, v.z, v.w};
}

BlobFloat3 ValueTriple(const BlobFloat4& v)
{
    return BlobFloat3{v.x, v.y, v.z, v.w};
}

// The cast turns a negative index into a very large one, so the single size check rejects it along
// with indices past the end.
bool MaskSelected(const BlobArray<uint8_t>& mask, int32_t i)
{
    return uint32_t(i) < mask.size() && mask[uint32_t(i)] != 0;
}

// A node's bound parts from its xform; unbound (or out-of-range) slots are left alone.
void NodeToValues(const SkeletonNodeBinding& row, const Xform& x, ValueArray& values)
{
    if (row.m_Position < values.m_Positions.size())
        values.m_Positions[row.m_Position] = ValueLanes(x.t);
    if (row.m_Quaternion < values.m_Quaternions.size())
        values.m_Quaternions[row.m_Quaternion] = x.q;
    if (row.m_Scale < values.m_Scales.size())
        values.m_Scales[row.m_Scale] = ValueLanes(x.s);
}

// Decides whether a walk towards the root continues. The stop node is excluded and a negative
// parent ends the walk: with parents 4 to 2 to 0, starting at 4 with stop 0 covers nodes 4 and 2,
// while stop -1 also covers node 0.
bool OnChain(const Skeleton& skeleton, int32_t node, int32_t stop)
{
    return node >= 0 && node != stop && uint32_t(node) < skeleton.m_Count;
}
} // namespace

// Does for one transform what ValueArrayFromCurveOutput does for whole arrays, with the same
// defaults, mask bytes and quaternion-before-Euler choice, but without a write mask. An index of
// -1 skips that part; other indices are used unchecked and have to lie inside the arrays.
void SetTransformValuesFromCurves(int32_t position, int32_t rotation, int32_t scale, const ValueArray& defaults,
    const float* curves, const ClipValueBindings& bindings, ValueArray& output, ValueArrayMask& outputMask,
    uint8_t defaultMask)
{
    if (position != -1)
    {
        const int16_t k = Binding(bindings.m_PositionBindings, uint32_t(position));
        output.m_Positions[uint32_t(position)] = k < 0 ? defaults.m_Positions[uint32_t(position)] : Curves3(curves, k);
        outputMask.m_Positions[uint32_t(position)] = k < 0 ? defaultMask : 1;
    }
    if (rotation != -1)
    {
        const int16_t k = Binding(bindings.m_QuaternionBindings, uint32_t(rotation));
        const int16_t e = Binding(bindings.m_EulerBindings, uint32_t(rotation));
        BlobFloat4& q = output.m_Quaternions[uint32_t(rotation)];
        if (k >= 0)
            q = QuaternionFromCurves(curves, k);
        else if (e >= 0)
            q = EulerDegreesToQuaternion(curves[e], curves[e + 1], curves[e + 2],
                Binding(bindings.m_RotationOrders, uint32_t(rotation)));
        else
            q = defaults.m_Quaternions[uint32_t(rotation)];
        outputMask.m_Quaternions[uint32_t(rotation)] = k < 0 && e < 0 ? defaultMask : 1;
    }
    if (scale != -1)
    {
        const int16_t k = Binding(bindings.m_ScaleBindings, uint32_t(scale));
        output.m_Scales[uint32_t(scale)] = k < 0 ? defaults.m_Scales[uint32_t(scale)] : Curves3(curves, k);
        outputMask.m_Scales[uint32_t(scale)] = k < 0 ? defaultMask : 1;
    }
}

// Reads one transform's start, stop and reference straight from the clip, without going through
// value arrays. Each part is first given a fallback and then overwritten if it is selected and
// bound, so the three outputs are fully set in either case.
void GetClipTransformStartStop(const ClipMuscleConstant& constant, const ClipValueBindings& bindings,
    const ValueArrayMask& mask, int32_t position, int32_t rotation, int32_t scale, Xform& start, Xform& stop,
    Xform& reference)
{
    const DeltaReader delta{constant};
    const auto startOf = [&delta](int32_t c) { return delta.Start(c); };
    const auto stopOf = [&delta](int32_t c) { return delta.Stop(c); };
    const auto referenceOf = [&delta](int32_t c) { return delta.Reference(c); };
    start.t = stop.t = reference.t = BlobFloat3{};
    // The mask test comes before the binding lookup, and Binding does not check its index, so this
    // order keeps a position outside the mask from reaching the binding array.
    const int16_t t = position != -1 && MaskSelected(mask.m_Positions, position)
                          ? Binding(bindings.m_PositionBindings, uint32_t(position))
                          : int16_t(-1);
    if (t >= 0)
    {
        start.t = ValueTriple(Lanes3(startOf, t));
        stop.t = ValueTriple(Lanes3(stopOf, t));
        reference.t = ValueTriple(Lanes3(referenceOf, t));
    }
    const BlobFloat4 identity{0.0f, 0.0f, 0.0f, 1.0f};
    start.q = stop.q = reference.q = identity;
    // If neither kind of rotation curve is bound, the identity assigned above stands.
    if (rotation != -1 && MaskSelected(mask.m_Quaternions, rotation))
    {
        const int16_t k = Binding(bindings.m_QuaternionBindings, uint32_t(rotation));
        const int16_t e = Binding(bindings.m_EulerBindings, uint32_t(rotation));
        if (k >= 0)
        {
            start.q = Lanes4(startOf, k);
            stop.q = Lanes4(stopOf, k);
            reference.q = Lanes4(referenceOf, k);
        }
        else if (e >= 0)
        {
            const int32_t order = Binding(bindings.m_RotationOrders, uint32_t(rotation));
            const auto euler = [e, order](auto read) { return EulerDegreesToQuaternion(read(e), read(e + 1), read(e + 2), order); };
            start.q = euler(startOf);
            stop.q = euler(stopOf);
            reference.q = euler(referenceOf);
        }
    }
    const BlobFloat3 one{1.0f, 1.0f, 1.0f, 1.0f};
    start.s = stop.s = reference.s = one;
    const int16_t s = scale != -1 && MaskSelected(mask.m_Scales, scale) ? Binding(bindings.m_ScaleBindings, uint32_t(scale))
                                                                    : int16_t(-1);
    if (s >= 0)
    {
        start.s = ValueTriple(Lanes3(startOf, s));
        stop.s = ValueTriple(Lanes3(stopOf, s));
        reference.s = ValueTriple(Lanes3(referenceOf, s));
    }
}

void SkeletonPoseFromValuesChain(const Skeleton& skeleton, const SkeletonPose& defaultPose, const ValueArray& values,
    const SkeletonNodeBinding* bindings, const int32_t* map, SkeletonPose& output, int32_t node, int32_t stop)
{
    // Ends the recursion at the stop node, past the root, or on an index outside the skeleton; a
    // start that already fails this writes nothing.
    if (!OnChain(skeleton, node, stop))
        return;
    // Ancestors first, as the chain forms of the pose operations: a chain is at most as deep as
    // the skeleton, whose parents come before their nodes.
    SkeletonPoseFromValuesChain(skeleton, defaultPose, values, bindings, map, output,
        skeleton.m_Node.Get()[node].m_ParentId, stop);
    // The map leads from this skeleton's node to the entry used for both the binding and the
    // default transform, while the output keeps the node's own index. With map[5] = 12,
    // bindings[12] and default transform 12 feed output transform 5. Nodes on the chain need a
    // non-negative entry, as it is cast to unsigned and used unchecked.
    const uint32_t entry = uint32_t(map[node]);
    const SkeletonNodeBinding& row = bindings[entry];
    const Xform& fallback = defaultPose.m_X[entry];
    Xform& x = output.m_X[node];
    x.t = row.m_Position < values.m_Positions.size() ? ValueTriple(values.m_Positions[row.m_Position]) : fallback.t;
    x.q = row.m_Quaternion < values.m_Quaternions.size() ? values.m_Quaternions[row.m_Quaternion] : fallback.q;
    x.s = row.m_Scale < values.m_Scales.size() ? ValueTriple(values.m_Scales[row.m_Scale]) : fallback.s;
}

// The reverse of SkeletonPoseFromValueArray: scatters node transforms into their value slots and
// ignores parts without a valid slot. If two nodes name the same slot, the later node's value
// remains.
void SkeletonPoseToValues(const Skeleton& skeleton, const SkeletonPose& pose, const SkeletonNodeBinding* bindings,
    ValueArray& values)
{
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
        NodeToValues(bindings[i], pose.m_X[i], values);
}

void SkeletonPoseToValuesChain(const Skeleton& skeleton, const SkeletonPose& pose, const SkeletonNodeBinding* bindings,
    const int32_t* map, ValueArray& values, int32_t node, int32_t stop)
{
    // Each node writes only its own slots, so the order along the chain does not matter.
    for (int32_t a = node; OnChain(skeleton, a, stop); a = skeleton.m_Node.Get()[a].m_ParentId)
        NodeToValues(bindings[map[a]], pose.m_X[a], values);
}
