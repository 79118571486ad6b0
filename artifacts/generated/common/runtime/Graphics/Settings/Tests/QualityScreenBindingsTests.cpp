// The QualitySettings and Screen bindings as the runtime calls them: the setters keep the quality
// settings' clamps, levels clamp and are remembered, the queued-frame count is clamped before the
// device stores it, and the screen's fullscreen request is dropped when it repeats what is pending
// or in force. Both families register exactly their names.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Graphics/Settings/Tests/SettingsBindingNames.h"
#include "artifacts/generated/common/runtime/Application/ScriptPlatformServices.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Player/Settings/Tests/QualitySettingsTestSupport.h"

namespace
{
// The members expected under QueltEngine.QualitySettings, without the class prefix, which
// SettingsBindingFullNames joins on as "QueltEngine.QualitySettings::get_names". Adding, removing
// or renaming a binding means changing this list too. Accessors for a struct carry an INTERNAL_
// prefix and pass the value by pointer, as INTERNAL_get_shadowCascade4Split does.
const std::vector<std::string> kQualitySettingsBindingNames = {"get_names", "GetQualityLevel", "SetQualityLevel",
    "IncreaseLevel", "DecreaseLevel", "get_pixelLightCount", "set_pixelLightCount", "get_shadows", "set_shadows",
    "get_shadowProjection", "set_shadowProjection", "get_shadowCascades", "set_shadowCascades", "get_shadowDistance",
    "set_shadowDistance", "get_shadowResolution", "set_shadowResolution", "get_shadowNearPlaneOffset",
    "set_shadowNearPlaneOffset", "get_shadowCascade2Split", "set_shadowCascade2Split",
    "INTERNAL_get_shadowCascade4Split", "INTERNAL_set_shadowCascade4Split", "get_shadowmaskMode", "set_shadowmaskMode",
    "get_masterTextureLimit", "set_masterTextureLimit", "get_anisotropicFiltering", "set_anisotropicFiltering",
    "get_lodBias", "set_lodBias", "get_maximumLODLevel", "set_maximumLODLevel", "get_particleRaycastBudget",
    "set_particleRaycastBudget", "get_softParticles", "set_softParticles", "get_softVegetation", "set_softVegetation",
    "get_realtimeReflectionProbes", "set_realtimeReflectionProbes", "get_billboardsFaceCameraPosition",
    "set_billboardsFaceCameraPosition", "get_maxQueuedFrames", "set_maxQueuedFrames", "get_vSyncCount",
    "set_vSyncCount", "get_antiAliasing", "set_antiAliasing", "get_desiredColorSpace", "get_activeColorSpace",
    "get_blendWeights", "set_blendWeights", "get_asyncUploadTimeSlice", "set_asyncUploadTimeSlice",
    "get_asyncUploadBufferSize", "set_asyncUploadBufferSize", "get_resolutionScalingFixedDPIFactor",
    "set_resolutionScalingFixedDPIFactor"};

// The same kind of list for QueltEngine.Screen. The current resolution is the struct-valued member
// here, so it is the one with the INTERNAL_ prefix.
const std::vector<std::string> kScreenBindingNames = {"get_width", "get_height", "get_dpi",
    "INTERNAL_get_currentResolution", "get_resolutions", "SetResolution", "get_fullScreen", "set_fullScreen",
    "get_sleepTimeout", "set_sleepTimeout", "get_orientation", "set_orientation", "get_autorotateToPortrait",
    "get_autorotateToPortraitUpsideDown", "get_autorotateToLandscapeLeft", "get_autorotateToLandscapeRight",
    "set_autorotateToPortrait", "set_autorotateToPortraitUpsideDown", "set_autorotateToLandscapeLeft",
    "set_autorotateToLandscapeRight"};

// Function is the native signature, written out by the caller, and has to match the registered
// function, since the result is called through that type. The member must be registered as well: a
// failed lookup records a test failure and still returns null, and most callers invoke the result
// at once.
template<class Function>
Function* QualityBinding(const std::string& member)
{
    return SettingsBinding<Function>(&RegisterQualitySettingsBindings, "QueltEngine.QualitySettings", member);
}

// Looks a member up as QualityBinding does, but through the Screen registrar, so the same rules on
// signature and name apply.
template<class Function>
Function* ScreenBinding(const std::string& member)
{
    return SettingsBinding<Function>(&RegisterScreenBindings, "QueltEngine.Screen", member);
}


TEST(QualityScreenBindingNames, EachFamilyRegistersExactlyItsNamesOnce)
{
    EXPECT_TRUE(RegistersExactlyOnce(&RegisterQualitySettingsBindings,
        SettingsBindingFullNames("QueltEngine.QualitySettings", kQualitySettingsBindingNames)));
    EXPECT_TRUE(RegistersExactlyOnce(&RegisterScreenBindings, SettingsBindingFullNames("QueltEngine.Screen", kScreenBindingNames)));
}

// The reset presets as the loaded quality settings, with a device on this thread.
class QualitySettingsBindingsTest : public QualitySettingsTest
{
protected:
    // The base SetUp runs first because the settings object installed below comes from that
    // fixture. The previous manager and device are each saved before being replaced, so that
    // TearDown can put them back for later tests.
    void SetUp() override
    {
        QualitySettingsTest::SetUp();
        FillGlobalManagerTableTypes();
        m_SavedSettings = GetGlobalManagerByIndex(kGlobalManagerQualitySettings);
        SetGlobalManagerByIndex(kGlobalManagerQualitySettings, settings);
        m_SavedDevice = GetGfxDevice();
        // The bindings reach the device through GetGfxDevice, so this puts the fixture's own null
        // device where they will find it.
        SetThreadGfxDevice(&m_Device);
    }
    // Undoes SetUp in reverse. Both global slots are restored before the base teardown and before
    // m_Device is destroyed, so neither is left pointing at an object that belonged to this test.
    void TearDown() override
    {
        SetThreadGfxDevice(m_SavedDevice);
        SetGlobalManagerByIndex(kGlobalManagerQualitySettings, m_SavedSettings);
        QualitySettingsTest::TearDown();
    }

