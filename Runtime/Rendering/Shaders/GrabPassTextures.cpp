#include "Runtime/Rendering/Shaders/GrabPassTextures.h"

#include "Runtime/Memory/Containers/DynamicArray.h"

namespace
{
RenderTexture* s_UnnamedGrabTexture = nullptr;
dynamic_array<NamedGrabPassTexture> s_NamedGrabTextures {kMemDynamicArray};
}

void ResetGrabPassTextures()
{
    s_UnnamedGrabTexture = nullptr;
    s_NamedGrabTextures.clear();
    s_NamedGrabTextures.shrink_to_fit();
}
