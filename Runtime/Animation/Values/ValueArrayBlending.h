#pragma once
// The arithmetic that mixes, layers and differences value arrays: accumulate weighted inputs
// (quaternions sign-aligned, ints by the largest weight), complete the missing weight from
// defaults and normalise rotations, blend a layer over a base by override or addition, subtract a
// reference and add a weighted difference. Whole-array, float-only and one-transform forms share
// the rules; bools are never blended. Records passed together come from one layout. No allocation;
// any thread, one destination at a time.
#include <cstdint>

#include "Runtime/Animation/Blobs/Xform.h"
#include "Runtime/Animation/Values/ValueArray.h"

/// The indices of one bound transform's three values (−1: none of that kind).
struct ValueTransformIndices
{
    int32_t position = -1;
    int32_t quaternion = -1;
    int32_t scale = -1;
};

void ValueArrayAccumulate(const ValueArray& source, const ValueArrayMask& selection, ValueArray& destination,
    ValueArrayMask& written, ValueArrayWeight& weights, float x);
/// `defaults` may be null: then only the quaternions are normalised.
void ValueArrayComplete(const ValueArray* defaults, const ValueArrayMask& selection, const ValueArrayWeight& weights,
    ValueArray& destination);
void ValueArrayBlend(const ValueArray& base, const ValueArray& layer, const ValueArrayMask& selection, bool additive,
    ValueArray& destination, ValueArrayMask& written, float x);
void ValueArraySubtractReference(const ValueArray& reference, const ValueArrayMask& selection, ValueArray& values);
void ValueArrayAddDifference(const ValueArray& a, const ValueArray& b, const ValueArrayMask& selection, ValueArray& values,
    float x);

void ValueArrayAccumulateFloats(const ValueArray& source, const ValueArrayMask& selection, ValueArray& destination,
    ValueArrayMask& written, ValueArrayWeight& weights, float x);
void ValueArrayCompleteFloats(const ValueArray* defaults, const ValueArrayMask& selection, const ValueArrayWeight& weights,
    ValueArray& destination);
void ValueArrayBlendFloats(const ValueArray& base, const ValueArray& layer, const ValueArrayMask& selection, bool additive,
    ValueArray& destination, ValueArrayMask& written, float x);
void ValueArraySubtractReferenceFloats(const ValueArray& reference, const ValueArrayMask& selection, ValueArray& values);
void ValueArrayAddDifferenceFloats(const ValueArray& a, const ValueArray& b, const ValueArrayMask& selection,
    ValueArray& values, float x);

void ValueArrayAccumulateTransform(const ValueTransformIndices& indices, const ValueArray& source,
    const ValueArrayMask& selection, ValueArray& destination, float x, ValueArrayMask& written, ValueArrayWeight& weights);
void ValueArrayCompleteTransform(const ValueTransformIndices& indices, const ValueArray* defaults,
    const ValueArrayMask& selection, const ValueArrayWeight& weights, ValueArray& destination);
void ValueArrayBlendTransform(const ValueTransformIndices& indices, const ValueArray& base, const ValueArray& layer,
    const ValueArrayMask& selection, float x, bool additive, ValueArray& destination, ValueArrayMask& written);
void ValueArraySubtractTransform(const ValueTransformIndices& indices, const Xform& reference, ValueArray& values);
void ValueArrayAddTransformDifference(const ValueTransformIndices& indices, const Xform& a, const Xform& b,
    ValueArray& values, float x);
