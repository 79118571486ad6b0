// The light family's native side on the fake runtime. No Light component exists yet, so the tests
// install recording light operations over real SharedLightData records (one per stand-in light
// object) listed in the real light manager: the names in order, the refusals and the clamp warning
// before the lookup, which setters go through the light's operations and which only write, the
// copy-on-write of shared records, the falloff tables, command buffers and GetLights' layer bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/CommandBuffers/RenderEventCommandBuffers.h"
#include "Runtime/Rendering/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Rendering/Lighting/LightManager.h"
#include "Runtime/Rendering/Lighting/LightScriptOperations.h"
#include "Runtime/Rendering/Lighting/SharedLightData.h"

namespace
{
// Member names in registration order, which the names test compares element by element. A binding
// added to or moved within the registrar needs the same change at the same position here.
const std::vector<std::string> kLightCallOrder = {"get_type", "set_type", "INTERNAL_get_color", "INTERNAL_set_color",
    "get_colorTemperature", "set_colorTemperature", "get_intensity", "set_intensity", "get_bounceIntensity",
    "set_bounceIntensity", "get_shadows", "set_shadows", "get_shadowStrength", "set_shadowStrength",
    "get_shadowResolution", "set_shadowResolution", "get_shadowCustomResolution", "set_shadowCustomResolution",
    "get_shadowBias", "set_shadowBias", "get_shadowNormalBias", "set_shadowNormalBias", "get_shadowNearPlane",
    "set_shadowNearPlane", "get_shadowSoftness", "set_shadowSoftness", "get_shadowSoftnessFade",
    "set_shadowSoftnessFade", "get_range", "set_range", "get_spotAngle", "set_spotAngle", "get_cookieSize",
    "set_cookieSize", "get_cookie", "set_cookie", "get_flare", "set_flare", "get_renderMode", "set_renderMode",
    "get_alreadyLightmapped", "set_alreadyLightmapped", "get_isBaked", "get_cullingMask", "set_cullingMask",
    "SetFalloffTable", "SetAllLightsFalloffToInverseSquared", "SetAllLightsFalloffToQueltLegacy", "AddCommandBuffer",
    "RemoveCommandBuffer", "RemoveCommandBuffers", "RemoveAllCommandBuffers", "GetCommandBuffers",
    "get_commandBufferCount", "get_pixelLightCount", "set_pixelLightCount", "GetLights"};

// Finds a Light binding by member name in what RegisterLightBindings registers. The caller spells
// out the native signature as the template argument, for example void(ScriptingObjectPtr, float),
// and it has to match the binding's own.
template<class Function>
Function* LightCall(const char* member)
{
    Function* function = FindRegisteredBindingAs<Function>(&RegisterLightBindings, std::string("QueltEngine.Light::") + member);
    // An ASSERT macro needs a function returning void, so a missing name is recorded as a failure
    // and the null pointer still goes back to the caller.
    EXPECT_NE(function, nullptr) << member;
    return function;
}

/// Light operations over stand-in light objects, each with a real shared record, recording every
/// call ("SetType 1", "unique", "changed", "falloff 13", ...).
class RecordingLightOperations : public LightScriptOperations
{
public:
    // Gives back the one reference the map holds for each record. The fixture's TearDown has taken
    // the records off the light manager's list by then.
    ~RecordingLightOperations() override
    {
        for (auto& [light, data] : m_Records)
            data->Release();
    }

    // The reference from Create becomes the map's own. The light must not be in the map yet,
    // because the entry is overwritten without releasing an earlier record.
    SharedLightData& Add(Object& light)
    {
        SharedLightData* data = SharedLightData::Create(kMemRenderer);
        data->ownerInstanceID = light.GetInstanceID();
        m_Records[&light] = data;
        return *data;
    }
    // For lights known to be in the map: at() throws for a stranger, whereas GetLightData answers
    // null.
    SharedLightData& Data(Object& light) { return *m_Records.at(&light); }

