// The installed sprite-atlas operations of the script bindings.
#include "Runtime/Rendering/Sprites/SpriteAtlasScriptOperations.h"

namespace
{
SpriteAtlasScriptOperations* s_SpriteAtlasScriptOperations = nullptr;
}

// The class's only virtual function that is not pure; defining it out of line lets common C++ ABIs
// emit the vtable just here.
SpriteAtlasScriptOperations::~SpriteAtlasScriptOperations() = default;

SpriteAtlasScriptOperations* GetSpriteAtlasScriptOperations() { return s_SpriteAtlasScriptOperations; }

void SetSpriteAtlasScriptOperations(SpriteAtlasScriptOperations* operations) { s_SpriteAtlasScriptOperations = operations; }
