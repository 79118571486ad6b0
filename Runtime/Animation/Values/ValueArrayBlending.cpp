#include "Runtime/Animation/Values/ValueArrayBlending.h"

#include <cmath>

#include "Runtime/Animation/Math/XformMath.h"

namespace
{
// Vector kinds: positions and scales use x, y and z; quaternions all four lanes.
enum class Lanes
{
    Three,
    Four,
};

__m128 Load(const BlobFloat4& v)
{
    return _mm_load_ps(&v.x);
}

// Keeps lane 3 of `old` when only three lanes take part.
void Store(BlobFloat4& to, __m128 value, Lanes lanes)
{
    if (lanes == Lanes::Three)
    {
        const float w = to.w;
        _mm_store_ps(&to.x, value);
        to.w = w;
        return;
    }
    _mm_store_ps(&to.x, value);
}

float Dot(__m128 a, __m128 b)
{
    alignas(16) float p[4];
    _mm_store_ps(p, _mm_mul_ps(a, b));
    return ((p[0] + p[1]) + p[2]) + p[3];
}

// `q` negated when its dot product with `against` has its sign bit set.
__m128 AlignedTo(__m128 q, __m128 against)
{
    return std::signbit(Dot(q, against)) ? _mm_sub_ps(_mm_setzero_ps(), q) : q;
}

// The rotation scaled toward identity by w: (w·x, w·y, w·z, q.w) normalised.
__m128 Weighted(__m128 q, float w)
{
    const __m128 scaled = _mm_mul_ps(q, _mm_setr_ps(w, w, w, 1.0f));
    return QuaternionNormalize4(scaled);
}

// One element of each kind, as every form treats it.

void AccumulateVector(const BlobFloat4& source, BlobFloat4& destination, uint8_t& written, float& weight, float x,
    Lanes lanes)
{
    if (written == 0)
    {
        weight = 0.0f;
        destination = BlobFloat4{0.0f, 0.0f, 0.0f, 0.0f};
        written = 1;
    }
    weight += x;
    const __m128 s = Load(source);
    const __m128 d = Load(destination);
    const __m128 add = _mm_mul_ps(_mm_set1_ps(x), lanes == Lanes::Four ? AlignedTo(s, d) : s);
    Store(destination, _mm_add_ps(d, add), lanes);
}

void AccumulateFloat(float source, float& destination, uint8_t& written, float& weight, float x)
{
    if (written == 0)
    {
        weight = 0.0f;
        destination = 0.0f;
        written = 1;
    }
    weight += x;
    destination += source * x;
}

void CompleteVector(const BlobFloat4* defaults, float weight, BlobFloat4& destination, Lanes lanes)
{
    if (lanes == Lanes::Three)
    {
        if (defaults != nullptr && weight < 1.0f)
            Store(destination, _mm_add_ps(Load(destination), _mm_mul_ps(_mm_set1_ps(1.0f - weight), Load(*defaults))), lanes);
        return;
    }
    __m128 q = Load(destination);
    if (defaults != nullptr && weight < 1.0f)
        q = _mm_add_ps(q, _mm_mul_ps(_mm_set1_ps(1.0f - weight), AlignedTo(Load(*defaults), q)));
    Store(destination, QuaternionNormalize4(q), lanes);
}

void BlendVector(const BlobFloat4& base, const BlobFloat4& layer, bool additive, float x, BlobFloat4& destination,
    Lanes lanes)
{
    const __m128 a = Load(base);
    const __m128 b = Load(layer);
    if (lanes == Lanes::Three)
    {
        // All four lanes take part here.
        if (additive)
            _mm_store_ps(&destination.x, _mm_add_ps(_mm_mul_ps(b, _mm_set1_ps(x)), a));
        else if (x < 1.0f)
            _mm_store_ps(&destination.x, _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), _mm_set1_ps(x))));
        else
            destination = layer;
        return;
    }
    if (additive)
        _mm_store_ps(&destination.x, QuaternionMultiply4(a, Weighted(b, x)));
    else if (x < 1.0f)
    {
        const __m128 aligned = AlignedTo(b, a);
        _mm_store_ps(&destination.x, QuaternionNormalize4(_mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(aligned, a), _mm_set1_ps(x)))));
    }
    else
        destination = layer;
}

