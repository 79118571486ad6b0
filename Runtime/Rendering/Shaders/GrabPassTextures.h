#pragma once
// The grab passes' temporary textures of the direct route: the unnamed grab texture and the list
// of named ones (property name id, texture). The player's clean-up at quit forgets them without
// returning them to the pool, which is gone by then. Grab passes fill them once they copy the
// screen. Main thread.
#include <cstdint>

class RenderTexture;

struct NamedGrabPassTexture
{
    int32_t propertyNameID = -1;
    RenderTexture* texture = nullptr;
};

/// Forgets the unnamed texture and empties the named list, returning nothing to the pool.
void ResetGrabPassTextures();
