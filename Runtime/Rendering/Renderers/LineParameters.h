#pragma once
// The line settings that line and trail renderers share: a reference-counted record, copied on
// write by the renderer that changes it, so a renderer never writes into a record another one
// still holds. The count changes atomically, since a geometry job that ran on a worker may drop
// the last reference; everything else (new references, copies, writes) is main-thread state.
//
//     LineParameters* parameters = LineParameters::Create(label);   // the defaults, one holder
//     MakeLineParametersUnique(parameters).numCapVertices = 4;      // before every write
//     int64_t vertices = ComputeLineVertexCount(pointCount, loop, *parameters);
//     parameters->Release();
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Math/Gradient/Gradient.h"
#include "Runtime/Memory/MemoryLabels.h"

class TypeCheckedReadTransfer;

struct LineParameters
{
    /// The most corner and cap vertices a line rounds its joints and ends with.
    static constexpr int32_t kMaxRoundingVertices = 90;
    /// Vertex sizes in bytes: position, colour and uv; with a normal and a tangent as well.
    static constexpr int32_t kVertexStride = 24;
    static constexpr int32_t kLitVertexStride = 52;

    /// A record of the defaults with one reference, allocated under `label` (alignment 16): width 1
    /// (one key (0, 1)), white and opaque, no corner or cap vertices, facing the camera, texture
    /// mode 0, no lighting data.
    static LineParameters* Create(MemLabelIdentifier label);
    /// A private copy of `source` under its label: one reference, every field copied, the width
    /// curve's keys in a block of exactly their count (no block for none).
    static LineParameters* CreateCopy(const LineParameters& source);
    /// Drops one reference; the one that reaches 0 destroys the record and frees it under its label.
    void Release();

    /// The owner's consistency check: makes the record in `slot` private, then width multipliers
    /// below 0 (and NaN) become 0, corner and cap counts are clamped to 0..kMaxRoundingVertices and
    /// gradient key counts to the gradient's slots. Alignment and texture mode pass unchecked.
    static void Validate(LineParameters*& slot);

    /// The stored form, class version 2. Readers fill the record in place: the holder makes it
    /// private first. The type-checked read converts version 1 data (two widths and two colours).
    static const char* GetTypeString() { return "LineParameters"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    /// Version 1 trails kept "m_StartWidth", "m_EndWidth" and five colours ("m_Colors") in the
    /// trail itself: the trail's type-checked read calls this with its own node open.
    void ConvertOldTrailWidthsAndColors(TypeCheckedReadTransfer& transfer);

    MemLabelIdentifier m_MemLabel = kMemDefault;
    std::atomic<int32_t> m_RefCount{1};
    float widthMultiplier = 1.0f;
    AnimationCurve<float> widthCurve;
    Gradient colorGradient;
    int32_t numCornerVertices = 0;
    int32_t numCapVertices = 0;
    /// 0: the strip faces the camera; otherwise it lies in the transform's XY plane.
    int32_t alignment = 0;
    /// How u runs along the line, 0..3.
    int32_t textureMode = 0;
    bool generateLightingData = false;

private:
    explicit LineParameters(MemLabelIdentifier label);
    LineParameters(const LineParameters& source);
    ~LineParameters() = default;

    // Version 1 stored a start and an end width and colour in place of the curve and gradient.
    void ConvertOldWidthsAndColors(TypeCheckedReadTransfer& transfer);
    // The width curve of two end widths: the wider end becomes the multiplier when above 1.
    void SetOldWidths(float startWidth, float endWidth);
};

/// Makes the record in `slot` private to its holder: a record held elsewhere too is replaced by a
/// copy, and the holder's reference to the shared one dropped. Nothing for a sole holder.
LineParameters& MakeLineParametersUnique(LineParameters*& slot);

/// The vertices a line of `pointCount` points (at least 2) takes with these parameters: what the
/// builder writes and the renderer reserves and draws. A closed line counts each of its points once
/// (not the repeated first) and has no caps. In 64 bits: script point counts can push it past int32.
int64_t ComputeLineVertexCount(int64_t pointCount, bool loop, const LineParameters& parameters);

/// The bytes of one vertex: kLitVertexStride with lighting data, else kVertexStride.
inline int32_t GetLineVertexStride(const LineParameters& parameters)
{
    return parameters.generateLightingData ? LineParameters::kLitVertexStride : LineParameters::kVertexStride;
}
