#pragma once
// The stored form of a heightmap (version 2): "m_Heights" (aligned twice), "m_PrecomputedError",
// "m_MinMaxPatchHeights", "m_Width", "m_Height", "m_Thickness", "m_Levels" (after the thickness,
// unlike the members), "m_Scale". Included only by the asset's transfer unit.
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/TransferKind.h"
#include "Runtime/Terrain/Heightmap/Heightmap.h"

template<class TransferFunction>
void Heightmap::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    InvalidateCellErrors();
    transfer.Transfer(m_Heights, "m_Heights");
    transfer.Align();
    transfer.Align();
    transfer.Transfer(m_PrecomputedError, "m_PrecomputedError");
    transfer.Align();
    transfer.Transfer(m_MinMaxPatchHeights, "m_MinMaxPatchHeights");
    transfer.Align();
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Thickness, "m_Thickness");
    transfer.Transfer(m_Levels, "m_Levels");
    transfer.Transfer(m_Scale, "m_Scale");
    // Only data written under another type tree can be of an older version.
    if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
    {
        // Older forms stored errors of another meaning: they are recomputed. Done here when the
        // stored levels are usable, else by the consistency check that follows every load.
        if (transfer.IsVersionAtMost(1))
        {
            m_PrecomputedError.resize_uninitialized(0);
            m_MinMaxPatchHeights.resize_uninitialized(0);
            if (m_Levels >= kMinLevels && m_Levels <= kMaxLevels)
                CheckConsistency();
        }
    }
}
