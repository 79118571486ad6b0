/*
 * Holds the one pointer through which the GUI reaches its device, and a stand-by target for when
 * none is installed. SetGUIDeviceTarget swaps the pointer without taking ownership.
 */
#include "Runtime/IMGUI/Clip/GUIDeviceTarget.h"

namespace
{
class NullGUIDeviceTarget final : public GUIDeviceTarget
{
public:
    // With both size queries false, GUIClipState's Apply ends a Repaint before it loads a
    // projection.
    bool GetActiveRenderTextureSize(int32_t&, int32_t&) override { return false; }
    bool GetDisplayRenderingSize(int32_t, int32_t&, int32_t&) override { return false; }
    void LoadGUIProjection(int32_t, int32_t, const Matrix4x4f&) override {}
    void SetClipTextureMatrix(const Matrix4x4f&) override {}
    void SetDrawTextureTransform(const Matrix4x4f&, const Matrix4x4f&) override {}
    Rectf AlignRectToDevice(const Rectf& rect) override { return rect; }
    void AlignPointToDevice(float&, float&) override {}
    void DrawImage(const Rectf&, int32_t, uint32_t, int32_t, int32_t, int32_t, int32_t) override {}
    void DrawWhiteRect(const Rectf&, uint32_t) override {}
    void DrawRoundedRect(const Rectf&, int32_t, uint32_t, const float[4], float, const int32_t[4], float) override {}
    void DrawTextMesh(const TextMeshGenerator&, int32_t, float, float) override {}
};

NullGUIDeviceTarget s_NullGUIDeviceTarget;
GUIDeviceTarget* s_GUIDeviceTarget = &s_NullGUIDeviceTarget;
} // namespace

GUIDeviceTarget& GetGUIDeviceTarget()
{
    return *s_GUIDeviceTarget;
}

void SetGUIDeviceTarget(GUIDeviceTarget* target)
{
    // Null maps to the static target, so GetGUIDeviceTarget can dereference without a check.
    s_GUIDeviceTarget = target != nullptr ? target : &s_NullGUIDeviceTarget;
}
