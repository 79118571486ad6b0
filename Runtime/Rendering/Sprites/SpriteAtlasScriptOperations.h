#pragma once
// What the script bindings of sprite atlases and the sprite-atlas manager ask of the sprites
// subsystem, which comes later and installs these operations when it starts. Until then no object
// is an atlas (every instance call raises the table style's NullReferenceException) and
// registering an atlas does nothing. Main thread.
#include <cstdint>

#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Memory/Containers/String.h"

class Object;

class SpriteAtlasScriptOperations
{
public:
    virtual ~SpriteAtlasScriptOperations();

    /// Registers the atlas of that instance ID with the sprite-atlas manager (0 does nothing).
    virtual void RegisterAtlas(int32_t atlasID) = 0;
    /// Switches the manager's handling of atlas requests off and on again.
    virtual void SetAtlasRequestHandling(bool enabled) = 0;

    virtual bool IsSpriteAtlas(const Object& object) = 0;
    virtual bool IsVariant(Object& atlas) = 0;
    virtual core::string GetTag(Object& atlas) = 0;
    /// The instance IDs of the atlas's packed sprites.
    virtual void GetPackedSprites(Object& atlas, dynamic_array<int32_t>& ids) = 0;
    /// Appends the instance IDs of the packed sprites named `name` (only the first with `firstOnly`).
    virtual void FindSpritesByName(Object& atlas, dynamic_array<int32_t>& ids, const core::string& name, bool firstOnly) = 0;
    /// Binds a sprite to the atlas of that instance ID and refreshes its render data and users.
    virtual void SetSpriteAtlas(Object& sprite, int32_t atlasID) = 0;
};

/// The installed operations, or null.
SpriteAtlasScriptOperations* GetSpriteAtlasScriptOperations();
/// Installs `operations` (null removes them); the caller keeps ownership.
void SetSpriteAtlasScriptOperations(SpriteAtlasScriptOperations* operations);
