#pragma once
// What the immediate-mode GUI asks of the graphics device: the target size, the projection and
// viewport a Repaint loads, the clip-texture matrix, and the quads and text meshes it draws. The
// module installs the device-backed target at initialisation; the native tests install a recording
// one, so the clip, style and window logic runs without a device. Main thread.
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

class TextMeshGenerator;

class GUIDeviceTarget
{
public:
    virtual ~GUIDeviceTarget() = default;

    /// The size of the active render texture; false when the back buffer is the target.
    virtual bool GetActiveRenderTextureSize(int32_t& width, int32_t& height) = 0;
    /// The rendering size of a display; false when unknown.
    virtual bool GetDisplayRenderingSize(int32_t displayIndex, int32_t& width, int32_t& height) = 0;
    /// Sets the viewport (0, 0, width, height), the projection and an identity view.
    virtual void LoadGUIProjection(int32_t width, int32_t height, const Matrix4x4f& projection) = 0;
    /// Stores the matrix the GUI shaders map positions into the clip texture with.
    virtual void SetClipTextureMatrix(const Matrix4x4f& matrix) = 0;
    /// The extra transform the texture draws apply (identity when none).
    virtual void SetDrawTextureTransform(const Matrix4x4f& transform, const Matrix4x4f& inverse) = 0;
    /// A point of GUI space rounded to whole device pixels.
    virtual Rectf AlignRectToDevice(const Rectf& rect) = 0;
    virtual void AlignPointToDevice(float& x, float& y) = 0;

    /// A nine-slice quad of the texture (instance ID) with the clip material.
    virtual void DrawImage(const Rectf& rect, int32_t textureID, uint32_t packedColor, int32_t left, int32_t right,
        int32_t top, int32_t bottom) = 0;
    /// A plain quad of the built-in white texture with the clip material (carets, selections).
    virtual void DrawWhiteRect(const Rectf& rect, uint32_t packedColor) = 0;
    /// A texture (instance ID; 0 the built-in white one) with the rounded-rect material: border
    /// widths (left, top, right, bottom), a corner radius and nine-slice insets.
    virtual void DrawRoundedRect(const Rectf& rect, int32_t textureID, uint32_t packedColor, const float borderWidths[4], float cornerRadius,
        const int32_t insets[4], float pixelScale) = 0;
    /// The generator's mesh with the clip-text material, translated to the anchor, sampling the
    /// font's texture.
    virtual void DrawTextMesh(const TextMeshGenerator& generator, int32_t fontID, float anchorX, float anchorY) = 0;
};

/// The installed target; never null (a target that draws nothing and knows no sizes by default).
GUIDeviceTarget& GetGUIDeviceTarget();
/// Installs a target (null: the do-nothing one). The caller keeps it alive while installed.
void SetGUIDeviceTarget(GUIDeviceTarget* target);
