/*
 * Drives XRSplashScreen by hand, one Update at a time, under a clock and a first-scene load that
 * the test controls. The fixture puts its own player settings and input manager into the global
 * table and passes the splash three static functions as its services; these reach the running
 * test's state through one shared pointer. A test sets the settings, makes the splash, runs the
 * first update through Started, then moves the clock and checks what Update answers along with the
 * camera colour, visibility, recorded loads or follow values. Scene objects are remembered by
 * instance ID and destroyed in TearDown.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/Loading/AsyncOperation.h"
#include "Runtime/Player/Settings/PlayerSettings.h"
#include "Runtime/Rendering/Camera/Tests/CameraTestSupport.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/XR/Splash/XRSplashScreen.h"

namespace
{
// The splash's clock and first-scene load, as the test sets them.
struct XRSplashTestPlayer
{
    // Moves only when a test assigns it, so several updates can run at the same instant.
    double now = 0.0;
    std::vector<bool> loads; // the asynchronous flag of each load
    int unloads = 0;
    // Null unless a test supplies one; the test keeps its own reference.
    AsyncOperation* operation = nullptr;

    // The services are static functions with no context argument, so they find the test's state
    // here. SetUp must set it before a splash calls any service, since they dereference it
    // unchecked.
    static XRSplashTestPlayer*& Current()
    {
        static XRSplashTestPlayer* s_Current = nullptr;
        return s_Current;
    }
    static double Now() { return Current()->now; }
    static AsyncOperation* Load(bool asynchronous)
    {
        // Recorded before the early return, so a synchronous load, which answers null, is still
        // counted.
        Current()->loads.push_back(asynchronous);
        if (!asynchronous || Current()->operation == nullptr)
            return nullptr;
        // The caller gets a reference of its own and has to release it; the fade test checks this
        // through the count at its end.
        Current()->operation->AddReference();
        return Current()->operation;
    }
    static void Unload() { ++Current()->unloads; }
};

// A first-scene load that the test finishes, and that records whether activation is allowed.
class XRSplashTestOperation : public AsyncOperation
{
public:
    XRSplashTestOperation() : AsyncOperation(kMemDefault) {}
    bool IsDone() const override { return done; }
    // Stays at 0.9 until the test sets done, so progress alone never reports a finished load.
    float GetProgress() const override { return done ? 1.0f : 0.9f; }
    bool GetAllowSceneActivation() const override { return allowActivation; }
    void SetAllowSceneActivation(bool allow) override { allowActivation = allow; }
    bool done = false;
    // Starts true, so finding it false later proves that the splash itself held activation back.
    bool allowActivation = true;
};

// Player settings with an XR splash image of the test's size, an input manager, and the splash's
// scene objects destroyed at the end.
class XRSplashScreenTest : public CameraTest
{
protected:
    void SetUp() override
    {
        CameraTest::SetUp();
        FillGlobalManagerTableTypes();
        XRSplashTestPlayer::Current() = &m_Player;
        m_Services.now = &XRSplashTestPlayer::Now;
        m_Services.loadFirstScene = &XRSplashTestPlayer::Load;
        m_Services.unloadUnusedAssets = &XRSplashTestPlayer::Unload;
        // Kept so that TearDown can put back whatever the table held before this test.
        m_PreviousSettings = GetGlobalManagerByIndex(kGlobalManagerPlayerSettings);
        m_PreviousInput = GetGlobalManagerByIndex(kGlobalManagerInputManager);
        m_Settings = static_cast<PlayerSettings*>(CreateObjectOfType(PlayerSettings::GetClassTypeRecord()));
        m_Input = static_cast<InputManager*>(CreateObjectOfType(InputManager::GetClassTypeRecord()));
        SetGlobalManagerByIndex(kGlobalManagerPlayerSettings, m_Settings);
        SetGlobalManagerByIndex(kGlobalManagerInputManager, m_Input);
    }
    void TearDown() override
    {
        // By ID: a child goes with its parent.
        for (int32_t id : m_Made)
            if (Object* made = FindRegisteredObject(id))
                DestroyGameObject(*static_cast<GameObject*>(made));
        // The table gets its earlier managers back before this test's own are destroyed, so it
        // never points at a destroyed object.
        SetGlobalManagerByIndex(kGlobalManagerPlayerSettings, m_PreviousSettings);
        SetGlobalManagerByIndex(kGlobalManagerInputManager, m_PreviousInput);
        DestroyObjectInstance(m_Input);
        DestroyObjectInstance(m_Settings);
        if (m_Image != nullptr)
            DestroyObjectInstance(m_Image);
        XRSplashTestPlayer::Current() = nullptr;
        CameraTest::TearDown();
    }
    // Call it at most once per test: m_Image holds a single texture, and TearDown destroys only
    // that one.
    void SetImage(int32_t width, int32_t height)
    {
        m_Image = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
        // A failed ASSERT leaves only this helper, not the test: the settings then keep no image,
        // while TearDown still destroys the texture.
        ASSERT_TRUE(m_Image->CreatePixelStorage(width, height, 4, 0, 1, -1, 0));
        m_Settings->GetSplashScreenSettings().m_VirtualRealitySplashScreen.m_InstanceID = m_Image->GetInstanceID();
    }
    /// A splash whose scene objects the test destroys.
    std::unique_ptr<XRSplashScreen> Make(const XRSplashSettings& settings)
    {
        auto splash = std::make_unique<XRSplashScreen>(settings, m_Services);
        // The camera and root already exist once the constructor returns, and both are
        // dereferenced here; the quad is recorded later, by Started.
        m_Made.push_back(splash->GetCamera()->GetInstanceID());
        m_Made.push_back(splash->GetRoot()->GetInstanceID());
        return splash;
    }
    // Runs the first update, which must keep the splash going, and only then looks for the quad,
    // because that update is what creates it. A splash without a quad is accepted.
    void Started(XRSplashScreen& splash)
    {
        EXPECT_TRUE(splash.Update());
        if (splash.GetQuad() != nullptr)
            m_Made.push_back(splash.GetQuad()->GetInstanceID());
    }

    XRSplashTestPlayer m_Player;
    XRSplashServices m_Services;
    PlayerSettings* m_Settings = nullptr;
    InputManager* m_Input = nullptr;
    Texture2D* m_Image = nullptr;
    GameManager* m_PreviousSettings = nullptr;
    GameManager* m_PreviousInput = nullptr;
    // Instance IDs rather than pointers, because a test or a destroyed parent may have removed the
    // object before TearDown looks it up.
    std::vector<int32_t> m_Made;
};
} // namespace

TEST(XRSplashScreenSize, TheLongerSideOfTheImageIsOne)
{
    struct Case
    {
        int32_t width;
        int32_t height;
        float x;
        float y;
    };
    // Both sides are divided by the longer one: 2048 x 1024 gives 1024 / 2048 = 0.5 for y. The
    // cases cover a wide, a tall and a square image.
    for (const Case& test : {Case{2048, 1024, 1.0f, 0.5f}, Case{512, 1024, 0.5f, 1.0f}, Case{64, 64, 1.0f, 1.0f}})
    {
        const Vector2f size = XRSplashScreen::GetQuadSize(test.width, test.height);
        EXPECT_FLOAT_EQ(size.x, test.x) << test.width << " x " << test.height;
        EXPECT_FLOAT_EQ(size.y, test.y) << test.width << " x " << test.height;
    }
}

TEST_F(XRSplashScreenTest, ASplashIsWantedForTheEngineSplashOrAnImageOfTheGames)
{
    EXPECT_FALSE(XRSplashScreen::GetHasSplash());
    m_Settings->GetSplashScreenSettings().m_ShowQueltSplashScreen = true;
    EXPECT_TRUE(XRSplashScreen::GetHasSplash());
    // The flag is cleared first, so the image alone has to produce the next true.
    m_Settings->GetSplashScreenSettings().m_ShowQueltSplashScreen = false;
    SetImage(16, 16);
    EXPECT_TRUE(XRSplashScreen::GetHasSplash());
}

TEST_F(XRSplashScreenTest, TheSceneObjectsStandBeforeTheCameraScaledToTheImage)
{
    SetImage(2048, 1024);
    XRSplashSettings settings;
    settings.cameraPosition = Vector3f(1.0f, 2.0f, 3.0f);
    settings.distance = 2.0f;
    settings.waitForFirstScene = false;
    auto splash = Make(settings);
    ASSERT_NE(splash->GetCamera(), nullptr);
    EXPECT_STREQ(splash->GetCamera()->GetName(), "camera");
    EXPECT_STREQ(splash->GetRoot()->GetName(), "SplashRootObject");
    const Camera* camera = static_cast<Camera*>(FindComponentOfType(*splash->GetCamera(), *Camera::GetClassTypeRecord()));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetClearFlags(), 2u);
    EXPECT_EQ(camera->GetBackgroundColor(), ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f)) << "the game's own image: no colour";
    EXPECT_EQ(GetTransformOfObject(splash->GetRoot())->GetPosition(), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(splash->GetQuad(), nullptr) << "the quad comes with the first update";

    Started(*splash);
    ASSERT_NE(splash->GetQuad(), nullptr);
    const Transform* quad = GetTransformOfObject(splash->GetQuad());
    EXPECT_EQ(quad->GetParent(), GetTransformOfObject(splash->GetRoot()));
    // The quad hangs under the root, so its local z is the distance setting, and its scale is the
    // image's size with the longer side at 1.
    EXPECT_EQ(quad->GetLocalPosition(), Vector3f(0.0f, 0.0f, 2.0f));
    EXPECT_EQ(quad->GetLocalScale(), Vector3f(1.0f, 0.5f, 1.0f));
}

TEST_F(XRSplashScreenTest, TheFadeRunsForItsDurationBeforeTheEndAndTheFirstSceneActivatesOnlyAfterIt)
{
    // Reference counted, so it ends through Release and not delete; it is allocated under the same
    // memory label that its constructor hands to AsyncOperation.
    XRSplashTestOperation* operation = new (AllocateMemory(sizeof(XRSplashTestOperation), 16, kMemDefault)) XRSplashTestOperation();
    m_Player.operation = operation;
    XRSplashSettings settings;
    settings.fadeDuration = 1.0f;
    settings.followMode = 0;
    auto splash = Make(settings);
    Camera* camera = static_cast<Camera*>(FindComponentOfType(*splash->GetCamera(), *Camera::GetClassTypeRecord()));
    const ColorRGBAf grey = settings.backgroundColor;
    // With no image set the camera starts from the settings' background colour, unlike the
    // transparent black used with the game's own image.
    EXPECT_EQ(camera->GetBackgroundColor(), grey);
    Started(*splash);
    EXPECT_EQ(m_Player.loads, std::vector<bool>({true}));
    EXPECT_FALSE(operation->allowActivation) << "the first scene loads behind the splash";

    struct Step
    {
        double time;
        bool answer;
        float fade; // expected fraction of the background faded, or -1 for unchanged
        bool visible;
    };
    // The display ends at 4.5 s and the fade lasts 1 s, so it begins at 3.5 s. At 4.0 s the
    // fraction is (4.0 - 3.5) / 1 = 0.5 and red is half of the grey's. Past 4.5 s the fraction
    // stays at 1.
    const std::vector<Step> steps = {
        {3.4, true, 0.0f, true},   // still showing
        {3.5, true, 0.0f, true},   // the fade begins
        {4.0, true, 0.5f, true},   // half way
        {4.5, true, 1.0f, true},   // fully faded
        {4.6, true, 1.0f, true},   // the load is not ready: the splash stays, wholly faded
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.time);
        m_Player.now = step.time;
        EXPECT_EQ(splash->Update(), step.answer);
        if (step.fade >= 0.0f)
        {
            EXPECT_NEAR(camera->GetBackgroundColor().r, grey.r * (1.0f - step.fade), 1e-5f);
        }
        EXPECT_EQ(splash->GetVisible(), step.visible);
    }
    EXPECT_FALSE(operation->allowActivation);
    // Loaded: the root goes, then activation is allowed, and the splash ends once the scene is in.
    operation->done = true;
    // Ending takes two updates even though the clock stands still between them: the first hides
    // the root and still answers true, the second answers false with activation allowed and the
    // operation dropped.
    m_Player.now = 4.7;
    EXPECT_TRUE(splash->Update());
    EXPECT_FALSE(splash->GetVisible());
    EXPECT_FALSE(splash->GetRoot()->IsSelfActive());
    EXPECT_FALSE(splash->Update());
    EXPECT_TRUE(operation->allowActivation);
    EXPECT_EQ(splash->GetLoadOperation(), nullptr);
    // Creation gave one reference and Load added a second; one left means the splash released
    // exactly its own, and the Release below drops the last.
    EXPECT_EQ(operation->GetReferenceCount(), 1) << "the splash let go of its reference";
    operation->Release();
}

TEST_F(XRSplashScreenTest, AFadeWhoseLastFrameCameBeforeItsEndLeavesWhollyFaded)
{
    XRSplashSettings settings;
    settings.fadeDuration = 1.0f;
    settings.followMode = 0;
    settings.waitForFirstScene = false;
    auto splash = Make(settings);
    Camera* camera = static_cast<Camera*>(FindComponentOfType(*splash->GetCamera(), *Camera::GetClassTypeRecord()));
    Started(*splash);
    // Half way through a fade that runs from 3.5 s to 4.5 s.
    m_Player.now = 4.0;
    EXPECT_TRUE(splash->Update());
    EXPECT_NEAR(camera->GetBackgroundColor().r, settings.backgroundColor.r * 0.5f, 1e-5f);
    // The next frame is past the end: the root goes, and nothing of the half-way fade stays.
    m_Player.now = 4.6;
    EXPECT_TRUE(splash->Update());
    EXPECT_FALSE(splash->GetVisible());
    // No update ran at 4.5 s, so the ending itself has to write the final colour, alpha included.
    EXPECT_EQ(camera->GetBackgroundColor(), ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
}

TEST_F(XRSplashScreenTest, WithoutWaitingTheFirstSceneLoadsWhenTheSplashEnds)
{
    XRSplashSettings settings;
    settings.waitForFirstScene = false;
    auto splash = Make(settings);
    Started(*splash);
    EXPECT_TRUE(m_Player.loads.empty());
    // No fade: the root goes at the first update at or after 4.5 s.
    m_Player.now = 4.49;
    // 4.49 and 4.5 stand on either side of the limit, which shows that the end time itself already
    // counts as over.
    EXPECT_TRUE(splash->Update());
    EXPECT_TRUE(splash->GetVisible());
    m_Player.now = 4.5;
    EXPECT_TRUE(splash->Update());
    EXPECT_FALSE(splash->GetVisible());
    EXPECT_FALSE(splash->Update());
    EXPECT_EQ(m_Player.unloads, 1);
    // A single load with the asynchronous flag off, made only once the splash has ended.
    EXPECT_EQ(m_Player.loads, std::vector<bool>({false}));
}

TEST_F(XRSplashScreenTest, EscapeEndsTheSplashAndAsksThePlayerToQuit)
{
    XRSplashSettings settings;
    settings.quitOnEscape = true;
    settings.waitForFirstScene = false;
    auto splash = Make(settings);
    Started(*splash);
    // An update without the key answers true, so the false that follows comes from the key; the
    // clock is still at 0, far from the display's end.
    EXPECT_TRUE(splash->Update());
    m_Input->SetKeyState(27, true);
    EXPECT_FALSE(splash->Update());
    EXPECT_TRUE(m_Input->quitRequested);
    EXPECT_TRUE(m_Input->quitRequestedSecondary);
}

TEST_F(XRSplashScreenTest, TheQuadFollowsTheHeadWithinItsSpeedAndBlendLimits)
{
    SetImage(64, 64);
    XRSplashSettings settings;
    settings.waitForFirstScene = false;
    // Puts the end far beyond the loop's last frame at 3.9 s, so every update in it answers true.
    settings.displayDuration = 100.0f;
    auto splash = Make(settings);
    Started(*splash);
    Transform& head = *GetTransformOfObject(splash->GetCamera());
    // Turned 30 degrees about y: beyond 7.5 degrees the speed grows by 0.05 a second, up to 0.05.
    head.SetRotation(AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 30.0f / 57.295776f));
    m_Player.now = 0.1;
    splash->Update(); // the first follow takes the head's rotation
    float previousSpeed = splash->GetFollowSpeed();
    // From 30 to 90 degrees leaves a gap of 60, well beyond the 7.5 degree threshold.
    head.SetRotation(AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 90.0f / 57.295776f));
    for (int frame = 2; frame < 40; ++frame)
    {
        m_Player.now = 0.1 * frame;
        EXPECT_TRUE(splash->Update());
        // The speed may only grow while the quad lags behind; the small tolerances absorb float
        // rounding.
        EXPECT_GE(splash->GetFollowSpeed(), previousSpeed - 1e-6f);
        EXPECT_LE(splash->GetFollowSpeed(), 0.05f + 1e-6f);
        EXPECT_GE(splash->GetFollowBlend(), 0.0f);
        EXPECT_LE(splash->GetFollowBlend(), 0.05f + 1e-6f);
        previousSpeed = splash->GetFollowSpeed();
    }
    // At 0.05 a second the cap is reached within one second, and the loop covers almost four.
    EXPECT_NEAR(splash->GetFollowSpeed(), 0.05f, 1e-6f);
    // The root stays at the head; the quad keeps the distance in front of it, as before the
    // first follow.
    const Transform& root = *GetTransformOfObject(splash->GetRoot());
    const Vector3f atHead = root.GetPosition() - head.GetPosition();
    EXPECT_NEAR(std::sqrt(atHead.x * atHead.x + atHead.y * atHead.y + atHead.z * atHead.z), 0.0f, 1e-4f);
    const Vector3f offset = GetTransformOfObject(splash->GetQuad())->GetPosition() - head.GetPosition();
    // Only the length of the offset is checked, not its direction, since the quad may still be
    // turning towards the head.
    EXPECT_NEAR(std::sqrt(offset.x * offset.x + offset.y * offset.y + offset.z * offset.z), settings.distance, 1e-4f);
}

TEST_F(XRSplashScreenTest, ASplashWhoseCameraTheSceneDestroyedEnds)
{
    XRSplashSettings settings;
    settings.waitForFirstScene = false;
    auto splash = Make(settings);
    Started(*splash);
    // The camera's ID stays in m_Made; TearDown finds no object for it and skips it.
    DestroyGameObject(*splash->GetCamera());
    EXPECT_EQ(splash->GetCamera(), nullptr);
    // The clock has not moved, so the missing camera alone ends the splash, and in a single
    // update.
    EXPECT_FALSE(splash->Update());
}