    // Sends a value through the registered setter and reads it back through the registered getter,
    // so the result is what the settings kept and not what was passed. "shadowCascades" with 3
    // calls set_shadowCascades(3), then get_shadowCascades(), which gives 2. Value is part of both
    // signatures, so callers name it explicitly.
    template<class Value>
    Value SetThenGet(const std::string& property, Value value)
    {
        QualityBinding<void(Value)>("set_" + property)(value);
        return QualityBinding<Value()>("get_" + property)();
    }

private:
    Object* m_SavedSettings = nullptr;
    GfxDevice* m_SavedDevice = nullptr;
    NullGfxDevice m_Device;
};

// All rows act on one settings object in table order, and the last value written to a property
// stays for the checks after the loops. The shadowCascades rows therefore end on 4 and
// masterTextureLimit on 2.
TEST_F(QualitySettingsBindingsTest, SettersKeepTheQualitySettingsClampsAndGettersReadTheCurrentLevel)
{
    // Cascade counts settle on 1, 2 or 4: 3 drops to 2, 7 to 4, and 0 rises to 1. Other rows pin
    // both ends of a range, such as 1 to 512 requests landing in 2 to 512 for the upload buffer.
    // The particle budget of -7 comes back unchanged, which shows that this setter has no lower
    // clamp.
    struct IntCase
    {
        const char* property;
        int32_t set;
        int32_t expected;
    } intCases[] = {
        {"shadowCascades", 3, 2}, {"shadowCascades", 7, 4}, {"shadowCascades", 0, 1}, {"shadowCascades", 4, 4},
        {"shadowProjection", -3, 0}, {"shadowProjection", 5, 1},
        {"asyncUploadBufferSize", 1, 2}, {"asyncUploadBufferSize", 600, 512},
        {"asyncUploadTimeSlice", 0, 1}, {"asyncUploadTimeSlice", 40, 33},
        {"pixelLightCount", 9, 9}, {"particleRaycastBudget", -7, -7},
        {"masterTextureLimit", 2, 2}, {"anisotropicFiltering", 2, 2}, {"antiAliasing", 4, 4}, {"vSyncCount", 2, 2},
        {"maximumLODLevel", 3, 3}, {"blendWeights", 2, 2},
    };
    for (const IntCase& row : intCases)
        EXPECT_EQ(SetThenGet<int32_t>(row.property, row.set), row.expected) << row.property << " " << row.set;

    // The DPI factor is held between 0.1 and 10, so its floor is above zero, while a negative
    // shadow distance becomes 0 and a two-way split stops at 1.
    struct FloatCase
    {
        const char* property;
        float set;
        float expected;
    } floatCases[] = {
        {"resolutionScalingFixedDPIFactor", 50.0f, 10.0f}, {"resolutionScalingFixedDPIFactor", 0.01f, 0.1f},
        {"shadowDistance", -4.0f, 0.0f}, {"shadowDistance", 80.0f, 80.0f},
        {"shadowCascade2Split", 1.5f, 1.0f}, {"lodBias", 1.5f, 1.5f},
    };
    for (const FloatCase& row : floatCases)
        EXPECT_FLOAT_EQ(SetThenGet<float>(row.property, row.set), row.expected) << row.property << " " << row.set;

    // Setting true and then false shows that the setter writes both states; one check alone could
    // pass on the value the preset already had.
    EXPECT_TRUE(SetThenGet<bool>("softParticles", true));
    EXPECT_FALSE(SetThenGet<bool>("softParticles", false));
    EXPECT_TRUE(SetThenGet<bool>("billboardsFaceCameraPosition", true));

    // The getters read the level in force: the texture limit is its texture quality.
    EXPECT_EQ(settings->GetCurrent().textureQuality, 2);
    EXPECT_EQ(settings->GetCurrent().shadowCascades, 4);

    // One component lies below the range, one inside and one above, so the result (0, 0.5, 1)
    // shows that each is clamped on its own.
    const Vector3f split(-1.0f, 0.5f, 3.0f);
    QualityBinding<void(const Vector3f*)>("INTERNAL_set_shadowCascade4Split")(&split);
    // Starts at 9, outside the clamped range, so a getter that left the output untouched would
    // fail all three checks.
    Vector3f read(9.0f, 9.0f, 9.0f);
    QualityBinding<void(Vector3f*)>("INTERNAL_get_shadowCascade4Split")(&read);
    EXPECT_FLOAT_EQ(read.x, 0.0f);
    EXPECT_FLOAT_EQ(read.y, 0.5f);
    EXPECT_FLOAT_EQ(read.z, 1.0f);
}

// The steps build on each other: each starts from the level the previous one left. Both the level
// in force and the stored index are checked, because a change has to reach both.
TEST_F(QualitySettingsBindingsTest, LevelsClampToTheListAndTheChosenIndexIsRemembered)
{
    auto* level = QualityBinding<int32_t()>("GetQualityLevel");
    auto* setLevel = QualityBinding<void(int32_t, bool)>("SetQualityLevel");
    auto* increase = QualityBinding<void(bool)>("IncreaseLevel");
    auto* decrease = QualityBinding<void(bool)>("DecreaseLevel");
    const int32_t last = settings->GetLevelCount() - 1;

    // 99 is past the end of the list, so it lands on the last index, and the clamped index is what
    // gets stored, not 99.
    setLevel(99, false);
    EXPECT_EQ(level(), last);
    EXPECT_EQ(StoredIndex(), last);
    increase(false);
    EXPECT_EQ(level(), last) << "stepping past the last level applies it again";
    setLevel(-1, false);
    EXPECT_EQ(level(), 0);
    EXPECT_EQ(StoredIndex(), 0);
    // At level 0 there is nothing lower, so the step stays at 0 instead of going to -1 or wrapping
    // to the last level.
    decrease(false);
    EXPECT_EQ(level(), 0);
    // Moves from 0 to 1, showing that a step inside the list does change the level and that
    // stepping updates the stored index just as SetQualityLevel does.
    increase(true);
    EXPECT_EQ(level(), 1);
    EXPECT_EQ(StoredIndex(), 1);
}

// The accepted range is -1 to 10, both ends included: -5 becomes -1, 11 and 25 become 10, and 0 is
// kept as it is.
TEST_F(QualitySettingsBindingsTest, QueuedFramesAreClampedBeforeTheDeviceStoresThem)
{
    const struct
    {
        int32_t set;
        int32_t stored;
    } cases[] = {{-5, -1}, {25, 10}, {3, 3}, {10, 10}, {0, 0}, {-1, -1}, {11, 10}};
    for (const auto& row : cases)
    {
        QualityBinding<void(int32_t)>("set_maxQueuedFrames")(row.set);
        // Reading the device directly, and then through the getter, shows that the clamped value
        // is what the device holds and not something the getter adjusts on the way out.
        EXPECT_EQ(GetGfxDevice()->GetMaxBufferedFrames(), row.stored) << row.set;
        EXPECT_EQ(QualityBinding<int32_t()>("get_maxQueuedFrames")(), row.stored) << row.set;
    }
}

TEST_F(QualitySettingsBindingsTest, TheLevelNamesComeBackAsAStringArrayOfExactlyTheLevels)
{
    // Has to be alive before get_names runs, since the binding builds its array and strings in the
    // scripting runtime; StringText then turns the elements back into text.
    FakeScriptingRuntime runtime;
    ScriptingArrayPtr names = QualityBinding<ScriptingArrayPtr()>("get_names")();
    const QualitySettings::LevelNames expected = settings->GetLevelNames();
    // An assertion, because the loop below indexes the array by the expected count and must not
    // run when the lengths differ.
    ASSERT_EQ(GetScriptingArrayLength(names), static_cast<int>(expected.size()));
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(runtime.StringText(GetScriptingArrayElementString(names, static_cast<int>(i))), expected[i].c_str()) << i;

    // With no manager in the slot the binding still returns a real array of length 0, so script
    // code can loop over the result without a null check. TearDown refills the slot.
    SetGlobalManagerByIndex(kGlobalManagerQualitySettings, nullptr);
    ScriptingArrayPtr none = QualityBinding<ScriptingArrayPtr()>("get_names")();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(GetScriptingArrayLength(none), 0);
}

TEST_F(QualitySettingsBindingsTest, WithoutLoadedSettingsGettersReadAFreshLevelAndSettersChangeNothing)
{
    // Only the global slot is emptied. The fixture keeps its settings pointer, which lets the end
    // of the test confirm that the object was left alone.
    SetGlobalManagerByIndex(kGlobalManagerQualitySettings, nullptr);
    // A default-constructed level supplies the expected values, so the test follows the defaults
    // if they change.
    const QualitySetting fresh;
    EXPECT_EQ(QualityBinding<int32_t()>("GetQualityLevel")(), 0);
    // The setter has nowhere to write, so the getter returns the default cascade count whatever
    // was passed.
    EXPECT_EQ(SetThenGet<int32_t>("shadowCascades", 2), fresh.shadowCascades);
    EXPECT_FLOAT_EQ(SetThenGet<float>("lodBias", 2.0f), fresh.lodBias);
    QualityBinding<void(int32_t, bool)>("SetQualityLevel")(2, false);
    QualityBinding<void(bool)>("IncreaseLevel")(false);
    // -100 is the value the fixture's store holds before any level is chosen, so seeing it here
    // means that neither call stored an index.
    EXPECT_EQ(StoredIndex(), -100);
    EXPECT_EQ(settings->GetCurrentIndex(), 5) << "the unloaded manager is not touched";
    // The preset's own value, different from the 2 passed above, so a setter that had reached this
    // object would show.
    EXPECT_EQ(settings->GetCurrent().shadowCascades, 4);
}

// A screen manager as the seam shows it, with its pending request and what was asked of it.
class QualityScreenRecordingServices : public ScriptPlatformServices
{
public:
    // The window size differs from both the current display mode and the headless size, so a
    // binding that read the wrong source would return a visibly different number.
    int32_t GetScreenWidth() const override { return 800; }
    int32_t GetScreenHeight() const override { return 600; }
    ScriptScreenResolution GetCurrentScreenResolution() const override { return {1920, 1080, 60}; }
    // Replaces whatever the caller's array held, so an empty modes list yields an empty result.
    void GetScreenResolutions(dynamic_array<ScriptScreenResolution>& resolutions) const override
    {
        resolutions.clear();
        for (const ScriptScreenResolution& mode : modes)
            resolutions.push_back(mode);
    }
    // Records the request without applying it: fullscreen stays as it was, and the requested state
    // goes only into pendingFullscreen.
    void SetRequestedScreenResolution(int32_t width, int32_t height, int32_t fullscreen, int32_t refreshRate) override
    {
        requests.push_back({width, height, refreshRate});
        pendingFullscreen = fullscreen;
    }
    bool IsScreenFullscreen() const override { return fullscreen; }
    int32_t GetRequestedScreenFullscreen() const override { return pendingFullscreen; }
    // Counts every call, which is how a test tells a dropped request from one that wrote the same
    // value again.
    void SetPendingScreenFullscreen(bool value) override
    {
        pendingFullscreen = value ? 1 : 0;
        ++pendingFullscreenWrites;
    }
    void SetScreenSleepTimeout(int32_t timeout) override { sleepTimeouts.push_back(timeout); }
    // Fixed at 3, so a requested orientation can show up only in requestedOrientations.
    int32_t GetScreenOrientation() const override { return 3; }
    void RequestScreenOrientation(int32_t orientation) override { requestedOrientations.push_back(orientation); }
    int32_t GetAllowedScreenOrientations() const override { return allowed; }
    // Sets or clears one bit and leaves the rest: with allowed at 5, turning bit 4 off leaves 1.
    void SetAllowedScreenOrientation(int32_t bit, bool on) override { allowed = on ? (allowed | bit) : (allowed & ~bit); }

