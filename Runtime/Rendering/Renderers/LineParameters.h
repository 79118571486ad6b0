#pragma once
// The line settings that line and trail renderers share: a reference-counted record, copied on
// write by the renderer that changes it, so a renderer never writes into a record another one
// still holds. The count changes atomically; everything else is main-thread state.
#include <atomic>
#include <cstdint>

#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Math/Gradient/Gradient.h"
#include "Runtime/Memory/MemoryLabels.h"

struct LineParameters
{
    /// A record with one reference, allocated under `label` (alignment 16).
    static LineParameters* Create(MemLabelIdentifier label);
    /// A private copy of `source` under its label: one reference, every field copied, the width
    /// curve's keys in a block of exactly their count (no block for none).
    static LineParameters* CreateCopy(const LineParameters& source);
    /// Drops one reference; the one that reaches 0 destroys the record and frees it under its label.
    void Release();

    MemLabelIdentifier m_MemLabel = kMemDefault;
    std::atomic<int32_t> m_RefCount{1};
    float widthMultiplier = 1.0f;
    AnimationCurve<float> widthCurve;
    Gradient colorGradient;
    int32_t numCornerVertices = 0;
    int32_t numCapVertices = 0;
    int32_t alignment = 0;
    int32_t textureMode = 0;
    bool generateLightingData = false;

private:
    explicit LineParameters(MemLabelIdentifier label) : m_MemLabel(label) {}
    LineParameters(const LineParameters& source);
    ~LineParameters() = default;
};

/// Makes the record in `slot` private to its holder: a record held elsewhere too is replaced by a
/// copy, and the holder's reference to the shared one dropped. Nothing for a sole holder.
LineParameters& MakeLineParametersUnique(LineParameters*& slot);