float BlendFloat(float base, float layer, bool additive, float x)
{
    if (additive)
        return x * layer + base;
    return x < 1.0f ? (1.0f - x) * base + x * layer : layer;
}

void SubtractVector(const BlobFloat4& reference, BlobFloat4& value, Lanes lanes)
{
    if (lanes == Lanes::Three)
    {
        Store(value, _mm_sub_ps(Load(value), Load(reference)), lanes);
        return;
    }
    Store(value, QuaternionNormalize4(QuaternionMultiply4(QuaternionConjugate4(Load(reference)), Load(value))), lanes);
}

void AddVectorDifference(const BlobFloat4& a, const BlobFloat4& b, BlobFloat4& value, float x, Lanes lanes)
{
    if (lanes == Lanes::Three)
    {
        Store(value, _mm_add_ps(Load(value), _mm_mul_ps(_mm_sub_ps(Load(a), Load(b)), _mm_set1_ps(x))), lanes);
        return;
    }
    const __m128 difference = QuaternionMultiply4(QuaternionConjugate4(Load(b)), Load(a));
    Store(value, QuaternionNormalize4(QuaternionMultiply4(Load(value), Weighted(difference, x))), lanes);
}

// The whole-array loops over one vector kind.

void AccumulateVectors(const BlobArray<BlobFloat4>& source, const BlobArray<uint8_t>& selection,
    BlobArray<BlobFloat4>& destination, BlobArray<uint8_t>& written, BlobArray<float>& weights, float x, Lanes lanes)
{
    for (uint32_t i = 0; i < destination.m_Count; ++i)
        if (selection[i] != 0)
            AccumulateVector(source[i], destination[i], written[i], weights[i], x, lanes);
}

void CompleteVectors(const BlobArray<BlobFloat4>* defaults, const BlobArray<uint8_t>& selection,
    const BlobArray<float>& weights, BlobArray<BlobFloat4>& destination, Lanes lanes)
{
    for (uint32_t i = 0; i < destination.m_Count; ++i)
        if (selection[i] != 0)
            CompleteVector(defaults != nullptr ? &(*defaults)[i] : nullptr, weights[i], destination[i], lanes);
}

void BlendVectors(const BlobArray<BlobFloat4>& base, const BlobArray<BlobFloat4>& layer,
    const BlobArray<uint8_t>& selection, bool additive, BlobArray<BlobFloat4>& destination, BlobArray<uint8_t>& written,
    float x, Lanes lanes)
{
    for (uint32_t i = 0; i < layer.m_Count; ++i)
    {
        if (selection[i] == 0)
            continue;
        const BlobFloat4 from = written[i] != 0 ? destination[i] : base[i];
        BlendVector(from, layer[i], additive, x, destination[i], lanes);
        written[i] = 1;
    }
}

void AccumulateFloatArray(const ValueArray& source, const ValueArrayMask& selection, ValueArray& destination,
    ValueArrayMask& written, ValueArrayWeight& weights, float x)
{
    for (uint32_t i = 0; i < destination.m_Floats.m_Count; ++i)
        if (selection.m_Floats[i] != 0)
            AccumulateFloat(source.m_Floats[i], destination.m_Floats[i], written.m_Floats[i], weights.m_Floats[i], x);
}

void CompleteFloatArray(const ValueArray* defaults, const ValueArrayMask& selection, const ValueArrayWeight& weights,
    ValueArray& destination)
{
    if (defaults == nullptr)
        return;
    for (uint32_t i = 0; i < destination.m_Floats.m_Count; ++i)
        if (selection.m_Floats[i] != 0 && weights.m_Floats[i] < 1.0f)
            destination.m_Floats[i] += (1.0f - weights.m_Floats[i]) * defaults->m_Floats[i];
}

void BlendFloatArray(const ValueArray& base, const ValueArray& layer, const ValueArrayMask& selection, bool additive,
    ValueArray& destination, ValueArrayMask& written, float x)
{
    for (uint32_t i = 0; i < layer.m_Floats.m_Count; ++i)
    {
        if (selection.m_Floats[i] == 0)
            continue;
        const float from = written.m_Floats[i] != 0 ? destination.m_Floats[i] : base.m_Floats[i];
        destination.m_Floats[i] = BlendFloat(from, layer.m_Floats[i], additive, x);
        written.m_Floats[i] = 1;
    }
}

