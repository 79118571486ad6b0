// The stored form of LightProbes: the name, the probe data (tetrahedralization, probe sets,
// positions, the sorted map of sets kept out of the tetrahedralization), then the baked
// coefficients and occlusion. Every kind runs this one list and ends with one announcement on the
// light-probes-changed list. Cells and probe-set ranges come from the file, so a read checks every
// probe and neighbour index and every set's range before any walk or lookup may use them.
#include <algorithm>
#include <type_traits>

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Meshes/MeshTransferTypes.h"
#include "Runtime/Serialization/FieldTypes/DynamicArrayTransfer.h"
#include "Runtime/Serialization/FieldTypes/Hash128Transfer.h"
#include "Runtime/Serialization/FieldTypes/Vector3Transfer.h"
#include "Runtime/Serialization/MathTypes/SphericalHarmonicsL2Transfer.h"

template<>
struct SerializeTraits<Tetrahedron>
{
    static const char* GetTypeString() { return "Tetrahedron"; }
    template<class TransferFunction>
    static void Transfer(Tetrahedron& data, TransferFunction& transfer)
    {
        static constexpr const char* kIndexNames[4] = {"indices[0]", "indices[1]", "indices[2]", "indices[3]"};
        static constexpr const char* kNeighborNames[4] = {
            "neighbors[0]", "neighbors[1]", "neighbors[2]", "neighbors[3]"};
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(data.indices[i], kIndexNames[i]);
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(data.neighbors[i], kNeighborNames[i]);
        LightProbeTransferMatrix matrix{data.matrix};
        transfer.Transfer(matrix, "matrix");
    }

    /// The twelve matrix floats as a "Matrix3x4f": memory holds them column by column, every
    /// stored form row by row ("e00", "e01", "e02", "e03", "e10", ... "e23").
    struct LightProbeTransferMatrix
    {
        float* values;
        static const char* GetTypeString() { return "Matrix3x4f"; }
        static constexpr bool kTransferHoldsNoReferences = true;
        static constexpr size_t kTransferMinimumBytes = 48;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            for (int row = 0; row < 3; ++row)
                for (int column = 0; column < 4; ++column)
                    transfer.Transfer(values[column * 3 + row], kMatrixTransferElementNames[row * 4 + column]);
        }
    };
};
template<>
inline constexpr size_t kTransferMinimumBytes<Tetrahedron> = 80;
template<>
inline constexpr bool kTransferMayHoldReferences<Tetrahedron> = false;

template<>
struct SerializeTraits<ProbeSetIndex>
{
    static const char* GetTypeString() { return "ProbeSetIndex"; }
    template<class TransferFunction>
    static void Transfer(ProbeSetIndex& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Hash, "m_Hash");
        transfer.Transfer(data.m_Offset, "m_Offset");
        transfer.Transfer(data.m_Size, "m_Size");
    }
};
template<>
inline constexpr size_t kTransferMinimumBytes<ProbeSetIndex> = 24;
template<>
inline constexpr bool kTransferMayHoldReferences<ProbeSetIndex> = false;

template<>
struct SerializeTraits<ProbeSetHashIndex>
{
    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    static void Transfer(ProbeSetHashIndex& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Hash, "first");
        transfer.Transfer(data.m_Index, "second");
    }
};
template<>
inline constexpr size_t kTransferMinimumBytes<ProbeSetHashIndex> = 20;
template<>
inline constexpr bool kTransferMayHoldReferences<ProbeSetHashIndex> = false;

/// One of an occlusion record's three fixed arrays of four, stored as a "staticvector": a count
/// and that many entries. The record keeps four: a read fills the first min(count, 4) slots and
/// leaves the others as they were; a write always stores all four.
template<class T>
struct LightProbeOcclusionSlots
{
    dynamic_array<T> values{kMemTempAlloc};
};

template<class T>
struct SerializeTraits<LightProbeOcclusionSlots<T>>
{
    static const char* GetTypeString() { return "staticvector"; }
    template<class TransferFunction>
    static void Transfer(LightProbeOcclusionSlots<T>& data, TransferFunction& transfer)
    {
        if constexpr (TransferFunction::kKind == TransferKind::TypeTreeBuild)
        {
            // No padding inside the record: the entries of all three add up to whole words.
            T element {};
            transfer.BeginArray("Array", "Array", nullptr, kNoTransferMetaFlags);
            transfer.Transfer(element, "data");
            transfer.EndArray();
        }
        else
        {
            transfer.TransferSTLStyleArray(data.values);
        }
    }
};
template<class T>
inline constexpr size_t kTransferMinimumBytes<LightProbeOcclusionSlots<T>> = 4;
template<class T>
inline constexpr bool kTransferMayHoldReferences<LightProbeOcclusionSlots<T>> = false;