    bool fullscreen = false;
    // -1 means nothing is pending; 0 and 1 are pending requests for windowed and fullscreen.
    int32_t pendingFullscreen = -1;
    int pendingFullscreenWrites = 0;
    int32_t allowed = 0;
    std::vector<ScriptScreenResolution> modes;
    std::vector<ScriptScreenResolution> requests;
    std::vector<int32_t> sleepTimeouts;
    std::vector<int32_t> requestedOrientations;
};

// Installs a fresh recording service for each test and removes it before the member is destroyed.
// With null installed the bindings answer as a headless screen.
class ScreenBindingsTest : public testing::Test
{
protected:
    void SetUp() override { SetScriptPlatformServices(&services); }
    void TearDown() override { SetScriptPlatformServices(nullptr); }

    QualityScreenRecordingServices services;
};

TEST_F(ScreenBindingsTest, AFullscreenRequestThatRepeatsThePendingOrCurrentStateIsDropped)
{
    auto* setFullscreen = ScreenBinding<void(bool)>("set_fullScreen");
    auto* getFullscreen = ScreenBinding<bool()>("get_fullScreen");

    // Nothing is pending, so the request is compared with the state in force, which is already
    // windowed.
    setFullscreen(false);
    EXPECT_EQ(services.pendingFullscreenWrites, 0) << "already windowed, nothing pending";
    // The first call differs from the current state and is written; the second matches the pending
    // 1 and is dropped, leaving one write.
    setFullscreen(true);
    setFullscreen(true);
    EXPECT_EQ(services.pendingFullscreenWrites, 1);
    EXPECT_EQ(services.pendingFullscreen, 1);
    EXPECT_FALSE(getFullscreen()) << "the request is not the current state";
    // The screen is still windowed, so comparing with the current state would drop this call and
    // leave the fullscreen request standing. A pending value takes precedence, and 1 differs from
    // 0.
    setFullscreen(false);
    EXPECT_EQ(services.pendingFullscreenWrites, 2) << "a change against the pending value";
    EXPECT_EQ(services.pendingFullscreen, 0);

    // Once fullscreen is in force and nothing is pending, asking for it again is dropped.
    services.fullscreen = true;
    // The recording service never applies a request itself, so the test plays the part of the
    // completed switch by changing both fields.
    services.pendingFullscreen = -1;
    setFullscreen(true);
    EXPECT_EQ(services.pendingFullscreenWrites, 2);
    EXPECT_TRUE(getFullscreen());
}

TEST_F(ScreenBindingsTest, SizesModesRequestsAndOrientationsReachTheScreenManager)
{
    EXPECT_EQ(ScreenBinding<int32_t()>("get_width")(), 800);
    EXPECT_EQ(ScreenBinding<int32_t()>("get_height")(), 600);
    ScriptScreenResolution current;
    ScreenBinding<void(ScriptScreenResolution*)>("INTERNAL_get_currentResolution")(&current);
    EXPECT_EQ(current.width, 1920);
    EXPECT_EQ(current.height, 1080);
    EXPECT_EQ(current.refreshRate, 60);

    // The script side passes fullscreen as a bool, while the service takes an integer; true
    // arrives as 1 in pendingFullscreen.
    ScreenBinding<void(int32_t, int32_t, bool, int32_t)>("SetResolution")(1024, 768, true, 75);
    ASSERT_EQ(services.requests.size(), 1u);
    EXPECT_EQ(services.requests[0].width, 1024);
    EXPECT_EQ(services.requests[0].height, 768);
    EXPECT_EQ(services.requests[0].refreshRate, 75);
    EXPECT_EQ(services.pendingFullscreen, 1);

    ScreenBinding<void(int32_t)>("set_sleepTimeout")(30);
    EXPECT_EQ(services.sleepTimeouts, std::vector<int32_t>{30});
    ScreenBinding<void(int32_t)>("set_orientation")(4);
    EXPECT_EQ(services.requestedOrientations, std::vector<int32_t>{4});
    EXPECT_EQ(ScreenBinding<int32_t()>("get_orientation")(), 3) << "a request leaves the current orientation";

    // Each property owns one bit of the allowed mask, from 1 to 8, so an exact comparison with the
    // mask shows which property was written.
    const struct
    {
        const char* property;
        int32_t bit;
    } rotations[] = {{"autorotateToPortrait", 1}, {"autorotateToPortraitUpsideDown", 2}, {"autorotateToLandscapeLeft", 4},
        {"autorotateToLandscapeRight", 8}};
    // Each pass begins and ends with an empty mask, so only the property under test is on while
    // the other three getters are checked. A getter wired to a neighbour's bit would fail here.
    for (const auto& rotation : rotations)
    {
        ScreenBinding<void(bool)>(std::string("set_") + rotation.property)(true);
        EXPECT_EQ(services.allowed, rotation.bit) << rotation.property;
        EXPECT_TRUE(ScreenBinding<bool()>(std::string("get_") + rotation.property)()) << rotation.property;
        for (const auto& other : rotations)
        {
            if (other.bit != rotation.bit)
            {
                EXPECT_FALSE(ScreenBinding<bool()>(std::string("get_") + other.property)()) << other.property;
            }
        }
        ScreenBinding<void(bool)>(std::string("set_") + rotation.property)(false);
        EXPECT_EQ(services.allowed, 0) << rotation.property;
    }
}

TEST_F(ScreenBindingsTest, TheOfferedModesComeBackAsAnArrayOfExactlyThoseResolutions)
{
    FakeScriptingRuntime runtime;
    auto* resolutions = ScreenBinding<ScriptingArrayPtr()>("get_resolutions");
    // No modes are offered yet, and the result is an empty array, not null.
    ScriptingArrayPtr none = resolutions();
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(GetScriptingArrayLength(none), 0);

    services.modes = {{640, 480, 60}, {1280, 720, 75}, {1920, 1080, 144}};
    ScriptingArrayPtr array = resolutions();
    ASSERT_EQ(GetScriptingArrayLength(array), 3);
    for (int i = 0; i < 3; ++i)
    {
        // An element is 12 bytes, three 32-bit integers in the order width, height, refresh rate.
        // Reading the raw integers checks the layout that managed code will see, which a change to
        // the struct's fields would break.
        const auto* element = static_cast<const int32_t*>(GetScriptingArrayElementPtr(array, i, 12));
        EXPECT_EQ(element[0], services.modes[i].width) << i;
        EXPECT_EQ(element[1], services.modes[i].height) << i;
        EXPECT_EQ(element[2], services.modes[i].refreshRate) << i;
    }
}

// Runs without the fixture and clears the services itself, so it does not depend on what an
// earlier test installed.
TEST(ScreenBindingsHeadless, TheHeadlessScreenIsAWindowedScreenThatNeverSleepsAndKeepsNoRequest)
{
    SetScriptPlatformServices(nullptr);
    EXPECT_EQ(ScreenBinding<int32_t()>("get_width")(), 640);
    EXPECT_EQ(ScreenBinding<int32_t()>("get_height")(), 480);
    EXPECT_EQ(ScreenBinding<float()>("get_dpi")(), 0.0f);
    // The timeout of 10 is not kept: the getter still gives -1 afterwards. The fullscreen request
    // below is likewise forgotten.
    ScreenBinding<void(int32_t)>("set_sleepTimeout")(10);
    EXPECT_EQ(ScreenBinding<int32_t()>("get_sleepTimeout")(), -1);
    ScreenBinding<void(bool)>("set_fullScreen")(true);
    EXPECT_FALSE(ScreenBinding<bool()>("get_fullScreen")());
}
} // namespace
