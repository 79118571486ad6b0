#pragma once
// The colour surfaces that were bound as render targets with automatic mip generation and whose
// mip chains are owed before they are sampled. The framebuffer state appends a surface each time
// it binds one; the device generates the chains when a new target set is applied or another
// context becomes current, and empties the list (its storage freed). A surface may be listed more
// than once; a destroyed one leaves at once. Device thread.
#include "Runtime/Memory/Containers/DynamicArray.h"

class GLApiWrapper;
struct RenderSurface;

class PendingMipmapsGLES
{
public:
    void Append(RenderSurface* surface);
    /// Every entry of the surface goes; the others keep their order.
    void Remove(RenderSurface* surface);
    /// Generates each listed surface's mip chain in order (a surface without a texture record is
    /// skipped), then frees the list.
    void Generate(GLApiWrapper& gl);
    void Clear();
    const dynamic_array<RenderSurface*>& GetSurfaces() const { return m_Surfaces; }

private:
    dynamic_array<RenderSurface*> m_Surfaces; // label "DynamicArray", as the device's other lists
};