    // The lookup the bindings depend on. Null means the object is no light.
    SharedLightData* GetLightData(Object& light) override
    {
        auto found = m_Records.find(&light);
        return found != m_Records.end() ? found->second : nullptr;
    }
    SharedLightData& MakeLightDataUnique(Object& light) override
    {
        // Logged even when no copy follows, so the tests can see that a setter asked for a private
        // record before it wrote.
        calls.push_back("unique");
        // A reference to the map's own pointer, so assigning the copy to it below also switches
        // the light's entry.
        SharedLightData*& data = m_Records.at(&light);
        // One reference is the light's own, one the light manager's while listed.
        const bool listed = IsListed(*data);
        // A listed record normally counts 2 and is written in place. With one outside holder it
        // counts 3, which is more than 2, and is copied. An unlisted record is copied from a count
        // of 2 upwards.
        if (data->GetReferenceCount() > (listed ? 2 : 1))
        {
            SharedLightData* copy = SharedLightData::CreateCopy(*data);
            // As a light does: its list entry follows its record.
            if (listed)
            {
                // The list is switched while the light's own reference still keeps the old record
                // alive. From a count of 3, RemoveLight leaves 2 and the Release below leaves 1,
                // the outside holder's.
                GetLightManager()->RemoveLight(data);
                GetLightManager()->AddLight(copy);
            }
            data->Release();
            data = copy;
        }
        return *data;
    }
    // Reverse lookup by record address. A record that a light has left behind after a copy matches
    // no entry and gives null.
    Object* GetLightOfData(const SharedLightData& data) override
    {
        for (auto& [light, record] : m_Records)
            if (record == &data)
                return light;
        return nullptr;
    }
    // Logs its own name before asking for a unique record, so one call leaves "SetType 0" and then
    // "unique". The setters for color, intensity, shadows and the lightmapped flag follow the same
    // pattern, and the expected logs depend on it.
    void SetType(Object& light, int32_t type) override
    {
        calls.push_back("SetType " + std::to_string(type));
        MakeLightDataUnique(light).m_Type = type;
    }
    void SetColor(Object& light, const ColorRGBAf& color) override
    {
        calls.push_back("SetColor");
        MakeLightDataUnique(light).m_Color = color;
    }
    void SetIntensity(Object& light, float intensity) override
    {
        calls.push_back("SetIntensity");
        MakeLightDataUnique(light).m_Intensity = intensity;
    }
    void SetShadows(Object& light, int32_t shadows) override
    {
        calls.push_back("SetShadows " + std::to_string(shadows));
        MakeLightDataUnique(light).m_Shadows.m_Type = shadows;
    }
    // Logs whether there was a cookie but stores nothing and asks for no unique record, which is
    // why the cookie case expects a single entry.
    void SetCookie(Object&, Texture* cookie) override { calls.push_back(cookie != nullptr ? "SetCookie" : "SetCookie null"); }
    void SetFlare(Object&, Object* flare) override
    {
        calls.push_back("SetFlare");
        flareID = flare != nullptr ? flare->GetInstanceID() : 0;
    }
    int32_t GetFlare(const Object&) override { return flareID; }
    void SetAlreadyLightmapped(Object& light, bool lightmapped) override
    {
        calls.push_back("SetAlreadyLightmapped");
        // With the mask at 4 the tests expect both get_alreadyLightmapped and get_isBaked to
        // answer true, and with 0 both false.
        MakeLightDataUnique(light).m_BakingOutput.lightmappingMask = lightmapped ? 4 : 0;
    }
    void OnSettingChanged(Object&) override { calls.push_back("changed"); }
    // Accepts 13 values or none. False is the answer that the binding turns into its size mismatch
    // exception.
    bool SetFalloffTable(Object& light, const float* values, int32_t count) override
    {
        calls.push_back("falloff " + std::to_string(count));
        // A refused table returns before the assignment, so the light keeps whatever table it had.
        if (count != 0 && count != 13)
            return false;
        // With a count of 0 this leaves an empty vector, which still creates an entry: a cleared
        // table can be told from a light that was not reached.
        falloffs[&light].assign(values, values + count);
        return true;
    }
    // A fixed value unlike the range of 5 that the area light test stores, so the result shows
    // which source was read.
    float GetAreaRange(const Object&) override { return 42.0f; }

    // Compares addresses, not contents, so a copy with equal values does not count as listed. The
    // light manager must exist.
    static bool IsListed(const SharedLightData& data)
    {
        for (const SharedLightData* entry : GetLightManager()->GetLights())
            if (entry == &data)
                return true;
        return false;
    }