void SubtractFloatArray(const ValueArray& reference, const ValueArrayMask& selection, ValueArray& values)
{
    for (uint32_t i = 0; i < values.m_Floats.m_Count; ++i)
        if (selection.m_Floats[i] != 0)
            values.m_Floats[i] -= reference.m_Floats[i];
}

void AddFloatArrayDifference(const ValueArray& a, const ValueArray& b, const ValueArrayMask& selection, ValueArray& values,
    float x)
{
    for (uint32_t i = 0; i < values.m_Floats.m_Count; ++i)
        if (selection.m_Floats[i] != 0)
            values.m_Floats[i] += (a.m_Floats[i] - b.m_Floats[i]) * x;
}
} // namespace

void ValueArrayAccumulate(const ValueArray& source, const ValueArrayMask& selection, ValueArray& destination,
    ValueArrayMask& written, ValueArrayWeight& weights, float x)
{
    AccumulateVectors(source.m_Positions, selection.m_Positions, destination.m_Positions, written.m_Positions,
        weights.m_Positions, x, Lanes::Three);
    AccumulateVectors(source.m_Quaternions, selection.m_Quaternions, destination.m_Quaternions, written.m_Quaternions,
        weights.m_Quaternions, x, Lanes::Four);
    AccumulateVectors(source.m_Scales, selection.m_Scales, destination.m_Scales, written.m_Scales, weights.m_Scales, x,
        Lanes::Three);
    AccumulateFloatArray(source, selection, destination, written, weights, x);
    for (uint32_t i = 0; i < destination.m_Ints.m_Count; ++i)
    {
        if (selection.m_Ints[i] == 0)
            continue;
        if (written.m_Ints[i] == 0)
        {
            weights.m_Ints[i] = -1.0f;
            destination.m_Ints[i] = 0;
            written.m_Ints[i] = 1;
        }
        // An equal later weight does not replace the value.
        if (x > weights.m_Ints[i])
        {
            weights.m_Ints[i] = x;
            destination.m_Ints[i] = source.m_Ints[i];
        }
    }
}

void ValueArrayComplete(const ValueArray* defaults, const ValueArrayMask& selection, const ValueArrayWeight& weights,
    ValueArray& destination)
{
    CompleteVectors(defaults != nullptr ? &defaults->m_Positions : nullptr, selection.m_Positions, weights.m_Positions,
        destination.m_Positions, Lanes::Three);
    CompleteVectors(defaults != nullptr ? &defaults->m_Quaternions : nullptr, selection.m_Quaternions,
        weights.m_Quaternions, destination.m_Quaternions, Lanes::Four);
    CompleteVectors(defaults != nullptr ? &defaults->m_Scales : nullptr, selection.m_Scales, weights.m_Scales,
        destination.m_Scales, Lanes::Three);
    CompleteFloatArray(defaults, selection, weights, destination);
}

void ValueArrayBlend(const ValueArray& base, const ValueArray& layer, const ValueArrayMask& selection, bool additive,
    ValueArray& destination, ValueArrayMask& written, float x)
{
    BlendVectors(base.m_Positions, layer.m_Positions, selection.m_Positions, additive, destination.m_Positions,
        written.m_Positions, x, Lanes::Three);
    BlendVectors(base.m_Quaternions, layer.m_Quaternions, selection.m_Quaternions, additive, destination.m_Quaternions,
        written.m_Quaternions, x, Lanes::Four);
    BlendVectors(base.m_Scales, layer.m_Scales, selection.m_Scales, additive, destination.m_Scales, written.m_Scales, x,
        Lanes::Three);
    BlendFloatArray(base, layer, selection, additive, destination, written, x);
    // Ints take the layer only above half weight; a NaN weight keeps the base.
    for (uint32_t i = 0; i < layer.m_Ints.m_Count; ++i)
    {
        if (selection.m_Ints[i] == 0)
            continue;
        const int32_t from = written.m_Ints[i] != 0 ? destination.m_Ints[i] : base.m_Ints[i];
        const bool layered = x > 0.5f;
        destination.m_Ints[i] = layered ? layer.m_Ints[i] : from;
        written.m_Ints[i] = layered ? 1 : 0;
    }
}

