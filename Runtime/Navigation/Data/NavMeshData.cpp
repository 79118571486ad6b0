/*
 * Defines how a navigation data asset and its height and link records are stored, and how the
 * asset announces its destruction. One templated Transfer per type serves every kind of transfer,
 * so the order and names of its calls are the stored layout. Vectors, rotations and bounds go
 * through helpers that put a flag on their nodes. When a type-checked read meets version 1 data,
 * the old agent sizes are folded into the current build settings. The destroy hook is shared by
 * all assets and runs before the base class releases its part.
 */
#include "Runtime/Navigation/Data/NavMeshData.h"

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Services/SeamSlot.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Navigation/Data/NavMeshTileDataTransfer.h"
#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/FlaggedNodeTransfer.h"
#include "Runtime/Serialization/MathTypes/QuaternionTransfer.h"

namespace
{
// Vectors and rotations carry this flag on their own node wherever they are stored.
constexpr uint32_t kNavVectorNodeFlag = 0x200000;

// Constant initialisation makes the slot usable from other files' static initialisers, whatever
// order those run in.
constinit SeamSlot<NavMeshDataDestroyHook> s_NavMeshDataDestroyHook;

// An AABB whose two vectors carry the vector node flag.
struct FlaggedBounds
{
    // Borrowed for one transfer: a read writes through it straight into the caller's bounds, so
    // nothing has to be copied back.
    AABB* bounds;

    // Reports the plain type's name, so the wrapper does not show up in the stored type
    // description.
    static const char* GetTypeString() { return "AABB"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    // Two vectors of three 4-byte floats. Keep this in step with the fields in Transfer.
    static constexpr size_t kTransferMinimumBytes = 24;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        TransferWithNodeFlag(transfer, bounds->m_Center, "m_Center", kNavVectorNodeFlag);
        TransferWithNodeFlag(transfer, bounds->m_Extent, "m_Extent", kNavVectorNodeFlag);
    }
};

// Used in place of a direct transfer of the AABB, which would not pass the node flag for its two
// vectors.
template<class TransferFunction>
void TransferNavBounds(TransferFunction& transfer, AABB& bounds, const char* name)
{
    FlaggedBounds flagged{&bounds};
    transfer.Transfer(flagged, name);
}

// Where version-1 data kept the agent's size and the cell size.
struct NavMeshParamsV1
{
    // The zeros do not reach the asset: NavMeshData::Transfer fills all four fields from the
    // current settings before it reads into them.
    float walkableHeight = 0.0f;
    float walkableRadius = 0.0f;
    float walkableClimb = 0.0f;
    float cellSize = 0.0f;

    // The type name stored in the old data, without the m_ prefix that the field itself carries.
    static const char* GetTypeString() { return "NavMeshParams"; }
    static constexpr bool kTransferHoldsNoReferences = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(walkableHeight, "walkableHeight");
        transfer.Transfer(walkableRadius, "walkableRadius");
        transfer.Transfer(walkableClimb, "walkableClimb");
        transfer.Transfer(cellSize, "cellSize");
    }
};
} // namespace

template<class TransferFunction>
void HeightmapData::Transfer(TransferFunction& transfer)
{
    TransferWithNodeFlag(transfer, position, "position", kNavVectorNodeFlag);
    transfer.Transfer(terrainData, "terrainData");
}

template<class TransferFunction>
void HeightMeshBVNode::Transfer(TransferFunction& transfer)
{
    TransferWithNodeFlag(transfer, min, "min", kNavVectorNodeFlag);
    TransferWithNodeFlag(transfer, max, "max", kNavVectorNodeFlag);
    transfer.Transfer(i, "i");
    transfer.Transfer(n, "n");
}

// The arrays are each followed by Align, so the next field starts at an aligned offset whatever
// length the array has. The bounds come between the indices and the nodes, and that order is part
// of the layout.
template<class TransferFunction>
void HeightMeshData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Vertices, "m_Vertices");
    transfer.Align();
    transfer.Transfer(m_Indices, "m_Indices");
    transfer.Align();
    TransferNavBounds(transfer, m_Bounds, "m_Bounds");
    transfer.Transfer(m_Nodes, "m_Nodes");
    transfer.Align();
}

template<class TransferFunction>
void AutoOffMeshLinkData::Transfer(TransferFunction& transfer)
{
    TransferWithNodeFlag(transfer, m_Start, "m_Start", kNavVectorNodeFlag);
    TransferWithNodeFlag(transfer, m_End, "m_End", kNavVectorNodeFlag);
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_LinkType, "m_LinkType");
    transfer.Transfer(m_Area, "m_Area");
    transfer.Transfer(m_LinkDirection, "m_LinkDirection");
}

