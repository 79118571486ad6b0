#pragma once
// The sprites scene's raw GL reference: quads the scene placed itself (four window-pixel corners
// each, with the texture place of each corner, a colour and which of the harness's own textures it
// shows) drawn in order by a program of the harness's own into a target of the window's size with a stencil,
// cleared to opaque black: the texture times the colour added to what is there (blend one, one),
// or blended over it by its alpha where the quad says so, point sampled. A quad's stencil step stands for the sprite mask: the mask's quads add one to the
// stencil (colour off) or take one away, and masked quads draw only where the stencil is at least
// one (inside) or zero (outside). Nothing of the device, the sprite meshes, the render nodes or the
// engine's shaders takes part.
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"

struct GfxSceneContext;

enum SceneSpriteStencilStep : uint8_t
{
    kSceneSpriteStencilNone,
    kSceneSpriteStencilInside,
    kSceneSpriteStencilOutside,
    kSceneSpriteStencilMaskAdd,
    kSceneSpriteStencilMaskRemove,
};

/// One quad's corners in window pixels (x right, y up from the bottom edge), their texture places
/// in 0..1 (v up from the texture's first row), in order around the quad, and its colour bytes.
struct SceneSpriteQuad
{
    float corners[4][2];
    float places[4][2];
    uint8_t color[4];
    SceneSpriteStencilStep stencil;
    /// Which of the textures the quad shows.
    uint8_t texture;
    /// Blended over what is there by the texture's alpha (source alpha, one minus source alpha)
    /// instead of added to it.
    bool alphaBlended;
};

/// An RGBA8 texture of the harness's own, first row at v = 0.
struct SceneSpritesDirectGLTexture
{
    int32_t width;
    int32_t height;
    std::vector<uint8_t> texels;
};

/// Draws the quads over the textures and reads the target back (rows top first). False (logged)
/// when the program does not build.
bool DrawSceneSpritesDirectGL(GfxSceneContext& context, const std::vector<SceneSpriteQuad>& quads,
    const std::vector<SceneSpritesDirectGLTexture>& textures, ComparedImage& image);
