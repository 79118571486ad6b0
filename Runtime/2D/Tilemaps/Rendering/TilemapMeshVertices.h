#pragma once
// What the chunk build and the chunk draw share of the vertex transform: the channel bits they
// test, the transform's description of a vertex block, and the flags that fill channels a source
// lacks. Pure functions; any thread.
#include <cstdint>

#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/Rendering/Meshes/VertexFormat.h"

class VertexData;

constexpr uint32_t kTilemapPositionBit = 1u << kVertexChannelVertex;
constexpr uint32_t kTilemapNormalBit = 1u << kVertexChannelNormal;
constexpr uint32_t kTilemapColorBit = 1u << kVertexChannelColor;
constexpr uint32_t kTilemapTexCoord0Bit = 1u << kVertexChannelTexCoord0;
constexpr uint32_t kTilemapTangentBit = 1u << kVertexChannelTangent;

/// The transform's view of a vertex block (read only).
MeshVertexDataInfo DescribeTilemapVertices(const VertexData& vertices);
/// The synthesis flags of the transform for the channels in `missing`.
uint32_t TilemapSynthesisFlags(uint32_t missing);
