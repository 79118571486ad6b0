#pragma once
// The output textures of the GI atlases: one AtlasTextureSet per atlas of the scene mapping,
// shared by every system placed in that atlas, so one upload per texture and frame covers all of
// them. A system's two outputs (irradiance, directionality) each take one reference on the set when
// they are acquired, and the system gives both back when the kit destroys it; a set whose count has
// dropped to zero loses its textures at the next frame's release. The kit writes the textures'
// pixel memory on its threads and flags them dirty; the main thread uploads each dirty texture once.
// An output points into the pixel record the texture keeps, never a copy of it: the systems of an
// atlas keep writing through the pointers they were given when added, whoever else holds the record.
//
// Every system must acquire both outputs (the system's destructor gives back two references).
// Main thread.
#include <cstdint>

#include "Runtime/GI/Enlighten/Containers/GuidContainers.h"

struct AtlasTextureSet;
struct RadiosityData;
class AtlasedSystem;
class EnlightenRuntimeManager;
class EnlightenSceneMapping;
class LightmapSettings;
class Texture2D;

/// Where a system's output lies in its atlas texture: its first texel, the atlas rows' bytes and
/// the texture's format; null pixels when the system has no atlas or its texture could not be made.
struct GIAtlasOutput
{
    uint8_t* pixels = nullptr;
    int32_t rowBytes = 0;
    int32_t textureFormat = -1;
};

class AtlasTextureSets
{
public:
    AtlasTextureSets() = default;
    /// Frees what is left as ReleaseAll does.
    ~AtlasTextureSets();
    AtlasTextureSets(const AtlasTextureSets&) = delete;
    AtlasTextureSets& operator=(const AtlasTextureSets&) = delete;

    /// Output 0 (irradiance) or 1 (directionality) of the system placed in its atlas: the set of the
    /// atlas found or made, one reference taken, the texture built when it does not exist; for
    /// output 1 the system's precomputed RGBX image (from `data`, may be null) is copied into the
    /// set's third texture at the system's offset. The system is pointed at the set. Nothing (and
    /// the system's set cleared) when the mapping does not place the system in an atlas.
    GIAtlasOutput AcquireAtlasOutput(const Geo::GeoGuid& system, AtlasedSystem* kitSystem, int32_t outputIndex,
        const EnlightenSceneMapping& mapping, const RadiosityData* data);
    /// Uploads every dirty texture that still exists (no mip maps, stays readable) and clears its
    /// flag; true when any flag was set.
    bool UploadDirtyTextures();
    /// Destroys the textures and drops the sets no system refers to any more.
    void ReleaseUnused();
    /// Drops every set; the textures of one still in use are kept alive, reported.
    void ReleaseAll();

    size_t Size() const { return m_Sets.size(); }
    const AtlasTextureSet* Find(const Geo::GeoGuid& atlas) const;
    const GuidMap<AtlasTextureSet*>& Sets() const { return m_Sets; }

private:
    GuidMap<AtlasTextureSet*> m_Sets;
};

/// Texture `index` (0 to 2) of the set of a loaded system, by its radiosity hash; null at every miss
/// (not loaded, not in the kit, no set, the texture destroyed).
Texture2D* GetSystemOutputTexture(EnlightenRuntimeManager& manager, const Hash128& radiosityHash, int32_t index);
/// The output textures of every atlas of the mapping handed to the lightmap settings, in atlas
/// order; a missing irradiance texture is reported and every missing texture stands in as the
/// built-in black texture.
void PublishOutputTextures(EnlightenRuntimeManager& manager, const EnlightenSceneMapping& mapping,
    LightmapSettings& settings);
