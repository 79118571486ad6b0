#include "Runtime/Rendering/Textures/BuiltinTextures.h"

void CreateBuiltinTextures()
{
}

Texture* GetBuiltinWhiteTexture()
{
    return nullptr;
}

Texture* GetBuiltinHaloTexture()
{
    return nullptr;
}

Texture* GetBuiltinAttenuationTexture()
{
    return nullptr;
}
