#include "Tests/ShaderFixtures/BuiltinSplashTexture.h"

#include <cmath>
#include <cstdint>

#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Tests/ShaderFixtures/BlitFixtureShaders.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

namespace
{
// Which face of the cube a point of the picture shows (0 none, 1 top, 2 left, 3 right), at
// centred coordinates u (right) and v (up) in -1..1; the cube is drawn as a hexagon of corner
// radius 0.8, its top a rhombus above the centre and its sides below it.
int32_t SplashCubeFace(float u, float v)
{
    const float slope = 0.57735027f; // tan 30 degrees
    const float radius = 0.8f;
    const float half = radius * 0.8660254f; // the hexagon's half width
    if (std::fabs(u) > half)
        return 0;
    const float top = radius * 0.5f + (half - std::fabs(u)) * slope;
    const float bottom = -radius * 0.5f - (half - std::fabs(u)) * slope;
    if (v > top || v < bottom)
        return 0;
    // The top face: above the two edges that leave the centre towards the side corners.
    if (v > std::fabs(u) * slope)
        return 1;
    return u < 0.0f ? 2 : 3;
}
} // namespace

bool AddBuiltinSplashTexture(SerializedFileFixture& fixture, std::string& error)
{
    const int64_t localIdentifier = BuiltinTableLocalIdentifier(kBuiltinSplashTextureName, error);
    if (localIdentifier == 0)
        return false;
    Texture2D* texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    texture->SetName(kBuiltinSplashTextureName);
    const int32_t side = kBuiltinSplashTextureSide;
    if (!texture->CreatePixelStorage(side, side, kTexFormatRGBA32, 0, 1, -1, 0) || texture->GetPixelData() == nullptr)
    {
        DestroyObjectInstance(texture);
        error = "the splash texture's pixels could not be made";
        return false;
    }
    static const uint8_t kFaces[4][4] = {{0, 0, 0, 0}, {235, 235, 235, 255}, {150, 150, 150, 255}, {90, 90, 90, 255}};
    uint8_t* texels = texture->GetPixelData()->GetBytes();
    // Rows bottom first, as textures keep them.
    for (int32_t row = 0; row < side; ++row)
        for (int32_t column = 0; column < side; ++column)
        {
            const float u = (float(column) + 0.5f) / float(side) * 2.0f - 1.0f;
            const float v = (float(row) + 0.5f) / float(side) * 2.0f - 1.0f;
            const int32_t face = SplashCubeFace(u, v);
            for (int32_t channel = 0; channel < 4; ++channel)
                texels[(size_t(row) * side + column) * 4 + channel] = kFaces[face][channel];
        }
    fixture.AddObject(*texture, localIdentifier);

    // The engine logo of the splash screen: a sprite over the whole picture, referring to the
    // texture in the same file.
    const int64_t spriteIdentifier = BuiltinTableLocalIdentifier(kBuiltinSplashTextureName, error, Sprite::GetClassTypeRecord());
    if (spriteIdentifier == 0)
    {
        DestroyObjectInstance(texture);
        return false;
    }
    Sprite* sprite = static_cast<Sprite*>(CreateObjectOfType(Sprite::GetClassTypeRecord()));
    sprite->Reset();
    sprite->SetName(kBuiltinSplashTextureName);
    sprite->Initialize(*texture, Rectf(0.0f, 0.0f, float(side), float(side)), Vector2f(0.5f, 0.5f), 0, 0, 100.0f, -1.0f,
        Vector4f());
    fixture.MapReference(texture->GetInstanceID(), 0, localIdentifier);
    fixture.AddObject(*sprite, spriteIdentifier);
    DestroyObjectInstance(sprite);
    DestroyObjectInstance(texture);
    return true;
}
