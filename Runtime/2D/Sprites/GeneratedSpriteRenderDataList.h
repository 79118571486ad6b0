#pragma once
// The render data every live sprite renderer generates its sliced and tiled meshes into: one entry
// per renderer from its construction to its destruction. Order is not kept. Main thread.
#include <cstddef>

class SpriteRenderData;

/// Appends; one already listed warns "Attempt to insert 9Slice RenderData twice" and stays once.
void AddGeneratedSpriteRenderData(SpriteRenderData& data);
/// Removes the first equal entry, the last entry taking its place; an unlisted one is ignored.
void RemoveGeneratedSpriteRenderData(SpriteRenderData& data);
size_t GetGeneratedSpriteRenderDataCount();
/// ReleaseGPUBuffers on every listed render data (the device releases its objects).
void ReleaseGeneratedSpriteRenderDataBuffers();