    // One log for all the lights, in call order. Tests clear it before a step whose calls they
    // compare exactly.
    std::vector<std::string> calls;
    std::map<Object*, std::vector<float>> falloffs;
    int32_t flareID = 0;

private:
    // Holds one reference per record, released in the destructor.
    std::map<Object*, SharedLightData*> m_Records;
};

// Sets up the real light manager, the recording operations and one listed point light behind
// m_Self. Further lights come from AddLight and take the next index.
class LightBindings : public testing::Test
{
protected:
    // The order matters: classes must be registered before a game object is made, and the manager
    // must exist before AddLight lists a record in it.
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        // The manager is global and may exist already. The flag records who made it, so TearDown
        // destroys just the one created here.
        if (GetLightManager() == nullptr)
        {
            CreateLightManager();
            m_MadeManager = true;
        }
        SetLightScriptOperations(&m_Operations);
        m_Self = AddLight("Light Binding");
        // Log and logged errors are emptied last, so each test starts from what it does itself.
        m_Operations.calls.clear();
        m_Runtime.TakeLoggedErrors();
    }
    // Undoes SetUp in an order that keeps pointers valid: records leave the manager's list while
    // the manager and the lights still exist, then the operations are uninstalled, then the
    // holders die, and the manager goes last.
    void TearDown() override
    {
        // Data gives the light's current record, so a light that moved to a copy during the test
        // is still taken off the list correctly.
        for (Object* light : m_Lights)
            GetLightManager()->RemoveLight(&m_Operations.Data(*light));
        SetLightScriptOperations(nullptr);
        for (GameObject* holder : m_Holders)
            DestroyObject(holder);
        if (m_MadeManager)
            DestroyLightManager();
    }

    /// A stand-in light object (a Transform) with its record, listed in the light manager.
    ScriptingObjectPtr AddLight(const char* name, int32_t type = kLightPoint, uint32_t cullingMask = 0xFFFFFFFFu)
    {
        GameObject& holder = CreateGameObject(name, {"Transform"});
        m_Holders.push_back(&holder);
        // The bindings reach a light as a plain Object through the operations, so a Transform will
        // do.
        Object& light = *FindComponentOfType(holder, *Transform::GetClassTypeRecord());
        SharedLightData& data = m_Operations.Add(light);
        data.m_Type = type;
        data.m_CullingMask = cullingMask;
        // Type and mask are already set when the record is listed. Listing brings its count to 2,
        // which MakeLightDataUnique treats as unshared.
        GetLightManager()->AddLight(&data);
        m_Lights.push_back(&light);
        return m_Runtime.WrapperOf(light);
    }
    Object& Light(size_t index = 0) { return *m_Lights[index]; }
    // Looks the record up on each call. A setter may have moved the light to a copy, so a
    // reference taken before a write can name the old record.
    SharedLightData& Data(size_t index = 0) { return m_Operations.Data(Light(index)); }

    ScriptingArrayPtr Floats(const std::vector<float>& values)
    {
        // An empty vector gives an array of length 0, and the copy below is skipped because there
        // is no first element to point at.
        ScriptingArrayPtr array = m_Runtime.NewArray(m_Runtime.Class("System", "Single"), sizeof(float), int32_t(values.size()));
        if (!values.empty())
            std::memcpy(GetScriptingArrayElementPtr(array, 0, sizeof(float)), values.data(), values.size() * sizeof(float));
        return array;
    }

    // A wrapper with no engine object behind it. Looking it up raises NullReferenceException, so
    // any other outcome shows that a binding acted before the lookup.
    ScriptingObjectPtr LightlessWrapper() { return m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("Light")); }

    // Members are destroyed in reverse order, so the operations release their records before the
    // fake runtime goes away.
    FakeScriptingRuntime m_Runtime;
    RecordingLightOperations m_Operations;
    ScriptingObjectPtr m_Self = nullptr;
    std::vector<GameObject*> m_Holders;
    std::vector<Object*> m_Lights;
    bool m_MadeManager = false;
};

// Runs the call and returns the managed exception it raised, or an empty optional if it raised
// none.
std::optional<FakeManagedException> LightRaised(const std::function<void()>& call)
{
    return CatchManaged(call);
}
} // namespace

TEST(LightBindingNames, RegistersItsFiftySevenNamesOnceInOrder)
{
    std::vector<std::string> fullNames;
    for (const std::string& name : kLightCallOrder)
        fullNames.push_back("QueltEngine.Light::" + name);
    // This checks that each name is registered once; the comparison further down adds the order.
    EXPECT_TRUE(RegistersExactlyOnce(&RegisterLightBindings, fullNames));
    std::vector<std::string> registered;
    for (const CapturedRegistration& registration : CaptureRegistrations(&RegisterLightBindings))
        registered.push_back(registration.name);
    EXPECT_EQ(registered, fullNames);
}

