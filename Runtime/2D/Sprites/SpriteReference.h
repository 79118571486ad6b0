#pragma once
// The stored form of a component's sprite reference ("PPtr<Sprite>"), kept as a bare instance ID
// by the sprite renderer and the sprite mask.
#include "Runtime/Objects/BaseLevels/StoredReference.h"

struct SpriteReferenceNames
{
    static constexpr const char* kTypeString = "PPtr<Sprite>";
};
using StoredSpriteReference = StoredReference<SpriteReferenceNames>;
