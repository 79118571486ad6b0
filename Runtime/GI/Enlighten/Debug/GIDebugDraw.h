#pragma once
// The GI debug view's drawing, in the device's immediate mode over the camera's image: a wire box
// around the selected renderer or terrain, one GI texture of its system in the corner of the screen
// inside a border, and over it the object's lightmap UV layout as a wireframe. Three small debug
// materials, made once from their shaders by name ("Unlit/Color", "Hidden/GIDebug/UV1sAsPositions",
// "Hidden/GIDebug/TextureUV") and kept for the program's life; an element whose shader is missing
// is not drawn. The device's matrices and viewport are as they were afterwards. Main thread,
// inside the frame's rendering.
#include <cstdint>

#include "Runtime/Math/Vector4.h"

struct AABB;
class Object;
class Texture2D;

/// The view's colour of the bounds box and the UV layout (125, 176, 250, 95 over 255).
extern const Vector4f kGIDebugLayoutColor;
/// The border of an overlay drawn at its texture's own size (242, 184, 68, 255 over 255).
extern const Vector4f kGIDebugOwnSizeBorderColor;

/// The pass of each debug material set up for drawing; -1 when its shader is missing.
int32_t SetupGIDebugUnlitColor(const Vector4f& color);
int32_t SetupGIDebugUVLayout(const Vector4f& scaleOffset, int32_t uvIndex);
int32_t SetupGIDebugTextureUV(Texture2D& texture, int32_t textureType, const Vector4f& scaleOffset, const Vector4f& decode);

/// The values the texture material takes for a texture type: "_StaticUV1", "_Decode_HDR" (from the
/// baked decode vector for type 5) and "_ConvertToLinearSpace".
struct GIDebugTextureProperties
{
    float staticUV1 = 0.0f;
    Vector4f decodeHDR{-1.0f, 1.0f, 0.0f, 0.0f};
    float convertToLinearSpace = 0.0f;
};
GIDebugTextureProperties GetGIDebugTextureProperties(int32_t textureType, bool rgb9e5Irradiance, int32_t colorSpace,
    const Vector4f& bakedDecode);

/// Destroys the debug materials made so far; the next draw makes them again. For whoever destroys
/// the debug shaders before the program ends.
void ReleaseGIDebugMaterials();

/// The box (1 % larger than the bounds) as 12 lines.
void DrawGIDebugBounds(const AABB& bounds);
/// The texture in the screen's corner: scale above 0 fits it to the screen and draws the object's
/// UV layout (`uvIndex` 0 static, 1 real-time) over it; else at its own size, without the layout.
void DrawGIDebugTextureOverlay(Texture2D* texture, int32_t uvIndex, Object* object, int32_t textureType, float scale);
