#pragma once
// The grab passes' temporary textures of the direct route ("GrabPass Temp" from the temporary
// pool): the unnamed grab texture, replaced at every unnamed grab, and the list of named ones
// (property name id, texture), searched from the front, of which each name is copied once until
// ReleaseGrabPassTextures returns them all to the pool at the end of a render-loop run. The
// render loop's grab map takes its textures from here too. The player's clean-up at quit forgets
// them without returning them to the pool, which is gone by then. Main thread.
#include <cstddef>
#include <cstdint>

class RenderTexture;
class ShaderParameterSheet;

struct NamedGrabPassTexture
{
    int32_t propertyNameID = -1;
    RenderTexture* texture = nullptr;
};

/// The id of "_GrabTexture", which unnamed grab passes (name id -1) publish under; -1 until the
/// property names have started.
int32_t GetGrabTexturePropertyID();
/// `nameID`, or the id of "_GrabTexture" for -1.
int32_t ResolveGrabPassPropertyID(int32_t nameID);

RenderTexture* GetUnnamedGrabPassTexture();
void SetUnnamedGrabPassTexture(RenderTexture* texture);
/// The first entry of the named list with `nameID`, or null.
NamedGrabPassTexture* FindNamedGrabPassTexture(int32_t nameID);
/// Appends an entry, also for a texture that could not be made (null).
void AppendNamedGrabPassTexture(int32_t nameID, RenderTexture* texture);
size_t GetNamedGrabPassTextureCount();

/// The direct route of a grab pass applied outside a render loop: with a rendering camera, its
/// grab texture for the pass's name (copied now unless a named one is reused), bound to the name
/// in `target`. Nothing without a rendering camera.
void ApplyGrabPass(int32_t nameID, ShaderParameterSheet& target);
/// Returns the unnamed texture and every named texture to the temporary pool and empties the list.
void ReleaseGrabPassTextures();
/// Forgets the unnamed texture and empties the named list, returning nothing to the pool.
void ResetGrabPassTextures();