QUELT_IMPLEMENT_CATALOGUE_CLASS_WITH_CALLBACKS(NavMeshData, kNavMeshDataClassID, nullptr, nullptr, nullptr)

NavMeshData::NavMeshData(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode)
    , m_NavMeshTiles(kMemAI)
    , m_Heightmaps(kMemDynamicArray)
    , m_HeightMeshes(kMemAI)
    , m_OffMeshLinks(kMemAI)
{
}

NavMeshData::~NavMeshData() = default;

void NavMeshData::ReleaseBeforeDestroy()
{
    // The hook runs first, while the tiles and height arrays are still intact. HeightMeshQuery
    // keeps pointers to such arrays instead of copies, so its entries have to be dropped before
    // they go. With no hook installed the step is skipped.
    if (const NavMeshDataDestroyHook hook = s_NavMeshDataDestroyHook.Get())
        hook(*this);
    Super::ReleaseBeforeDestroy();
}

void NavMeshData::UpdateTiles(const dynamic_array<int32_t>& removals, dynamic_array<NavMeshTileData>& added,
    dynamic_array<int32_t>& outIndices)
{
    UpdateNavMeshTiles(m_NavMeshTiles, removals, added, outIndices);
}

template<class TransferFunction>
void NavMeshData::Transfer(TransferFunction& transfer)
{
    // Raise this number when the layout changes in a way that needs conversion, and keep the
    // version 1 branch below working for old assets.
    transfer.SetVersion(2);
    Super::Transfer(transfer);
    transfer.Transfer(m_NavMeshTiles, "m_NavMeshTiles");
    transfer.Align();
    // No Align follows here because the settings record aligns at the end of its own Transfer.
    transfer.Transfer(m_NavMeshBuildSettings, "m_NavMeshBuildSettings");
    transfer.Transfer(m_Heightmaps, "m_Heightmaps");
    transfer.Align();
    transfer.Transfer(m_HeightMeshes, "m_HeightMeshes");
    transfer.Align();
    transfer.Transfer(m_OffMeshLinks, "m_OffMeshLinks");
    transfer.Align();
    TransferNavBounds(transfer, m_SourceBounds, "m_SourceBounds");
    TransferWithNodeFlag(transfer, m_Rotation, "m_Rotation", kNavVectorNodeFlag);
    TransferWithNodeFlag(transfer, m_Position, "m_Position", kNavVectorNodeFlag);
    transfer.Transfer(m_AgentTypeID, "m_AgentTypeID");

    // Compiled for the type-checked read alone; the other transfer kinds contain no trace of the
    // old record.
    if constexpr (TransferFunction::kKind == TransferKind::TypeCheckedRead)
    {
        // Must stay after the transfer of m_NavMeshBuildSettings, whose values seed the old
        // record. If that record holds a radius of 0.6 but no cell size, the radius becomes 0.6
        // and the cell size is written back unchanged.
        if (transfer.IsVersion(1))
        {
            // Start from the current settings, so a field the old record lacks keeps its value.
            NavMeshParamsV1 params;
            params.walkableHeight = m_NavMeshBuildSettings.agentHeight;
            params.walkableRadius = m_NavMeshBuildSettings.agentRadius;
            params.walkableClimb = m_NavMeshBuildSettings.agentClimb;
            params.cellSize = m_NavMeshBuildSettings.cellSize;
            transfer.Transfer(params, "m_NavMeshParams");
            m_NavMeshBuildSettings.agentHeight = params.walkableHeight;
            m_NavMeshBuildSettings.agentRadius = params.walkableRadius;
            m_NavMeshBuildSettings.agentClimb = params.walkableClimb;
            m_NavMeshBuildSettings.cellSize = params.cellSize;
        }
    }
}

// The Transfer bodies are templates defined in this file and not in the header, so the versions
// that other code links to have to be instantiated here, after the definitions.
QUELT_IMPLEMENT_OBJECT_TRANSFERS(NavMeshData)

void SetNavMeshDataDestroyHook(NavMeshDataDestroyHook hook)
{
    s_NavMeshDataDestroyHook.Set(hook);
}

NavMeshDataDestroyHook GetNavMeshDataDestroyHook()
{
    // Can be null when nothing is installed; test it before calling, as ReleaseBeforeDestroy does.
    return s_NavMeshDataDestroyHook.Get();
}
