#pragma once
// The lossy packed form of a rotation curve that compressed clips store: key times in hundredths of
// a second as successive differences, values at 32 bits per quaternion, slopes at 6 bits per
// component. The format is fixed; every writer and reader of clips follows it. The rotation order of
// the curve is not kept. Main thread or the loading thread, one record at a time.
#include <cstdint>

#include "Runtime/Animation/Clips/CurveRecords.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Rendering/Meshes/PackedBitVector.h"

struct CompressedAnimationCurve
{
    core::string m_Path{};
    PackedIntVector m_Times{kMemDynamicArray};
    PackedQuatVector m_Values{kMemDynamicArray};
    /// 4·n in-slope components, then 4·n out-slope components when some differ from the in-slopes.
    PackedFloatVector m_Slopes{kMemDynamicArray};
    int32_t m_PreInfinity = 0;
    int32_t m_PostInfinity = 0;

    /// Fills the record from `curve`: times, values, slopes, infinity modes and path.
    void Compress(const QuaternionCurve& curve);
    /// Whether the vectors hold what decoding reads: the times' bytes for their items and bit size
    /// (at most 32), one value per key in 4 bytes each, 4·n or 8·n slopes in their bytes at most
    /// 24 bits each.
    bool IsConsistent() const;
    /// Rebuilds the keys, infinity modes and path of `curve` (its rotation order is left as it is).
    /// A record that is not consistent gives a curve without keys and false.
    bool Decompress(QuaternionCurve& curve) const;

    static const char* GetTypeString() { return "CompressedAnimationCurve"; }
};

template<>
struct IsByteRelocatable<CompressedAnimationCurve> : std::true_type
{
};

/// Makes `out` hold one record per rotation curve in order. A curve whose first key lies below
/// −0.00001 is logged once per call (a plain message on the clip `clipName`, `clipInstanceID`):
/// its keys come back shifted so that the earliest is at 0.
void CompressRotationCurves(const char* clipName, int32_t clipInstanceID, const dynamic_array<QuaternionCurve>& curves,
    dynamic_array<CompressedAnimationCurve>& out);
/// Makes `curves` hold one rotation curve per record in order; a record that is not consistent
/// gives an empty curve and the error "AnimationClip '<name>' has a corrupt compressed rotation
/// curve for '<path>'".
void DecompressRotationCurves(const char* clipName, int32_t clipInstanceID,
    const dynamic_array<CompressedAnimationCurve>& records, dynamic_array<QuaternionCurve>& curves);