TEST_F(LightBindings, WithoutOperationsEveryInstanceCallFindsNoLightButTheSoftnessReads)
{
    // m_Self still wraps a live object, so the exception below comes from the missing operations
    // and not from the wrapper.
    SetLightScriptOperations(nullptr);
    const std::optional<FakeManagedException> raised =
        LightRaised([&] { LightCall<float(ScriptingObjectPtr)>("get_intensity")(m_Self); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "NullReferenceException");
    // The softness pair is stricter still: with neither a light nor operations the reads answer 4
    // and 1, and raise nothing.
    ScriptingObjectPtr lightless = LightlessWrapper();
    EXPECT_EQ(LightCall<float(ScriptingObjectPtr)>("get_shadowSoftness")(lightless), 4.0f);
    EXPECT_EQ(LightCall<float(ScriptingObjectPtr)>("get_shadowSoftnessFade")(lightless), 1.0f);
    // The write is accepted without a light and has no effect, as the next read still gives 4.
    LightCall<void(ScriptingObjectPtr, float)>("set_shadowSoftness")(lightless, 9.0f);
    EXPECT_EQ(LightCall<float(ScriptingObjectPtr)>("get_shadowSoftness")(m_Self), 4.0f);
    // The point light from SetUp is listed and its mask has every bit, so it would match type and
    // layer. The empty array is due to the missing operations.
    EXPECT_EQ(GetScriptingArrayLength(LightCall<ScriptingArrayPtr(int32_t, int32_t)>("GetLights")(kLightPoint, 0)), 0);
}

TEST_F(LightBindings, RefusalsComeBeforeTheLightIsLookedUp)
{
    // With this wrapper a lookup would raise NullReferenceException, so an ArgumentException
    // proves that the value was refused first.
    ScriptingObjectPtr lightless = LightlessWrapper();
    struct Case
    {
        const char* name;
        std::function<void()> call;
        const char* message;
    };
    auto setInt = [](const char* member) { return LightCall<void(ScriptingObjectPtr, int32_t)>(member); };
    auto setFalloff = LightCall<void(ScriptingObjectPtr, ScriptingArrayPtr)>("SetFalloffTable");
    // The second falloff case has two bad values, 1.2 at index 3 and -1 at index 4, and expects
    // the first to be named. It also has five elements where a table needs 13, so the range check
    // must come before the size check.
    const std::vector<Case> cases = {
        {"renderMode 3", [&] { setInt("set_renderMode")(lightless, 3); }, "Invalid value for renderMode"},
        {"renderMode -1", [&] { setInt("set_renderMode")(lightless, -1); }, "Invalid value for renderMode"},
        {"shadows -1", [&] { setInt("set_shadows")(lightless, -1); }, "Invalid value for shadows"},
        {"shadows 3", [&] { setInt("set_shadows")(lightless, 3); }, "Invalid value for shadows"},
        {"shadowResolution 4", [&] { setInt("set_shadowResolution")(lightless, 4); }, "Invalid value for shadowResolution"},
        {"shadowResolution -2", [&] { setInt("set_shadowResolution")(lightless, -2); }, "Invalid value for shadowResolution"},
        {"falloff null", [&] { setFalloff(lightless, nullptr); }, "input array is null"},
        {"falloff 1.2 at 3", [&] { setFalloff(lightless, Floats({0.1f, 0.2f, 0.3f, 1.2f, -1.0f})); },
            "Falloff table index 3 is outside of range 0.0 to 1.0"},
        {"falloff -0.5 at 0", [&] { setFalloff(lightless, Floats({-0.5f})); },
            "Falloff table index 0 is outside of range 0.0 to 1.0"},
    };
    for (const Case& entry : cases)
    {
        const std::optional<FakeManagedException> raised = LightRaised(entry.call);
        ASSERT_TRUE(raised.has_value()) << entry.name;
        EXPECT_EQ(raised->className, "ArgumentException") << entry.name;
        EXPECT_EQ(raised->message, entry.message) << entry.name;
        // The raise must not leave behind temporaries that the binding had allocated.
        EXPECT_EQ(LiveBindingTemporaries(), 0) << entry.name;
    }
    // The accepted ends of the ranges reach the light.
    setInt("set_shadowResolution")(m_Self, -1);
    // The lower end, -1, was set just above and must not raise; this upper end is the value that
    // is read back.
    setInt("set_shadowResolution")(m_Self, 3);
    EXPECT_EQ(Data().m_Shadows.m_Resolution, 3);
    setInt("set_renderMode")(m_Self, 2);
    EXPECT_EQ(Data().m_RenderMode, 2);
    // Three accepted writes log at least one entry each. The test leaves open what else they log.
    EXPECT_TRUE(m_Operations.calls.size() >= 3u);
}

TEST_F(LightBindings, ShadowStrengthIsClampedWithTheWarningBeforeTheLookup)
{
    auto setStrength = LightCall<void(ScriptingObjectPtr, float)>("set_shadowStrength");
    struct Case
    {
        float value;
        float stored;
        const char* warning;
    };
    // The last column is the whole expected message, or null for no message. Values outside 0 to 1
    // go to the nearer end, while a NaN, which has no nearer end, is expected to store 1 and to be
    // reported as nan.
    const Case cases[] = {
        {1.5f, 1.0f, "Shadow strength 1.500000 was clamped to 0..1 range."},
        {-0.25f, 0.0f, "Shadow strength -0.250000 was clamped to 0..1 range."},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f, "Shadow strength nan was clamped to 0..1 range."},
        {0.5f, 0.5f, nullptr},
    };
    for (const Case& entry : cases)
    {
        // No case stores 0.75, so a setter that skipped its write would be noticed.
        Data().m_Shadows.m_Strength = 0.75f;
        setStrength(m_Self, entry.value);
        EXPECT_EQ(Data().m_Shadows.m_Strength, entry.stored) << entry.value;
        // Taking the errors also empties the log, so each case sees its own messages alone.
        const std::vector<std::string> logged = m_Runtime.TakeLoggedErrors();
        if (entry.warning == nullptr)
            EXPECT_TRUE(logged.empty()) << entry.value;
        else
            EXPECT_EQ(logged, std::vector<std::string>{entry.warning}) << entry.value;
    }
    // Here the value is out of range and the light is missing. The call raises, yet the warning is
    // in the log, so clamping happens before the lookup.
    const std::optional<FakeManagedException> raised = LightRaised([&] { setStrength(LightlessWrapper(), 2.0f); });
    ASSERT_TRUE(raised.has_value());
    EXPECT_EQ(raised->className, "NullReferenceException");
    EXPECT_EQ(m_Runtime.TakeLoggedErrors(), std::vector<std::string>{"Shadow strength 2.000000 was clamped to 0..1 range."});
}

