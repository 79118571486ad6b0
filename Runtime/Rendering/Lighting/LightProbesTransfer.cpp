// The stored form of LightProbes: the name, the probe data (tetrahedralization, probe sets,
// positions, the sorted map of sets kept out of the tetrahedralization), then the baked
// coefficients and occlusion. Every kind runs this one list. Cells come from the file, so a read
// checks every probe and neighbour index before any walk may use them.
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

    /// The twelve matrix floats as a "Matrix3x4f", named as a stored matrix's first three rows.
    struct LightProbeTransferMatrix
    {
        float* values;
        static const char* GetTypeString() { return "Matrix3x4f"; }
        static constexpr bool kTransferHoldsNoReferences = true;
        static constexpr size_t kTransferMinimumBytes = 48;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            for (int i = 0; i < 12; ++i)
                transfer.Transfer(values[i], kMatrixTransferElementNames[i]);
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

template<>
struct SerializeTraits<LightProbeOcclusion>
{
    static const char* GetTypeString() { return "LightProbeOcclusion"; }
    template<class TransferFunction>
    static void Transfer(LightProbeOcclusion& data, TransferFunction& transfer)
    {
        static constexpr const char* kLightNames[4] = {"m_ProbeOcclusionLightIndex[0]",
            "m_ProbeOcclusionLightIndex[1]", "m_ProbeOcclusionLightIndex[2]", "m_ProbeOcclusionLightIndex[3]"};
        static constexpr const char* kOcclusionNames[4] = {
            "m_Occlusion[0]", "m_Occlusion[1]", "m_Occlusion[2]", "m_Occlusion[3]"};
        static constexpr const char* kChannelNames[4] = {"m_OcclusionMaskChannel[0]", "m_OcclusionMaskChannel[1]",
            "m_OcclusionMaskChannel[2]", "m_OcclusionMaskChannel[3]"};
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(data.m_ProbeOcclusionLightIndex[i], kLightNames[i]);
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(data.m_Occlusion[i], kOcclusionNames[i]);
        for (int i = 0; i < 4; ++i)
            transfer.Transfer(data.m_OcclusionMaskChannel[i], kChannelNames[i]);
    }
};
template<>
inline constexpr size_t kTransferMinimumBytes<LightProbeOcclusion> = 36;
template<>
inline constexpr bool kTransferMayHoldReferences<LightProbeOcclusion> = false;

template<>
struct SerializeTraits<LightProbeTetrahedralization>
{
    static const char* GetTypeString() { return "LightProbeTetrahedralization"; }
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
        transfer.Transfer(data.m_NonTetrahedralizedProbeSetIndexMap, "m_NonTetrahedralizedProbeSetIndexMap");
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
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        // The asset holds no references; a remap is how a reload reaches it.
        NotifyLightProbesChanged();
        return;
    }
    else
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
            ValidateTetrahedralization();
        }
    }
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(LightProbes)
