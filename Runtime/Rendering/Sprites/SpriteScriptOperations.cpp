// The installed sprite operations of the script bindings.
#include "Runtime/Rendering/Sprites/SpriteScriptOperations.h"

namespace
{
SpriteScriptOperations* s_SpriteScriptOperations = nullptr;
}

SpriteScriptOperations::~SpriteScriptOperations() = default;

SpriteScriptOperations* GetSpriteScriptOperations() { return s_SpriteScriptOperations; }

// Overwrites the previous pointer without deleting it or calling into it, so installing a second
// object silently displaces the first.
void SetSpriteScriptOperations(SpriteScriptOperations* operations) { s_SpriteScriptOperations = operations; }