void ValueArraySubtractReference(const ValueArray& reference, const ValueArrayMask& selection, ValueArray& values)
{
    for (uint32_t i = 0; i < values.m_Positions.m_Count; ++i)
        if (selection.m_Positions[i] != 0)
            SubtractVector(reference.m_Positions[i], values.m_Positions[i], Lanes::Three);
    for (uint32_t i = 0; i < values.m_Quaternions.m_Count; ++i)
        if (selection.m_Quaternions[i] != 0)
            SubtractVector(reference.m_Quaternions[i], values.m_Quaternions[i], Lanes::Four);
    for (uint32_t i = 0; i < values.m_Scales.m_Count; ++i)
        if (selection.m_Scales[i] != 0)
            SubtractVector(reference.m_Scales[i], values.m_Scales[i], Lanes::Three);
    SubtractFloatArray(reference, selection, values);
}

void ValueArrayAddDifference(const ValueArray& a, const ValueArray& b, const ValueArrayMask& selection, ValueArray& values,
    float x)
{
    for (uint32_t i = 0; i < values.m_Positions.m_Count; ++i)
        if (selection.m_Positions[i] != 0)
            AddVectorDifference(a.m_Positions[i], b.m_Positions[i], values.m_Positions[i], x, Lanes::Three);
    for (uint32_t i = 0; i < values.m_Quaternions.m_Count; ++i)
        if (selection.m_Quaternions[i] != 0)
            AddVectorDifference(a.m_Quaternions[i], b.m_Quaternions[i], values.m_Quaternions[i], x, Lanes::Four);
    for (uint32_t i = 0; i < values.m_Scales.m_Count; ++i)
        if (selection.m_Scales[i] != 0)
            AddVectorDifference(a.m_Scales[i], b.m_Scales[i], values.m_Scales[i], x, Lanes::Three);
    AddFloatArrayDifference(a, b, selection, values, x);
}

void ValueArrayAccumulateFloats(const ValueArray& source, const ValueArrayMask& selection, ValueArray& destination,
    ValueArrayMask& written, ValueArrayWeight& weights, float x)
{
    AccumulateFloatArray(source, selection, destination, written, weights, x);
}

void ValueArrayCompleteFloats(const ValueArray* defaults, const ValueArrayMask& selection, const ValueArrayWeight& weights,
    ValueArray& destination)
{
    CompleteFloatArray(defaults, selection, weights, destination);
}

void ValueArrayBlendFloats(const ValueArray& base, const ValueArray& layer, const ValueArrayMask& selection, bool additive,
    ValueArray& destination, ValueArrayMask& written, float x)
{
    BlendFloatArray(base, layer, selection, additive, destination, written, x);
}

void ValueArraySubtractReferenceFloats(const ValueArray& reference, const ValueArrayMask& selection, ValueArray& values)
{
    SubtractFloatArray(reference, selection, values);
}

void ValueArrayAddDifferenceFloats(const ValueArray& a, const ValueArray& b, const ValueArrayMask& selection,
    ValueArray& values, float x)
{
    AddFloatArrayDifference(a, b, selection, values, x);
}

void ValueArrayAccumulateTransform(const ValueTransformIndices& indices, const ValueArray& source,
    const ValueArrayMask& selection, ValueArray& destination, float x, ValueArrayMask& written, ValueArrayWeight& weights)
{
    if (indices.position != -1 && selection.m_Positions[indices.position] != 0)
        AccumulateVector(source.m_Positions[indices.position], destination.m_Positions[indices.position],
            written.m_Positions[indices.position], weights.m_Positions[indices.position], x, Lanes::Three);
    if (indices.quaternion != -1 && selection.m_Quaternions[indices.quaternion] != 0)
        AccumulateVector(source.m_Quaternions[indices.quaternion], destination.m_Quaternions[indices.quaternion],
            written.m_Quaternions[indices.quaternion], weights.m_Quaternions[indices.quaternion], x, Lanes::Four);
    if (indices.scale != -1 && selection.m_Scales[indices.scale] != 0)
        AccumulateVector(source.m_Scales[indices.scale], destination.m_Scales[indices.scale],
            written.m_Scales[indices.scale], weights.m_Scales[indices.scale], x, Lanes::Three);
}

