#pragma once
// The vertex transform of dynamic batching: one mesh's interleaved vertices moved into world space
// and packed into the batch's vertex format (position, normal, colour, the copied colour and
// texture coordinates, a zero texture coordinate 0, tangent), with defaults for channels the batch
// needs and the mesh lacks. GetBatchOutputLayout describes exactly the bytes the transform writes.
// Pure functions; any thread (the device's geometry jobs call them).
#include <cstdint>

struct BatchChannelFormats;
struct BatchSpriteShape;
struct DynamicBatchSprite;
struct BatchVertexTransform;
struct VertexChannelLayout;

/// Writes `m_VertexCount` vertices at `m_OutputStride` (0: packed) and answers the count written;
/// 0 and nothing written when the output stride is smaller than the vertex the flags ask for.
uint32_t TransformVerticesForBatch(const BatchVertexTransform& transform);
/// The same for `count` transforms, each into its own destination, with the same bytes as one call
/// per transform; the set-up is shared across runs of transforms of one vertex shape. Answers the
/// vertices written.
uint32_t TransformVertexRunForBatch(const BatchVertexTransform* transforms, uint32_t count);
/// The vertices of a dynamic batch's run of sprites of one shape, one after the other at
/// `destination`, with the same bytes as one TransformVerticesForBatch per sprite; answers the
/// vertices written (0 when the output stride is smaller than the shape's vertex).
uint32_t TransformSpriteRunForBatch(const BatchSpriteShape& shape, const DynamicBatchSprite* sprites, uint32_t count,
    void* destination);
/// Bytes per vertex the transform writes for its arguments.
uint32_t GetBatchVertexSize(const BatchVertexTransform& transform);
/// The layout of a batch that keeps `intersectionMask` (copied colour and texture coordinates in
/// `formats`) and synthesises `synthesisMask`; answers its stride.
uint32_t GetBatchOutputLayout(uint32_t intersectionMask, const BatchChannelFormats& formats, uint32_t synthesisMask,
    VertexChannelLayout& out);
