#pragma once
// Test support for the camera's matrices, viewport and conversions: cameras on GameObjects with a
// Transform, reset, destroyed with the test; a render-target screen size set per test; screen
// services with a settable display list; and no XR device unless a test installs one.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"

class Camera;
class GameObject;

/// Screen services whose display table holds the displays a test gives it (display 0 included,
/// and always active; another display is active only when its record says so).
class CameraTestScreen : public FrameScreenServices
{
public:
    struct DisplaySize
    {
        int32_t width;
        int32_t height;
        bool active = false;
    };
    std::vector<DisplaySize> displays = {{0, 0}};
    bool stereoscopic = false;

    int32_t GetDisplayCount() const override { return int32_t(displays.size()); }
    bool IsDisplayActive(int32_t index) const override
    {
        return index == 0 || (index > 0 && index < int32_t(displays.size()) && displays[size_t(index)].active);
    }
    bool GetDisplayRenderingSize(int32_t index, int32_t& width, int32_t& height) const override
    {
        if (index < 0 || index >= int32_t(displays.size()))
            return false;
        width = displays[size_t(index)].width;
        height = displays[size_t(index)].height;
        return true;
    }
    bool IsStereoscopic() const override { return stereoscopic; }
};

class CameraMathTest : public testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// A reset camera at `position` turned by `rotation`, on a GameObject with a Transform.
    Camera& MakeCamera(const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f),
        const Quaternionf& rotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f));
    /// The size of the screen the cameras without a target draw on.
    static void SetScreenSize(int32_t width, int32_t height);

    CameraTestScreen m_Screen;

private:
    std::vector<GameObject*> m_GameObjects;
};

/// Each component of `actual` within `tolerance` of `expected`.
void ExpectNearVector(const Vector3f& actual, const Vector3f& expected, float tolerance, const char* what);
