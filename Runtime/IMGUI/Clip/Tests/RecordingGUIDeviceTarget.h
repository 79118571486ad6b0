/*
 * Stands in for the GUI's device and turns each draw call into a RecordedGUIDraw, kept in call
 * order in one public list. The constructor installs the object as the current device target, so
 * creating one is enough to start recording. Clip matrices arrive through their own call and are
 * held until the next one, and each draw takes a copy of the matrix held at that moment. Sizes
 * come from public fields that a test can set before it runs the GUI.
 */
#pragma once
// Test helper: a device target that records what the GUI asks of the device (the draw list) and
// answers sizes it is given, installed while it lives.
#include <cstdint>
#include <vector>

#include "Runtime/IMGUI/Clip/GUIDeviceTarget.h"

struct RecordedGUIDraw
{
    enum Kind
    {
        kImage,
        kWhiteRect,
        kText,
        kRoundedRect
    };
    Kind kind = kImage;
    Rectf rect;
    int32_t textureID = 0;
    uint32_t color = 0;
    int32_t insets[4] = {};
    float anchorX = 0.0f;
    float anchorY = 0.0f;
    /// The clip-texture matrix in force when the draw was made.
    Matrix4x4f clip;
};

class RecordingGUIDeviceTarget final : public GUIDeviceTarget
{
public:
    RecordingGUIDeviceTarget() { SetGUIDeviceTarget(this); }
    // Leaves no target installed, rather than putting back one that was there before.
    ~RecordingGUIDeviceTarget() override { SetGUIDeviceTarget(nullptr); }

    bool GetActiveRenderTextureSize(int32_t& width, int32_t& height) override
    {
        width = renderTextureWidth;
        height = renderTextureHeight;
        // With the default width of 0 this reports no active render texture; a test sets a
        // positive width to have one.
        return renderTextureWidth > 0;
    }
    bool GetDisplayRenderingSize(int32_t, int32_t& width, int32_t& height) override
    {
        width = displayWidth;
        height = displayHeight;
        return true;
    }
    void LoadGUIProjection(int32_t width, int32_t height, const Matrix4x4f& matrix) override
    {
        projectionWidth = width;
        projectionHeight = height;
        projection = matrix;
        ++projectionLoads;
    }
    void SetClipTextureMatrix(const Matrix4x4f& matrix) override
    {
        clipMatrix = matrix;
        ++clipMatrixSets;
    }
    void SetDrawTextureTransform(const Matrix4x4f&, const Matrix4x4f&) override {}
    // Returned unchanged, so recorded rectangles equal the requested ones exactly, without pixel
    // rounding.
    Rectf AlignRectToDevice(const Rectf& rect) override { return rect; }
    void AlignPointToDevice(float&, float&) override {}
    void DrawImage(const Rectf& rect, int32_t textureID, uint32_t color, int32_t left, int32_t right, int32_t top, int32_t bottom) override
    {
        RecordedGUIDraw draw;
        draw.kind = RecordedGUIDraw::kImage;
        draw.rect = rect;
        draw.textureID = textureID;
        draw.color = color;
        draw.insets[0] = left;
        draw.insets[1] = right;
        // Insets are stored as left, right, top, bottom.
        draw.insets[2] = top;
        draw.insets[3] = bottom;
        draw.clip = clipMatrix;
        draws.push_back(draw);
    }
    void DrawWhiteRect(const Rectf& rect, uint32_t color) override
    {
        RecordedGUIDraw draw;
        draw.kind = RecordedGUIDraw::kWhiteRect;
        draw.rect = rect;
        draw.color = color;
        draw.clip = clipMatrix;
        draws.push_back(draw);
    }
    // The unnamed parameters are dropped, so a test cannot check them through the record.
    void DrawRoundedRect(const Rectf& rect, int32_t textureID, uint32_t color, const float[4], float, const int32_t insets[4], float) override
    {
        RecordedGUIDraw draw;
        draw.kind = RecordedGUIDraw::kRoundedRect;
        draw.rect = rect;
        draw.textureID = textureID;
        draw.color = color;
        for (int i = 0; i < 4; ++i)
            draw.insets[i] = insets[i];
        draw.clip = clipMatrix;
        draws.push_back(draw);
    }
    void DrawTextMesh(const TextMeshGenerator&, int32_t fontID, float x, float y) override
    {
        RecordedGUIDraw draw;
        draw.kind = RecordedGUIDraw::kText;
        // The font ID shares the textureID field, so check kind before reading it; rect and color
        // keep their defaults for text.
        draw.textureID = fontID;
        draw.anchorX = x;
        draw.anchorY = y;
        draw.clip = clipMatrix;
        draws.push_back(draw);
    }

    int32_t displayWidth = 640;
    int32_t displayHeight = 480;
    int32_t renderTextureWidth = 0;
    int32_t renderTextureHeight = 0;
    int32_t projectionWidth = 0;
    int32_t projectionHeight = 0;
    int32_t projectionLoads = 0;
    int32_t clipMatrixSets = 0;
    Matrix4x4f projection;
    Matrix4x4f clipMatrix;
    std::vector<RecordedGUIDraw> draws;
};
