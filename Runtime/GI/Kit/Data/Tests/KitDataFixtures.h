/*
 * Builds small, fully known kit records in memory and turns them into file bytes on request. Each
 * constructor first fills the vectors the fixture owns, then stores their data pointers in the
 * kit's records, so the vectors must not be resized or reassigned afterwards. The methods that
 * return bytes hand a writer to Written, which runs it on a fresh MemoryGeoStream and gives back
 * an empty vector when the writer fails. The probe fixture uses the same Written, and its default
 * system GUID equals the default GUID of the system fixture, so the two match without further
 * set-up.
 */
#pragma once
// Test helper: a small system and probe set in the kit's stored forms, written through the kit's
// own writers. A system of `clusters` clusters over a width x height output (albedo the same
// size); each texel is lit by cluster (texel % clusters) with weight 1, each cluster sees the next
// one with form factor 0.1. The probe set has two probes, each seeing cluster 0 of the system.
#include <cstdint>
#include <vector>

#include "Runtime/GI/Kit/Data/ClusterAlbedoWorkspaceMaterialData.h"
#include "Runtime/GI/Kit/Data/GeoRGBXTexture.h"
#include "Runtime/GI/Kit/Data/InputWorkspace.h"
#include "Runtime/GI/Kit/Data/KitStreamIO.h"
#include "Runtime/GI/Kit/Data/PrecomputedVisibility.h"
#include "Runtime/GI/Kit/Data/RadProbeSetCore.h"
#include "Runtime/GI/Kit/Data/RadSystemCore.h"
#include "Runtime/GI/Kit/Data/Tests/MemoryGeoStream.h"

