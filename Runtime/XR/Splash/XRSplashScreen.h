#pragma once
// The splash an XR device shows in the headset while it starts, in place of the desktop splash: a
// textured quad in front of the viewer on a coloured background, drawn by a camera of its own,
// following the head if asked, fading out at the end, and holding the first scene back until it
// has finished. The VRDevice makes it when the player starts the first scene, updates it once per
// frame until Update answers false, then destroys it. Main thread.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

class AsyncOperation;
class GameObject;
class Texture;

/// What the splash is asked to do.
struct XRSplashSettings
{
    int32_t followMode = 1; // 1: the quad follows the head
    bool waitForFirstScene = true;
    float displayDuration = 4.5f; // seconds
    ColorRGBAf backgroundColor = ColorRGBAf(77.0f / 255.0f, 77.0f / 255.0f, 77.0f / 255.0f, 1.0f);
    float distance = 1.0f; // of the quad in front of the camera
    Vector3f cameraPosition = Vector3f(0.0f, 0.0f, 0.0f);
    float fadeDuration = 0.0f; // seconds
    bool quitOnEscape = false;
};

/// What the splash asks of the player; the defaults are the player's own (tests give theirs).
struct XRSplashServices
{
    /// Seconds since start-up.
    double (*now)() = nullptr;
    /// Loads the first scene, asynchronously or not; an asynchronous load answers its operation.
    AsyncOperation* (*loadFirstScene)(bool asynchronous) = nullptr;
    void (*unloadUnusedAssets)() = nullptr;
};

class XRSplashScreen
{
public:
    static constexpr uint32_t kMaterialHideFlags = 61;
    static constexpr float kFollowAngleDegrees = 7.5f;
    static constexpr float kFollowLimit = 0.05f;

    /// Makes the "camera" and "SplashRootObject" GameObjects; the quad comes with the first update.
    explicit XRSplashScreen(const XRSplashSettings& settings, const XRSplashServices& services = XRSplashServices());
    virtual ~XRSplashScreen();
    XRSplashScreen(const XRSplashScreen&) = delete;
    XRSplashScreen& operator=(const XRSplashScreen&) = delete;

    /// One frame; false once the splash has finished (or Escape asked the player to quit).
    bool Update();

    /// Whether a splash is wanted: the engine splash shows, or the player settings name an XR
    /// splash image that exists.
    static bool GetHasSplash();
    /// The quad's size for an image of that shape: the longer side 1.
    static Vector2f GetQuadSize(int32_t width, int32_t height);

    /// The splash's scene objects, or null once forgotten or destroyed (loading the first scene
    /// replaces them).
    GameObject* GetCamera() const;
    GameObject* GetRoot() const;
    GameObject* GetQuad() const;
    bool GetStarted() const { return m_Started; }
    bool GetVisible() const { return m_Visible; }
    float GetFollowSpeed() const { return m_FollowSpeed; }
    float GetFollowBlend() const { return m_FollowBlend; }
    /// The first scene's load while the splash holds it back, or null.
    AsyncOperation* GetLoadOperation() const { return m_LoadOperation; }

private:
    double Now() const;
    static Texture* FindSplashImage();
    void MakeQuad();
    void Fade(float u);
    void FollowHead(double now);
    void Finish();

    XRSplashSettings m_Settings;
    XRSplashServices m_Services;
    // The scene objects by instance ID: they belong to the scene, which may destroy them first.
    int32_t m_CameraID = 0;
    int32_t m_RootID = 0;
    int32_t m_QuadID = 0;
    AsyncOperation* m_LoadOperation = nullptr;
    bool m_Started = false;
    bool m_Visible = true;
    bool m_WaitForLoad = true;
    bool m_Follow = false;
    bool m_FollowStarted = false;
    double m_StartTime = 0.0;
    double m_DisplayDuration = 0.0;
    double m_FadeDuration = 0.0;
    double m_FadeStart = 0.0;
    double m_EndTime = 0.0;
    double m_LastFollowTime = 0.0;
    float m_FollowBlend = 0.0f;
    float m_FollowSpeed = 0.0f;
};
