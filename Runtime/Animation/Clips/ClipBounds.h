#pragma once
// A clip's bounds: the same record and type name ("AABB") as a mesh stores, but the clip's type
// tree marks its two Vector3f nodes as vector values, as every vector node of the clip is marked.
// The mesh's own stored form is left as it is.
#include <cstddef>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/FlaggedNodeTransfer.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TransferMetaFlags.h"

struct ClipBounds : AABB
{
    ClipBounds() = default;
    ClipBounds(const AABB& bounds) : AABB(bounds) {}
};

template<>
struct SerializeTraits<ClipBounds>
{
    static const char* GetTypeString() { return "AABB"; }
    template<class TransferFunction>
    static void Transfer(ClipBounds& data, TransferFunction& transfer)
    {
        TransferWithNodeFlag(transfer, data.m_Center, "m_Center", kTransferMetaVectorValue);
        TransferWithNodeFlag(transfer, data.m_Extent, "m_Extent", kTransferMetaVectorValue);
    }
};
template<>
inline constexpr size_t kTransferMinimumBytes<ClipBounds> = 24;
template<>
inline constexpr bool kTransferMayHoldReferences<ClipBounds> = false;
static_assert(sizeof(ClipBounds) == sizeof(AABB), "the clip's bounds are a plain AABB");