TEST_F(LightBindings, SettersGoThroughTheLightOrOnlyWriteAsEachSettingRequires)
{
    struct Case
    {
        const char* name;
        std::function<void()> call;
        std::vector<std::string> calls;
    };
    auto setFloat = [&](const char* member, float value) { LightCall<void(ScriptingObjectPtr, float)>(member)(m_Self, value); };
    auto setInt = [&](const char* member, int32_t value) { LightCall<void(ScriptingObjectPtr, int32_t)>(member)(m_Self, value); };
    const ColorRGBAf red(1.0f, 0.0f, 0.0f, 1.0f);
    // Three kinds of setter show in the expected logs. Some call a named operation, which then
    // asks for a unique record; some ask for a unique record and write it, leaving "unique"; and
    // range, spot angle and cookie size also notify the light, adding "changed" after the write.
    const std::vector<Case> cases = {
        {"type", [&] { setInt("set_type", kLightSpot); }, {"SetType 0", "unique"}},
        {"color", [&] { LightCall<void(ScriptingObjectPtr, const ColorRGBAf*)>("INTERNAL_set_color")(m_Self, &red); },
            {"SetColor", "unique"}},
        {"intensity", [&] { setFloat("set_intensity", 3.0f); }, {"SetIntensity", "unique"}},
        {"shadows", [&] { setInt("set_shadows", 2); }, {"SetShadows 2", "unique"}},
        {"colorTemperature", [&] { setFloat("set_colorTemperature", 5000.0f); }, {"unique"}},
        {"bounceIntensity", [&] { setFloat("set_bounceIntensity", 2.0f); }, {"unique"}},
        {"shadowBias", [&] { setFloat("set_shadowBias", 0.5f); }, {"unique"}},
        {"cullingMask", [&] { setInt("set_cullingMask", 6); }, {"unique"}},
        {"range", [&] { setFloat("set_range", -2.0f); }, {"unique", "changed"}},
        {"spotAngle", [&] { setFloat("set_spotAngle", 500.0f); }, {"unique", "changed"}},
        {"cookieSize", [&] { setFloat("set_cookieSize", 4.0f); }, {"unique", "changed"}},
        {"cookie", [&] { LightCall<void(ScriptingObjectPtr, ScriptingObjectPtr)>("set_cookie")(m_Self, nullptr); },
            {"SetCookie null"}},
        {"alreadyLightmapped", [&] { LightCall<void(ScriptingObjectPtr, uint8_t)>("set_alreadyLightmapped")(m_Self, 1); },
            {"SetAlreadyLightmapped", "unique"}},
    };
    // The complete log is compared, so an extra notification fails a case just as a missing one
    // does.
    for (const Case& entry : cases)
    {
        m_Operations.calls.clear();
        entry.call();
        EXPECT_EQ(m_Operations.calls, entry.calls) << entry.name;
    }
    // The stored values are checked after all the cases have run, which works because each case
    // writes a different setting.
    EXPECT_EQ(Data().m_Type, kLightSpot);
    EXPECT_EQ(Data().m_Color.r, 1.0f);
    EXPECT_EQ(Data().m_Color.g, 0.0f);
    EXPECT_EQ(Data().m_ColorTemperature, 5000.0f);
    EXPECT_EQ(Data().m_CullingMask, 6u);
    EXPECT_EQ(Data().m_Range, 0.0f) << "a negative range stores 0";
    EXPECT_EQ(Data().m_SpotAngle, 179.0f) << "the record's own consistency rules apply";
    auto getBool = [&](const char* member) { return LightCall<bool(ScriptingObjectPtr)>(member)(m_Self); };
    EXPECT_TRUE(getBool("get_alreadyLightmapped"));
    EXPECT_TRUE(getBool("get_isBaked"));
    LightCall<void(ScriptingObjectPtr, uint8_t)>("set_alreadyLightmapped")(m_Self, 0);
    EXPECT_FALSE(getBool("get_alreadyLightmapped"));
    EXPECT_FALSE(getBool("get_isBaked"));
}

