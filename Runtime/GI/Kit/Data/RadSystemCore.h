#pragma once
// A system's radiosity core ("rsc" file): the system's GUID, its output size (texture kind 0)
// and albedo size (kind 1), the sparse cluster-to-cluster form factors and each cluster's view of
// the environment as 9 L2 spherical-harmonics weights. Released with ReleaseRadSystemCore.
// Immutable once read.
//
// Stored form: "QRSC", version 1, the GUID (two 64-bit words), output width and height, albedo
// width and height (each 1 to 16384), cluster count, form-factor count, per cluster its range of
// form factors (first, count), the form factors (uint32 cluster, float value), then per cluster
// 9 floats of environment weights. Every range lies inside the form factors and every cluster
// index below the cluster count.
#include <cstdint>

#include "Runtime/GI/Kit/GeoGuid.h"
#include "Runtime/GI/Kit/GeoStream.h"

namespace Enlighten
{
constexpr int32_t kShCoefficients = 9;

struct FormFactorRange
{
    uint32_t m_First;
    uint32_t m_Count;
};

struct FormFactor
{
    uint32_t m_Cluster;
    float m_Value;
};

struct ClusterEnvironmentWeights
{
    float m_Weights[kShCoefficients];
};

/// Texture kinds of GetTextureSize.
enum RadTextureKind : int32_t
{
    kRadTextureOutput = 0,
    kRadTextureAlbedo = 1,
};

struct RadSystemCore
{
    Geo::GeoGuid m_SystemId;
    uint32_t m_OutputWidth = 0;
    uint32_t m_OutputHeight = 0;
    uint32_t m_AlbedoWidth = 0;
    uint32_t m_AlbedoHeight = 0;
    uint32_t m_ClusterCount = 0;
    uint32_t m_FormFactorCount = 0;
    FormFactorRange* m_Ranges = nullptr;
    FormFactor* m_FormFactors = nullptr;
    ClusterEnvironmentWeights* m_Environment = nullptr;
};

constexpr uint32_t kRadSystemCoreVersion = 1;

/// Reads and checks a core; null (reported "ReadRadSystemCore failed : ...") when refused.
RadSystemCore* ReadRadSystemCore(Geo::IGeoInputStream* stream);
bool WriteRadSystemCore(Geo::IGeoStream& stream, const RadSystemCore& core);
void ReleaseRadSystemCore(RadSystemCore* core);
/// The size of a texture kind of the system; false for no core or an unknown kind.
bool GetTextureSize(const RadSystemCore* core, int32_t kind, int32_t& width, int32_t& height);
} // namespace Enlighten
