/*
 * Builds a small solver input in memory: a row of upward-facing clusters, one output texel each,
 * with black sky and material buffers placed in blocks from the kit allocator. The constructor
 * lays out everything but the light transport. SetFormFactors must run before a solve, since only
 * it points the core at the ranges, factors and environment weights, while SetMaterial may be
 * called at any time after construction. The workspace and core hold raw pointers into the vectors
 * here, so those must not be resized afterwards.
 */
#pragma once
// Test helper: a system of clusters built directly in the kit's in-memory records (form factors,
// material buffers from the kit allocator, one output texel per cluster with weight 1), for the
// solver's tests to fill and solve.
#include <cstdint>
#include <vector>

#include "Runtime/GI/Kit/Data/ClusterMaterialBuffers.h"
#include "Runtime/GI/Kit/Data/InputWorkspace.h"
#include "Runtime/GI/Kit/Data/KitStreamIO.h"
#include "Runtime/GI/Kit/Data/RadSystemCore.h"
#include "Runtime/GI/Kit/GeoMemory.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"

struct KitSolverScene
{
    explicit KitSolverScene(uint32_t clusterCount)
        : m_Ranges(clusterCount), m_Environment(clusterCount), m_Texels(clusterCount),
          m_Clusters(clusterCount),
          m_AlbedoMemory(Geo::GeoAlignedMalloc(16 + clusterCount * 16, 16, __FILE__, __LINE__, "test albedo")),
          m_EmissionMemory(Geo::GeoAlignedMalloc(16 + clusterCount * 16, 16, __FILE__, __LINE__, "test emission"))
    {
        for (uint32_t k = 0; k < clusterCount; ++k)
        {
            m_Clusters[k] = {{float(k), 0, 0}, {0, 1, 0}, 1.0f, {0.5f, 0, 0}, {0, 0, 0.5f}};
            for (Enlighten::ClusterWeight& pair : m_Texels[k].m_Pairs)
                pair = {Enlighten::kNoCluster, 0.0f};
            // The first pair gives texel k the full weight of cluster k and the rest stay marked
            // as unused, so a texel shows exactly its own cluster.
            m_Texels[k].m_Pairs[0] = {k, 1.0f};
        }
        m_Workspace = {clusterCount, clusterCount, 1, m_Clusters.data(), m_Texels.data()};
        m_Core.m_OutputWidth = clusterCount;
        m_Core.m_OutputHeight = 1;
        m_Core.m_AlbedoWidth = clusterCount;
        m_Core.m_AlbedoHeight = 1;
        m_Core.m_ClusterCount = clusterCount;
        // The buffers are created inside the two blocks, so freeing the blocks in the destructor
        // is all the release they get.
        m_Albedo = Enlighten::CreateAlbedoBuffer(&m_Workspace, m_AlbedoMemory);
        m_Emission = Enlighten::CreateEmissiveBuffer(&m_Workspace, m_EmissionMemory);
        m_EnvironmentSH.SetZero();
    }
    ~KitSolverScene()
    {
        Geo::GeoFree(m_AlbedoMemory, __FILE__, __LINE__, "test albedo");
        Geo::GeoFree(m_EmissionMemory, __FILE__, __LINE__, "test emission");
    }

    /// Sets each cluster's form factors from a dense matrix (zero entries left out).
    void SetFormFactors(const std::vector<std::vector<float>>& matrix)
    {
        m_FormFactors.clear();
        for (uint32_t k = 0; k < m_Core.m_ClusterCount; ++k)
        {
            // Factors of all clusters share one array. The matrix {{0, 0.5}, {0.25, 0}} gives the
            // factors {1, 0.5}, {0, 0.25} and the ranges {0, 1}, {1, 1}.
            m_Ranges[k].m_First = uint32_t(m_FormFactors.size());
            for (uint32_t j = 0; j < m_Core.m_ClusterCount; ++j)
                if (matrix[k][j] != 0.0f)
                    m_FormFactors.push_back({j, matrix[k][j]});
            m_Ranges[k].m_Count = uint32_t(m_FormFactors.size()) - m_Ranges[k].m_First;
        }
        m_Core.m_FormFactorCount = uint32_t(m_FormFactors.size());
        // Taken only after the last push_back, because growing the vector may move its storage.
        m_Core.m_Ranges = m_Ranges.data();
        m_Core.m_FormFactors = m_FormFactors.data();
        m_Core.m_Environment = m_Environment.data();
    }

    void SetMaterial(uint32_t k, float albedo, float emission)
    {
        for (int c = 0; c < 3; ++c)
        {
            m_Albedo->m_Colours[k][c] = albedo;
            m_Emission->m_Colours[k][c] = emission;
        }
    }

    std::vector<Enlighten::FormFactorRange> m_Ranges;
    std::vector<Enlighten::FormFactor> m_FormFactors;
    std::vector<Enlighten::ClusterEnvironmentWeights> m_Environment;
    std::vector<Enlighten::TexelClusterWeights> m_Texels;
    std::vector<Enlighten::InputCluster> m_Clusters;
    Enlighten::InputWorkspace m_Workspace;
    Enlighten::RadSystemCore m_Core;
    void* m_AlbedoMemory;
    void* m_EmissionMemory;
    Enlighten::AlbedoBuffer* m_Albedo = nullptr;
    Enlighten::EmissiveBuffer* m_Emission = nullptr;
    SphericalHarmonicsL2 m_EnvironmentSH;
};