TEST_F(LightBindings, AWriteLeavesARecordThatOthersShareUntouched)
{
    // Taken as a reference on purpose: it keeps naming the old record after the light has moved
    // on.
    SharedLightData& before = Data();
    before.AddReference();  // a render thread's view still holds it
    // The extra reference makes the count 3 against an allowed 2, so this write goes to a copy.
    LightCall<void(ScriptingObjectPtr, float)>("set_bounceIntensity")(m_Self, 7.0f);
    SharedLightData& after = Data();
    EXPECT_NE(&after, &before);
    EXPECT_EQ(after.m_BounceIntensity, 7.0f);
    // Still the value the record was created with. The reference added above keeps it alive for
    // this read, and the Release below gives it back.
    EXPECT_EQ(before.m_BounceIntensity, 1.0f);
    before.Release();
}

TEST_F(LightBindings, AnAreaLightReadsTheRangeItDerives)
{
    // Written straight into the record, past the setters, so that just the getter is under test.
    Data().m_Range = 5.0f;
    auto getRange = LightCall<float(ScriptingObjectPtr)>("get_range");
    EXPECT_EQ(getRange(m_Self), 5.0f);
    // The stored range stays 5, but for an area light the getter must ask GetAreaRange, which
    // answers 42.
    Data().m_Type = kLightArea;
    EXPECT_EQ(getRange(m_Self), 42.0f);
}

