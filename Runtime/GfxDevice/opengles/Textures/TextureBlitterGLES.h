#pragma once
// Copies a texture, or a rectangle of it, into the current render target by drawing one
// triangle that covers the viewport. The framebuffer state owns one blitter per context and uses
// it where neither a framebuffer blit nor a copy call can do the conversion:
//
//     blitter.InitWithAlpha(1, false);   // builds program, buffers and states once
//     blitter.BlitRegion(device, 256, 128, texture, 16, 8, 64, 32, 0, 0, 64, 32);
//
// The program, the two buffers and the four render states stay as the blit left them; the
// device's caches know it. Device thread, its context current.
#include <cstdint>

#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h" // TextureID
#include "Runtime/Memory/Containers/String.h"

class GfxDevice;
struct DeviceDepthState;
struct DeviceStencilState;
struct DeviceBlendState;
struct DeviceRasterState;

/// The vertex and fragment texts of a blit program at a context level.
struct TextureBlitterSourcesGLES
{
    core::string vertex;
    core::string fragment;
};

class TextureBlitterGLES
{
public:
    /// Builds when the program is 0: colour mode 1 converts linear colour to sRGB, any other copies;
    /// alpha is forced to 1. True when a program exists.
    bool Init(int32_t colorMode);
    /// As Init with alpha mode 0 (alpha 1) or 1 (the texture's alpha) and the conversion when
    /// `convertToSRGB` is 1.
    bool InitWithAlpha(int32_t alphaMode, int32_t convertToSRGB);
    /// Draws the triangle sampling the texture at (offset u, offset v, scale u, scale v). A texture
    /// id the device has no record of draws nothing.
    void Draw(GfxDevice& device, TextureID texture, const float rectangle[4]);
    void DrawFull(GfxDevice& device, TextureID texture);
    /// The source rectangle, in texels of a texture of the given size, stretched to the destination
    /// rectangle of the current target; viewport and scissor come back as they were.
    void BlitRegion(GfxDevice& device, int32_t textureWidth, int32_t textureHeight, TextureID texture, int32_t sourceX,
        int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight, int32_t destinationX, int32_t destinationY,
        int32_t destinationWidth, int32_t destinationHeight);
    /// Deletes program and buffers (names that are 0 are skipped); the colour mode stays.
    void Release();
    /// A different mode releases everything so that the next build uses it.
    void SetColorMode(int32_t mode);
    /// Init with the stored mode, then DrawFull / BlitRegion on the calling thread's device.
    void InitAndDraw(TextureID texture);
    void InitAndBlitRegion(int32_t textureWidth, int32_t textureHeight, TextureID texture, int32_t sourceX, int32_t sourceY,
        int32_t sourceWidth, int32_t sourceHeight, int32_t destinationX, int32_t destinationY, int32_t destinationWidth,
        int32_t destinationHeight);

    uint32_t GetProgram() const { return m_Program; }
    uint32_t GetVertexBuffer() const { return m_VertexBuffer; }
    uint32_t GetIndexBuffer() const { return m_IndexBuffer; }

    uint32_t m_Program = 0;
    uint32_t m_VertexBuffer = 0;
    uint32_t m_IndexBuffer = 0;
    int32_t m_TextureLocation = 0;
    int32_t m_RectangleLocation = 0;
    const DeviceDepthState* m_DepthState = nullptr;
    const DeviceStencilState* m_StencilState = nullptr;
    const DeviceBlendState* m_BlendState = nullptr;
    const DeviceRasterState* m_RasterState = nullptr;
    int32_t m_ColorMode = 0;

private:
    bool Build(int32_t alphaMode, int32_t convertToSRGB);
};

/// The formatted texts of the variant (alpha mode 0 or 1, conversion when 1) at a context level.
TextureBlitterSourcesGLES FormatTextureBlitterSourcesGLES(int32_t contextLevel, int32_t alphaMode, int32_t convertToSRGB);