// The kit records at the end of this struct point into the vectors of the same object. Use a
// fixture in place: a copied one would still point at the vectors of its source.
struct KitSystemFixture
{
    KitSystemFixture(uint32_t clusterCount = 3, uint32_t width = 4, uint32_t height = 2,
        Geo::GeoGuid guid = {0x1111, 0x2222})
        : m_Clusters(clusterCount), m_Texels(size_t(width) * height), m_Samples(clusterCount),
          m_Ranges(clusterCount), m_FormFactors(clusterCount), m_Environment(clusterCount),
          m_AlbedoRanges(clusterCount), m_AlbedoReferences(size_t(width) * height)
    {
        for (uint32_t i = 0; i < clusterCount; ++i)
        {
            m_Clusters[i] = {{float(i), 0, 0}, {0, 1, 0}, 1.0f, {0.5f, 0, 0}, {0, 0, 0.5f}};
            m_Samples[i] = {1, {{float(i), 0.01f, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}};
            // Cluster i owns exactly one form factor, stored at index i, so the ranges are {0, 1},
            // {1, 1}, {2, 1} and cover the form factors without gaps.
            m_Ranges[i] = {i, 1};
            // The modulo closes the ring: of 3 clusters, cluster 2 sees cluster 0. The read test
            // relies on this entry.
            m_FormFactors[i] = {(i + 1) % clusterCount, 0.1f};
            // Only the constant term is set, so the environment weighs the same from whichever
            // direction it comes.
            for (int32_t k = 0; k < Enlighten::kShCoefficients; ++k)
                m_Environment[i].m_Weights[k] = k == 0 ? 0.5f : 0.0f;
        }
        for (size_t t = 0; t < m_Texels.size(); ++t)
        {
            Enlighten::TexelClusterWeights& texel = m_Texels[t];
            // Every slot is marked as naming no cluster first, so that the slots after the first
            // hold a defined value in the written file.
            for (Enlighten::ClusterWeight& pair : texel.m_Pairs)
                pair = {Enlighten::kNoCluster, 0.0f};
            // Without clusters the texels stay unlit, and the modulo by zero is avoided.
            if (clusterCount > 0)
                texel.m_Pairs[0] = {uint32_t(t % clusterCount), 1.0f};
            m_AlbedoReferences[t] = uint32_t(t);
        }
        // Cluster i averages the texels t with t % clusters == i, listed in that order.
        std::vector<uint32_t> ordered;
        for (uint32_t i = 0; i < clusterCount; ++i)
        {
            m_AlbedoRanges[i].m_First = uint32_t(ordered.size());
            // With 3 clusters over 4 x 2 texels, cluster 0 lists 0, 3, 6, cluster 1 lists 1, 4, 7
            // and cluster 2 lists 2, 5. The ranges become {0, 3}, {3, 3}, {6, 2} and the list has
            // 8 references.
            for (uint32_t t = i; t < width * height; t += clusterCount)
                ordered.push_back(t);
            m_AlbedoRanges[i].m_Count = uint32_t(ordered.size()) - m_AlbedoRanges[i].m_First;
        }
        // This has to come before m_Albedo takes the size and data pointer below, because the
        // assignment may move the vector's storage.
        m_AlbedoReferences = ordered;

        m_Workspace = {clusterCount, width, height, m_Clusters.data(), m_Texels.data()};
        m_Visibility = {clusterCount, m_Samples.data()};
        m_Core.m_SystemId = guid;
        m_Core.m_OutputWidth = width;
        m_Core.m_OutputHeight = height;
        m_Core.m_AlbedoWidth = width;
        m_Core.m_AlbedoHeight = height;
        m_Core.m_ClusterCount = clusterCount;
        // One form factor per cluster, hence the same number as the cluster count.
        m_Core.m_FormFactorCount = clusterCount;
        m_Core.m_Ranges = m_Ranges.data();
        m_Core.m_FormFactors = m_FormFactors.data();
        m_Core.m_Environment = m_Environment.data();
        m_Albedo = {clusterCount, width, height, uint32_t(m_AlbedoReferences.size()), m_AlbedoRanges.data(),
            m_AlbedoReferences.data()};
    }

    std::vector<uint8_t> InputWorkspaceBytes() const { return Written([&](auto& s) { return Enlighten::WriteInputWorkspace(s, m_Workspace); }); }
    std::vector<uint8_t> VisibilityBytes() const { return Written([&](auto& s) { return Enlighten::WritePrecomputedVisibility(s, m_Visibility); }); }
    std::vector<uint8_t> CoreBytes() const { return Written([&](auto& s) { return Enlighten::WriteRadSystemCore(s, m_Core); }); }
    std::vector<uint8_t> AlbedoWorkspaceBytes() const
    {
        return Written([&](auto& s) { return Enlighten::WriteClusterAlbedoWorkspaceMaterialData(s, m_Albedo); });
    }
    std::vector<uint8_t> RGBXTextureBytes() const
    {
        return Written([&](auto& s) {
            Geo::GeoRGBXTexture* texture = Geo::GeoRGBXTexture::Create();
            // The steps are chained through `ok`: texels are filled only after a successful
            // resize, and a failure at any step ends as an empty byte vector.
            bool ok = texture != nullptr && texture->Resize(m_Core.m_AlbedoWidth, m_Core.m_AlbedoHeight);
            if (ok)
            {
                // Four bytes per texel in a pattern where neighbours differ. At 4 x 2 the index
                // runs to 31 and the bytes from 0 to 217; larger textures wrap, as index 37 gives
                // 259, stored as 3.
                for (uint32_t i = 0; i < m_Core.m_AlbedoWidth * m_Core.m_AlbedoHeight * 4; ++i)
                    texture->GetTexels()[i] = uint8_t(i * 7);
                ok = texture->Save(s);
            }
            // The texture is released whether or not it was saved, so building the bytes keeps no
            // reference to it.
            if (texture != nullptr)
                texture->Release();
            return ok;
        });
    }

    // Static and public so that the probe fixture can call it too. `write` receives the stream by
    // reference and answers whether it succeeded; a failed write drops the partial bytes.
    template <class Write>
    static std::vector<uint8_t> Written(Write write)
    {
        MemoryGeoStream stream;
        return write(stream) ? stream.Bytes() : std::vector<uint8_t>();
    }

    std::vector<Enlighten::InputCluster> m_Clusters;
    std::vector<Enlighten::TexelClusterWeights> m_Texels;
    std::vector<Enlighten::ClusterVisibilitySamples> m_Samples;
    std::vector<Enlighten::FormFactorRange> m_Ranges;
    std::vector<Enlighten::FormFactor> m_FormFactors;
    std::vector<Enlighten::ClusterEnvironmentWeights> m_Environment;
    std::vector<Enlighten::FormFactorRange> m_AlbedoRanges;
    std::vector<uint32_t> m_AlbedoReferences;
    Enlighten::InputWorkspace m_Workspace;
    Enlighten::PrecomputedVisibility m_Visibility;
    Enlighten::RadSystemCore m_Core;
    Enlighten::ClusterAlbedoWorkspaceMaterialData m_Albedo;
};

struct KitProbeSetFixture
{
    // Probe 0 owns entry 0 and probe 1 owns entry 1, again one range of length 1 each.
    explicit KitProbeSetFixture(Geo::GeoGuid guid = {0x3333, 0x4444}, Geo::GeoGuid system = {0x1111, 0x2222})
        : m_Systems{system}, m_Ranges{{0, 1}, {1, 1}}, m_Entries(2), m_Environment(2)
    {
        for (ProbeEntry& entry : m_Entries)
        {
            // Both indices are 0, the only valid system index here because the set lists one
            // system. The single non-zero weight is the first.
            entry = {0, 0, {}};
            entry.m_Weights[0] = 1.0f;
        }
        for (Enlighten::ClusterEnvironmentWeights& environment : m_Environment)
            environment = {{0.25f, 0, 0, 0, 0, 0, 0, 0, 0}};
        m_Core.m_ProbeSetId = guid;
        m_Core.m_ProbeCount = 2;
        m_Core.m_SystemCount = 1;
        m_Core.m_EntryCount = 2;
        m_Core.m_Systems = m_Systems.data();
        m_Core.m_ProbeEntries = m_Ranges.data();
        m_Core.m_Entries = m_Entries.data();
        m_Core.m_Environment = m_Environment.data();
    }

    std::vector<uint8_t> CoreBytes() const
    {
        return KitSystemFixture::Written([&](auto& s) { return Enlighten::WriteRadProbeSetCore(s, m_Core); });
    }

    using ProbeEntry = Enlighten::ProbeClusterEntry;
    // These vectors own what m_Core points to and must live as long as it is used.
    std::vector<Geo::GeoGuid> m_Systems;
    std::vector<Enlighten::FormFactorRange> m_Ranges;
    std::vector<ProbeEntry> m_Entries;
    std::vector<Enlighten::ClusterEnvironmentWeights> m_Environment;
    Enlighten::RadProbeSetCore m_Core;
};