TEST_F(LightBindings, FalloffTablesOfThirteenOrNoneAreTakenAndOtherSizesRefused)
{
    auto setFalloff = LightCall<void(ScriptingObjectPtr, ScriptingArrayPtr)>("SetFalloffTable");
    // Twelve values of 0.5 pass the range check, so what is refused here is the size.
    const std::optional<FakeManagedException> refused =
        LightRaised([&] { setFalloff(m_Self, Floats(std::vector<float>(12, 0.5f))); });
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->className, "ArgumentException");
    EXPECT_EQ(refused->message, "Array size mismatch, table size should be 13.");
    EXPECT_EQ(LiveBindingTemporaries(), 0);

    std::vector<float> values(13);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = float(i) / 13.0f;
    // Every comparison with NaN is false, so a check for values below 0 or above 1 lets it
    // through. The test fixes that behavior.
    values[4] = std::numeric_limits<float>::quiet_NaN();
    setFalloff(m_Self, Floats(values));
    ASSERT_EQ(m_Operations.falloffs[&Light()].size(), 13u);
    EXPECT_TRUE(std::isnan(m_Operations.falloffs[&Light()][4])) << "a value that is not a number passes";
    // The table set before is still stored, so finding it empty shows that the call without values
    // reached the light.
    setFalloff(m_Self, Floats({}));
    EXPECT_TRUE(m_Operations.falloffs[&Light()].empty()) << "no values: the default table";

    // The same 13 values were accepted above, so nothing but the missing light can raise here.
    const std::optional<FakeManagedException> missing = LightRaised([&] { setFalloff(LightlessWrapper(), Floats(values)); });
    ASSERT_TRUE(missing.has_value());
    EXPECT_EQ(missing->className, "NullReferenceException");
}

TEST_F(LightBindings, TheBuiltInTablesReachEveryListedLightExactly)
{
    // A second light, so that reaching just the first one would fail the size check of 2 below.
    AddLight("Light Binding Second");
    // The tables' floats as bit patterns.
    const uint32_t legacy[13] = {0x3da27295, 0x3dfb8240, 0x3e2d3ea5, 0x3e600001, 0x3e8b2f39, 0x3ea86036, 0x3ec7ce0c,
        0x3ee9bd38, 0x3f073ecb, 0x3f1b366d, 0x3f30fcd7, 0x3f48d3dc, 0x3f630a6c};
    const uint32_t inverseSquared[13] = {0x3c8efcda, 0x3d17d10d, 0x3d72a035, 0x3dad2871, 0x3de8d5f5, 0x3e172b6e,
        0x3e402a9f, 0x3e711b20, 0x3e9662c9, 0x3ebb6083, 0x3eeaeb79, 0x3f14bd54, 0x3f401287};
    struct Case
    {
        const char* member;
        const uint32_t* bits;
    };
    // Both tables are compared bit for bit; a tolerance would let a recomputed value that is off
    // in the last place pass.
    for (const Case& entry : {Case{"SetAllLightsFalloffToQueltLegacy", legacy}, Case{"SetAllLightsFalloffToInverseSquared", inverseSquared}})
    {
        // Cleared per case, so the second table cannot pass on entries left by the first.
        m_Operations.falloffs.clear();
        LightCall<void()>(entry.member)();
        ASSERT_EQ(m_Operations.falloffs.size(), 2u) << entry.member;
        for (auto& [light, table] : m_Operations.falloffs)
        {
            ASSERT_EQ(table.size(), 13u) << entry.member;
            for (size_t i = 0; i < 13; ++i)
            {
                uint32_t bits = 0;
                // Copying the bytes reads the float's bits without breaking the aliasing rules.
                std::memcpy(&bits, &table[i], sizeof(bits));
                EXPECT_EQ(bits, entry.bits[i]) << entry.member << " value " << i;
            }
        }
    }
    EXPECT_EQ(LiveBindingTemporaries(), 0);
}

TEST_F(LightBindings, GetLightsKeepsTheTypeAndTheLayersBitInListOrder)
{
    // With the point light from SetUp at index 0, these three are indices 1, 2 and 3. The case
    // table below names lights by those indices.
    AddLight("Light Binding Spot Bit 1", kLightSpot, 1u << 1);
    AddLight("Light Binding Spot Bit 31", kLightSpot, 1u << 31);
    AddLight("Light Binding Spot Both", kLightSpot, (1u << 1) | (1u << 31));
    auto getLights = LightCall<ScriptingArrayPtr(int32_t, int32_t)>("GetLights");
    struct Case
    {
        int32_t type;
        int32_t layer;
        std::vector<size_t> lights;
    };
    // The layer is reduced to its low five bits before it picks a mask bit: 33 becomes 1 and -1
    // becomes 31. Layer 0 finds no spot light, since none has bit 0, and the directional case
    // fails on type although the point light's mask has that bit.
    const Case cases[] = {
        {kLightSpot, 1, {1, 3}},
        {kLightSpot, 33, {1, 3}},
        {kLightSpot, -1, {2, 3}},
        {kLightSpot, 31, {2, 3}},
        {kLightSpot, 0, {}},
        {kLightPoint, -1, {0}},
        {kLightDirectional, 0, {}},
    };
    for (const Case& entry : cases)
    {
        ScriptingArrayPtr lights = getLights(entry.type, entry.layer);
        // The length must match before the loop reads the elements; ASSERT stops the test
        // otherwise.
        ASSERT_EQ(GetScriptingArrayLength(lights), int32_t(entry.lights.size())) << entry.type << " " << entry.layer;
        for (size_t i = 0; i < entry.lights.size(); ++i)
            EXPECT_EQ(GetScriptingArrayElementObject(lights, int(i)), m_Runtime.WrapperOf(Light(entry.lights[i])))
                << entry.type << " " << entry.layer << " #" << i;
    }
}

