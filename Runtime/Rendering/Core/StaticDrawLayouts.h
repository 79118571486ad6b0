#pragma once
// The vertex layouts of the core's own generated geometry, registered before main and resolved
// once the device exists: the unit quad (position, first texture coordinate) and line geometry
// (position, colour, first texture coordinate; with normals and tangents as well).
#include <cstdint>

class GfxDevice;
struct StaticVertexLayout;
struct VertexDeclaration;

/// Channel masks of the layouts.
constexpr uint32_t kUnitQuadChannels = 9;
constexpr uint32_t kLineGeometryChannels = 13;
constexpr uint32_t kLineGeometryLitChannels = 143;
/// Vertex sizes of the layouts.
constexpr int32_t kUnitQuadVertexStride = 20;
constexpr int32_t kLineGeometryVertexStride = 24;
constexpr int32_t kLineGeometryLitVertexStride = 52;

StaticVertexLayout& GetUnitQuadLayout();
StaticVertexLayout& GetLineGeometryLayout(bool withNormalsAndTangents);
/// The device's declaration of `layout` for the requested channels; null before the layouts are
/// resolved.
VertexDeclaration* GetStaticLayoutDeclaration(GfxDevice& device, const StaticVertexLayout& layout, uint32_t requested);