void ValueArrayCompleteTransform(const ValueTransformIndices& indices, const ValueArray* defaults,
    const ValueArrayMask& selection, const ValueArrayWeight& weights, ValueArray& destination)
{
    if (indices.position != -1 && selection.m_Positions[indices.position] != 0)
        CompleteVector(defaults != nullptr ? &defaults->m_Positions[indices.position] : nullptr,
            weights.m_Positions[indices.position], destination.m_Positions[indices.position], Lanes::Three);
    if (indices.quaternion != -1 && selection.m_Quaternions[indices.quaternion] != 0)
        CompleteVector(defaults != nullptr ? &defaults->m_Quaternions[indices.quaternion] : nullptr,
            weights.m_Quaternions[indices.quaternion], destination.m_Quaternions[indices.quaternion], Lanes::Four);
    if (indices.scale != -1 && selection.m_Scales[indices.scale] != 0)
        CompleteVector(defaults != nullptr ? &defaults->m_Scales[indices.scale] : nullptr, weights.m_Scales[indices.scale],
            destination.m_Scales[indices.scale], Lanes::Three);
}

void ValueArrayBlendTransform(const ValueTransformIndices& indices, const ValueArray& base, const ValueArray& layer,
    const ValueArrayMask& selection, float x, bool additive, ValueArray& destination, ValueArrayMask& written)
{
    auto blend = [&](int32_t i, const BlobArray<BlobFloat4>& a, const BlobArray<BlobFloat4>& b,
                     const BlobArray<uint8_t>& selected, BlobArray<BlobFloat4>& out, BlobArray<uint8_t>& marks, Lanes lanes) {
        if (i == -1 || selected[i] == 0)
            return;
        const BlobFloat4 from = marks[i] != 0 ? out[i] : a[i];
        BlendVector(from, b[i], additive, x, out[i], lanes);
        marks[i] = 1;
    };
    blend(indices.position, base.m_Positions, layer.m_Positions, selection.m_Positions, destination.m_Positions,
        written.m_Positions, Lanes::Three);
    blend(indices.quaternion, base.m_Quaternions, layer.m_Quaternions, selection.m_Quaternions, destination.m_Quaternions,
        written.m_Quaternions, Lanes::Four);
    blend(indices.scale, base.m_Scales, layer.m_Scales, selection.m_Scales, destination.m_Scales, written.m_Scales,
        Lanes::Three);
}

void ValueArraySubtractTransform(const ValueTransformIndices& indices, const Xform& reference, ValueArray& values)
{
    const BlobFloat4 t{reference.t.x, reference.t.y, reference.t.z, reference.t.w};
    const BlobFloat4 s{reference.s.x, reference.s.y, reference.s.z, reference.s.w};
    if (indices.position != -1)
        SubtractVector(t, values.m_Positions[indices.position], Lanes::Three);
    if (indices.quaternion != -1)
        SubtractVector(reference.q, values.m_Quaternions[indices.quaternion], Lanes::Four);
    if (indices.scale != -1)
        SubtractVector(s, values.m_Scales[indices.scale], Lanes::Three);
}

void ValueArrayAddTransformDifference(const ValueTransformIndices& indices, const Xform& a, const Xform& b,
    ValueArray& values, float x)
{
    if (indices.position != -1)
        AddVectorDifference(BlobFloat4{a.t.x, a.t.y, a.t.z, a.t.w}, BlobFloat4{b.t.x, b.t.y, b.t.z, b.t.w},
            values.m_Positions[indices.position], x, Lanes::Three);
    if (indices.quaternion != -1)
        AddVectorDifference(a.q, b.q, values.m_Quaternions[indices.quaternion], x, Lanes::Four);
    if (indices.scale != -1)
        AddVectorDifference(BlobFloat4{a.s.x, a.s.y, a.s.z, a.s.w}, BlobFloat4{b.s.x, b.s.y, b.s.z, b.s.w},
            values.m_Scales[indices.scale], x, Lanes::Three);
}