TEST_F(LightBindings, CommandBuffersAreCheckedFirstAndHeldOneReferencePerEntry)
{
    auto add = LightCall<void(ScriptingObjectPtr, int32_t, ScriptingObjectPtr, int32_t)>("AddCommandBuffer");
    auto remove = LightCall<void(ScriptingObjectPtr, int32_t, ScriptingObjectPtr)>("RemoveCommandBuffer");
    auto count = LightCall<int32_t(ScriptingObjectPtr)>("get_commandBufferCount");
    auto get = LightCall<ScriptingArrayPtr(ScriptingObjectPtr, int32_t)>("GetCommandBuffers");
    // Both the light and the buffer are missing. The message "GetRef" belongs to the buffer's
    // check, so that check runs before the light is looked up.
    const std::optional<FakeManagedException> noBuffer = LightRaised([&] { add(LightlessWrapper(), 0, nullptr, 0); });
    ASSERT_TRUE(noBuffer.has_value());
    EXPECT_EQ(noBuffer->className, "NullReferenceException");
    EXPECT_EQ(noBuffer->message, "GetRef");

    // The count starts at 1, the test's own. Two adds make it 3, two wrappers from
    // GetCommandBuffers 5, and removing both entries brings it back to 3.
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    ScriptingObjectPtr wrapper = m_Runtime.NewWrapper(m_Runtime.Class("QueltEngine.Rendering", "CommandBuffer"), buffer);
    add(m_Self, 1, wrapper, 3);
    add(m_Self, 1, wrapper, 5);
    EXPECT_EQ(count(m_Self), 2);
    EXPECT_EQ(buffer->GetRefCount(), 3);
    // A reference into the light's own list for event 1, so it is read before the removal below
    // changes that list.
    const dynamic_array<int32_t>& masks = *Data().m_CommandBuffers->GetCommandBufferMasks(1);
    ASSERT_EQ(masks.size(), 2u);
    EXPECT_EQ(masks[0], 3);
    EXPECT_EQ(masks[1], 5);
    ScriptingArrayPtr wrappers = get(m_Self, 1);
    ASSERT_EQ(GetScriptingArrayLength(wrappers), 2);
    EXPECT_EQ(GetWrapperNativePointer(GetScriptingArrayElementObject(wrappers, 0)), buffer);
    EXPECT_EQ(buffer->GetRefCount(), 5) << "each fresh wrapper holds its own reference";
    // An event with no buffers gives an empty array, not null.
    EXPECT_EQ(GetScriptingArrayLength(get(m_Self, 99)), 0);
    // One call removes both entries of this buffer at event 1, although they were added with
    // different masks.
    remove(m_Self, 1, wrapper);
    EXPECT_EQ(count(m_Self), 0);
    EXPECT_EQ(buffer->GetRefCount(), 3);
    // The same buffer at two events, so removing by event 0 must leave the entry at event 2.
    add(m_Self, 0, wrapper, 0);
    add(m_Self, 2, wrapper, 0);
    LightCall<void(ScriptingObjectPtr, int32_t)>("RemoveCommandBuffers")(m_Self, 0);
    EXPECT_EQ(count(m_Self), 1);
    LightCall<void(ScriptingObjectPtr)>("RemoveAllCommandBuffers")(m_Self);
    EXPECT_EQ(count(m_Self), 0);
    // Gives back by hand the references of the two wrappers fetched above. That leaves 1, the
    // test's own, and proves that the light let go of all of its entries.
    for (int i = 0; i < 2; ++i)
        buffer->Release();
    EXPECT_EQ(buffer->GetRefCount(), 1);
    buffer->Release();
}