template<class T, class TransferFunction>
void TransferLightProbeOcclusionSlots(TransferFunction& transfer, T (&slots)[4], const char* name)
{
    LightProbeOcclusionSlots<T> stored;
    if constexpr (!TransferFunction::kIsReading)
    {
        for (const T& slot : slots)
            stored.values.push_back(slot);
    }
    transfer.Transfer(stored, name);
    if constexpr (TransferFunction::kIsReading)
    {
        // Counts above four (from a file) read their first four entries; the rest were skipped.
        const size_t count = std::min<size_t>(stored.values.size(), 4);
        for (size_t i = 0; i < count; ++i)
            slots[i] = stored.values[i];
    }
}

template<>
struct SerializeTraits<LightProbeOcclusion>
{
    static const char* GetTypeString() { return "LightProbeOcclusion"; }
    template<class TransferFunction>
    static void Transfer(LightProbeOcclusion& data, TransferFunction& transfer)
    {
        TransferLightProbeOcclusionSlots(transfer, data.m_ProbeOcclusionLightIndex, "m_ProbeOcclusionLightIndex");
        TransferLightProbeOcclusionSlots(transfer, data.m_Occlusion, "m_Occlusion");
        TransferLightProbeOcclusionSlots(transfer, data.m_OcclusionMaskChannel, "m_OcclusionMaskChannel");
    }
};
template<>
inline constexpr size_t kTransferMinimumBytes<LightProbeOcclusion> = 12;
template<>
inline constexpr bool kTransferMayHoldReferences<LightProbeOcclusion> = false;

template<>
struct SerializeTraits<LightProbeTetrahedralization>
{
    static const char* GetTypeString() { return "ProbeSetTetrahedralization"; }
    template<class TransferFunction>
    static void Transfer(LightProbeTetrahedralization& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Tetrahedra, "m_Tetrahedra");
        transfer.Transfer(data.m_HullRays, "m_HullRays");
    }
};
template<>
inline constexpr size_t kTransferMinimumBytes<LightProbeTetrahedralization> = 8;
template<>
inline constexpr bool kTransferMayHoldReferences<LightProbeTetrahedralization> = false;

/// The map of probe sets kept out of the tetrahedralization, stored as a "map" of "pair"
/// entries: a count and 20 bytes a pair, with no padding after it.
struct LightProbeSetMap
{
    dynamic_array<ProbeSetHashIndex>& pairs;
};

template<>
struct SerializeTraits<LightProbeSetMap>
{
    static const char* GetTypeString() { return "map"; }
    template<class TransferFunction>
    static void Transfer(LightProbeSetMap& data, TransferFunction& transfer)
    {
        if constexpr (TransferFunction::kKind == TransferKind::TypeTreeBuild)
        {
            ProbeSetHashIndex element;
            transfer.BeginArray("Array", "Array", nullptr, kNoTransferMetaFlags);
            transfer.Transfer(element, "data");
            transfer.EndArray();
        }
        else
        {
            // Whole pairs of 20 bytes leave nothing to pad, so the counted array's padding is none.
            transfer.TransferSTLStyleArray(data.pairs);
        }
    }
};
template<>
inline constexpr size_t kTransferMinimumBytes<LightProbeSetMap> = 4;
template<>
inline constexpr bool kTransferMayHoldReferences<LightProbeSetMap> = false;

template<>
struct SerializeTraits<LightProbeData>
{
    static const char* GetTypeString() { return "LightProbeData"; }
    template<class TransferFunction>
    static void Transfer(LightProbeData& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.m_Tetrahedralization, "m_Tetrahedralization");
        transfer.Transfer(data.m_ProbeSets, "m_ProbeSets");
        transfer.Transfer(data.m_Positions, "m_Positions");
        LightProbeSetMap map {data.m_NonTetrahedralizedProbeSetIndexMap};
        transfer.Transfer(map, "m_NonTetrahedralizedProbeSetIndexMap");
    }
};
template<>
inline constexpr size_t kTransferMinimumBytes<LightProbeData> = 20;
template<>
inline constexpr bool kTransferMayHoldReferences<LightProbeData> = false;

template<class TransferFunction>
void LightProbes::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The asset holds no references, so a remap moves nothing; it is how a reload reaches it.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Transfer(m_Data, "m_Data");
        transfer.Transfer(m_BakedCoefficients, "m_BakedCoefficients");
        transfer.Transfer(m_BakedLightOcclusion, "m_BakedLightOcclusion");
        if constexpr (TransferFunction::kIsReading)
        {
            // Sorted search needs a sorted map whatever the file holds.
            SetProbeSets(m_Data.m_ProbeSets.data(), int32_t(m_Data.m_ProbeSets.size()),
                m_Data.m_NonTetrahedralizedProbeSetIndexMap.data(),
                int32_t(m_Data.m_NonTetrahedralizedProbeSetIndexMap.size()));
            ValidateProbeSets();
            ValidateTetrahedralization();
        }
    }
    // Every kind ends with one announcement, the build of a layout and a write included.
    NotifyLightProbesChanged();
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(LightProbes)
