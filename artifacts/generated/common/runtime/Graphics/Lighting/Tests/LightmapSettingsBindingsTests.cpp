// The lightmap settings bindings on the fake runtime over a real LightmapSettings in the active
// scene's manager slot. The lightmap list and mode belong to the lightmaps subsystem, so the tests
// install recording lightmap services: the names in order, the mode refused outside 0 and 1
// (negative modes too) before the services are asked, a null lightmap element refused with its
// index before the list changes, entries crossing as texture instance IDs both ways, the light
// probes and the reset on the settings themselves, and what answers without services.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Graphics/Lighting/Tests/MadeTestObjects.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Lighting/LightProbes.h"
#include "Runtime/Rendering/Lighting/LightmapScriptServices.h"
#include "Runtime/Rendering/Lighting/LightmapSettings.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
// The names stand without their class, which the names test passes separately, and their order is
// part of what is checked. A binding that is added, dropped or moved in the registrar has to be
// changed here in the same way.
const std::vector<std::string> kLightmapSettingsCallOrder = {"get_lightmaps", "set_lightmaps", "get_lightmapsMode",
    "set_lightmapsMode", "get_lightProbes", "set_lightProbes", "Reset"};

// The caller spells the binding's native signature as Function, such as void(int32_t), and it has
// to match the registered function, since the result is called directly. A name that isn't
// registered is reported with its member.
template<class Function>
Function* LightmapCall(const char* member)
{
    Function* function = FindRegisteredBindingAs<Function>(&RegisterLightmapSettingsBindings,
        std::string("QueltEngine.LightmapSettings::") + member);
    EXPECT_NE(function, nullptr) << member;
    return function;
}

TEST(LightmapSettingsBindingNames, RegistersItsSevenNamesOnceInOrder)
{
    EXPECT_TRUE(RegistersExactlyOnceInOrder(&RegisterLightmapSettingsBindings, "QueltEngine.LightmapSettings", kLightmapSettingsCallOrder));
}

/// Lightmap services keeping one list and one mode, recording every call ("mode 1", "lightmaps 2").
class RecordingLightmapServices : public LightmapScriptServices
{
public:
    // The span views the entries vector itself, so it holds until that vector next changes. The
    // two getters leave nothing in calls, which lets a test compare calls with the writes alone.
    std::span<const LightmapEntryIDs> GetLightmaps(const LightmapSettings&) override { return entries; }
    void SetLightmaps(LightmapSettings&, const LightmapEntryIDs* given, int32_t count) override
    {
        calls.push_back("lightmaps " + std::to_string(count));
        // The entries are copied, so the list doesn't depend on the caller's buffer after the
        // call. A count of 0 gives an empty range and so clears the list.
        entries.assign(given, given + count);
    }
    int32_t GetLightmapsMode(const LightmapSettings&) override { return mode; }
    void SetLightmapsMode(LightmapSettings&, int32_t value) override
    {
        calls.push_back("mode " + std::to_string(value));
        // The value is stored with no range check, so a refusal seen by a test has to come from
        // the binding and not from these services.
        mode = value;
    }

    std::vector<LightmapEntryIDs> entries;
    int32_t mode = kDefaultLightmapsMode;
    std::vector<std::string> calls;
};

class LightmapSettingsBindings : public testing::Test
{
protected:
    // The classes have to be registered before an object can be created by type. The slot's old
    // manager is read before the new settings replace it, and before the assertion that can end
    // SetUp early, because TearDown runs even then and puts m_Saved back.
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        FillGlobalManagerTableTypes();
        m_Saved = GetGlobalManagerByIndex(kGlobalManagerLightmapSettings);
        settings = static_cast<LightmapSettings*>(CreateObjectOfType(LightmapSettings::GetClassTypeRecord()));
        ASSERT_NE(settings, nullptr);
        // Creation alone doesn't reset the object, so Reset is what gives the fields their
        // starting values.
        settings->Reset();
        SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, settings);
        // The installed pointer refers to a member of this fixture, so TearDown has to remove it
        // before the fixture goes away.
        SetLightmapScriptServices(&services);
    }
    void TearDown() override
    {
        SetLightmapScriptServices(nullptr);
        // The slot gets its old manager back before the test's settings are destroyed, so the
        // table doesn't point at a destroyed object. The settings go last, after the objects from
        // Make, such as light probes, that they may have been given.
        SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, m_Saved);
        m_Made.DestroyAll();
        if (settings != nullptr)
            DestroyObjectInstance(settings);
    }

    template<class Class>
    Class* Make()
    {
        return m_Made.Make<Class>();
    }

    ScriptingClassPtr DataClass() { return runtime.EngineClass("LightmapData"); }
    // Reads a reference straight from the managed object's memory at the field's offset, without
    // going through the bindings under test. The memcpy copies the pointer's bytes without
    // assuming that the address is typed or aligned as a ScriptingObjectPtr.
    ScriptingObjectPtr Field(ScriptingObjectPtr data, const char* name)
    {
        ScriptingFieldPtr field = GetScriptingClassFieldByName(DataClass(), name);
        EXPECT_NE(field, nullptr) << name;
        ScriptingObjectPtr value = nullptr;
        std::memcpy(&value, reinterpret_cast<const char*>(data) + GetScriptingFieldOffset(field), sizeof(value));
        return value;
    }
    void SetField(ScriptingObjectPtr data, const char* name, ScriptingObjectPtr value)
    {
        SetScriptingObjectReferenceField(data, GetScriptingClassFieldByName(DataClass(), name), value);
    }
    /// A LightmapData of the three wrappers (each may be null).
    ScriptingObjectPtr Data(ScriptingObjectPtr lightmap, ScriptingObjectPtr directional, ScriptingObjectPtr shadowMask)
    {
        ScriptingObjectPtr data = NewScriptingObject(DataClass());
        SetField(data, "m_Lightmap", lightmap);
        SetField(data, "m_DirLightmap", directional);
        SetField(data, "m_ShadowMask", shadowMask);
        return data;
    }
    ScriptingArrayPtr DataArray(const std::vector<ScriptingObjectPtr>& elements)
    {
        // An element takes the size of one pointer because the array holds references to
        // LightmapData objects, not their contents. That is also why an element can be null, which
        // the refusal tests rely on.
        ScriptingArrayPtr array = runtime.NewArray(DataClass(), sizeof(ScriptingObjectPtr), int32_t(elements.size()));
        for (size_t i = 0; i < elements.size(); ++i)
            SetScriptingArrayElementObject(array, int(i), elements[i]);
        return array;
    }

    FakeScriptingRuntime runtime;
    RecordingLightmapServices services;
    LightmapSettings* settings = nullptr;

private:
    Object* m_Saved = nullptr;
    MadeTestObjects m_Made;
};

TEST_F(LightmapSettingsBindings, TheModeIsStoredForZeroAndOneAndRefusedOtherwiseBeforeTheServices)
{
    const struct
    {
        // The rows 2 and -1 lie just outside the accepted range on either side, and INT_MIN and
        // INT_MAX are the ends of the type. A check of the upper bound alone would let -1 through.
        int32_t mode;
        bool refused;
    } rows[] = {{0, false}, {1, false}, {2, true}, {-1, true}, {INT_MIN, true}, {INT_MAX, true}};
    for (const auto& row : rows)
    {
        // Cleared for each row, so that the comparison below sees the calls of this mode alone.
        services.calls.clear();
        const std::optional<FakeManagedException> raised = CatchManaged([&] { LightmapCall<void(int32_t)>("set_lightmapsMode")(row.mode); });
        // This has to be an assertion that stops the test, because the refused branch reads
        // through the optional.
        ASSERT_EQ(raised.has_value(), row.refused) << row.mode;
        if (row.refused)
        {
            EXPECT_EQ(raised->className, "ArgumentException") << row.mode;
            EXPECT_EQ(raised->message, "Invalid value for lightmaps mode") << row.mode;
            EXPECT_TRUE(services.calls.empty()) << row.mode;
        }
        else
        {
            // Mode 1, for example, has to give exactly one record, "mode 1", and the getter then
            // reads 1 back from the services' stored mode.
            EXPECT_EQ(services.calls, std::vector<std::string>{"mode " + std::to_string(row.mode)});
            EXPECT_EQ(LightmapCall<int32_t()>("get_lightmapsMode")(), row.mode);
        }
    }
}

TEST_F(LightmapSettingsBindings, LightmapEntriesCrossAsTextureInstanceIDs)
{
    Texture2D* colour = Make<Texture2D>();
    Texture2D* directional = Make<Texture2D>();
    Texture2D* mask = Make<Texture2D>();
    // The two entries fill complementary fields: the first has a colour map and a mask, the second
    // just a directional map. Swapped fields or swapped entries would therefore show in the
    // comparisons below.
    ScriptingArrayPtr lightmaps = DataArray({Data(runtime.WrapperOf(*colour), nullptr, runtime.WrapperOf(*mask)),
        Data(nullptr, runtime.WrapperOf(*directional), nullptr)});
    LightmapCall<void(ScriptingArrayPtr)>("set_lightmaps")(lightmaps);
    EXPECT_EQ(services.calls, std::vector<std::string>{"lightmaps 2"});
    ASSERT_EQ(services.entries.size(), 2u);
    EXPECT_EQ(services.entries[0].lightmap, colour->GetInstanceID());
    // A null wrapper crosses as instance ID 0.
    EXPECT_EQ(services.entries[0].directionalLightmap, 0);
    EXPECT_EQ(services.entries[0].shadowMask, mask->GetInstanceID());
    EXPECT_EQ(services.entries[1].lightmap, 0);
    EXPECT_EQ(services.entries[1].directionalLightmap, directional->GetInstanceID());

    // The read starts from the IDs that the services now hold, so the wrappers compared below have
    // been resolved from IDs again. They have to be the same managed objects that WrapperOf gives,
    // not new ones for the same texture.
    ScriptingArrayPtr read = LightmapCall<ScriptingArrayPtr()>("get_lightmaps")();
    ASSERT_EQ(GetScriptingArrayLength(read), 2);
    ScriptingObjectPtr first = GetScriptingArrayElementObject(read, 0);
    ScriptingObjectPtr second = GetScriptingArrayElementObject(read, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // Each entry needs an object of its own; one LightmapData filled again for the second entry
    // would overwrite the first.
    EXPECT_NE(first, second);
    EXPECT_EQ(Field(first, "m_Lightmap"), runtime.WrapperOf(*colour));
    EXPECT_EQ(Field(first, "m_DirLightmap"), nullptr);
    EXPECT_EQ(Field(first, "m_ShadowMask"), runtime.WrapperOf(*mask));
    EXPECT_EQ(Field(second, "m_DirLightmap"), runtime.WrapperOf(*directional));
}

TEST_F(LightmapSettingsBindings, ANullElementIsRefusedWithItsIndexAndLeavesTheListAsItWas)
{
    Texture2D* colour = Make<Texture2D>();
    // The list is seeded directly, not through the binding, so calls stays empty and can show
    // whether a refused set reached the services.
    services.entries = {LightmapEntryIDs{colour->GetInstanceID(), 0, 0}};
    const struct
    {
        // The null stands first, in the middle and last. With {true, true, true, false} three good
        // elements come before it, so the message has to name index 3 and none of the three may
        // have been stored.
        std::vector<bool> present;
        const char* message;
    } rows[] = {{{false}, "Element 0 is null"}, {{true, false, true}, "Element 1 is null"},
        {{true, true, true, false}, "Element 3 is null"}};
    for (const auto& row : rows)
    {
        std::vector<ScriptingObjectPtr> elements;
        for (bool present : row.present)
            elements.push_back(present ? Data(runtime.WrapperOf(*colour), nullptr, nullptr) : nullptr);
        ScriptingArrayPtr lightmaps = DataArray(elements);
        const std::optional<FakeManagedException> raised = CatchManaged([&] { LightmapCall<void(ScriptingArrayPtr)>("set_lightmaps")(lightmaps); });
        ASSERT_TRUE(raised.has_value()) << row.message;
        EXPECT_EQ(raised->className, "NullReferenceException");
        EXPECT_EQ(raised->message, row.message);
        // The records aren't cleared between rows, so this covers the earlier refusals as well as
        // the current one.
        EXPECT_TRUE(services.calls.empty()) << row.message;
        ASSERT_EQ(services.entries.size(), 1u);
        EXPECT_EQ(services.entries[0].lightmap, colour->GetInstanceID());
    }
}

TEST_F(LightmapSettingsBindings, ANullArrayRemovesEveryEntry)
{
    // The IDs don't have to name textures, because the list is emptied before it is read through
    // the binding.
    services.entries = {LightmapEntryIDs{1, 2, 3}, LightmapEntryIDs{4, 5, 6}};
    LightmapCall<void(ScriptingArrayPtr)>("set_lightmaps")(nullptr);
    EXPECT_EQ(services.calls, std::vector<std::string>{"lightmaps 0"});
    EXPECT_TRUE(services.entries.empty());
    EXPECT_EQ(GetScriptingArrayLength(LightmapCall<ScriptingArrayPtr()>("get_lightmaps")()), 0);
}

TEST_F(LightmapSettingsBindings, AnEntryIDThatNamesNoTextureReadsAsNull)
{
    Material* material = Make<Material>();
    // The first ID belongs to a live object of another class, so finding an object isn't enough:
    // it has to be a texture as well. The second is an ID that the test gave to no object. Both
    // have to read as null rather than raise.
    services.entries = {LightmapEntryIDs{material->GetInstanceID(), -12345, 0}};
    ScriptingArrayPtr read = LightmapCall<ScriptingArrayPtr()>("get_lightmaps")();
    ASSERT_EQ(GetScriptingArrayLength(read), 1);
    ScriptingObjectPtr data = GetScriptingArrayElementObject(read, 0);
    EXPECT_EQ(Field(data, "m_Lightmap"), nullptr);
    EXPECT_EQ(Field(data, "m_DirLightmap"), nullptr);
}

TEST_F(LightmapSettingsBindings, LightProbesAndResetAreTheSettingsOwn)
{
    LightProbes* probes = Make<LightProbes>();
    ScriptingObjectPtr wrapper = runtime.WrapperOf(*probes);
    LightmapCall<void(ScriptingObjectPtr)>("set_lightProbes")(wrapper);
    EXPECT_EQ(settings->GetLightProbes(), probes);
    EXPECT_EQ(LightmapCall<ScriptingObjectPtr()>("get_lightProbes")(), wrapper);
    // Null clears the reference, and the getter then answers null instead of the earlier wrapper.
    LightmapCall<void(ScriptingObjectPtr)>("set_lightProbes")(nullptr);
    EXPECT_EQ(settings->GetLightProbes(), nullptr);
    EXPECT_EQ(LightmapCall<ScriptingObjectPtr()>("get_lightProbes")(), nullptr);

    // 3.0 differs from the 1.0 expected after the reset, so the comparison can't pass unless Reset
    // has written the field.
    settings->GetGISettings().indirectOutputScale = 3.0f;
    LightmapCall<void()>("Reset")();
    EXPECT_EQ(settings->GetGISettings().indirectOutputScale, 1.0f);
    EXPECT_TRUE(services.calls.empty());
}

TEST_F(LightmapSettingsBindings, WithoutServicesTheListIsEmptyTheModeIsTheDefaultAndTheRefusalsStay)
{
    // The recorder is uninstalled but still alive. Its one entry and its empty calls therefore
    // reveal a binding that still reaches it: the list would have length 1 instead of 0.
    SetLightmapScriptServices(nullptr);
    services.entries = {LightmapEntryIDs{1, 2, 3}};
    EXPECT_EQ(GetScriptingArrayLength(LightmapCall<ScriptingArrayPtr()>("get_lightmaps")()), 0);
    EXPECT_EQ(LightmapCall<int32_t()>("get_lightmapsMode")(), kDefaultLightmapsMode);
    // An accepted mode and a null array are dropped quietly here; neither call is expected to
    // raise.
    LightmapCall<void(int32_t)>("set_lightmapsMode")(0);
    LightmapCall<void(ScriptingArrayPtr)>("set_lightmaps")(nullptr);
    EXPECT_TRUE(services.calls.empty());
    // The range check doesn't depend on the services, so mode 2 is refused even when there is
    // nobody to store a mode.
    const std::optional<FakeManagedException> mode = CatchManaged([&] { LightmapCall<void(int32_t)>("set_lightmapsMode")(2); });
    ASSERT_TRUE(mode.has_value());
    EXPECT_EQ(mode->message, "Invalid value for lightmaps mode");
    ScriptingArrayPtr withNull = DataArray({nullptr});
    const std::optional<FakeManagedException> element = CatchManaged([&] { LightmapCall<void(ScriptingArrayPtr)>("set_lightmaps")(withNull); });
    ASSERT_TRUE(element.has_value());
    EXPECT_EQ(element->message, "Element 0 is null");

    // Nor do the settings' own calls need any without settings.
    SetGlobalManagerByIndex(kGlobalManagerLightmapSettings, nullptr);
    // The services are installed again so that the empty calls at the end can be put down to the
    // missing settings and not to missing services.
    SetLightmapScriptServices(&services);
    EXPECT_EQ(LightmapCall<ScriptingObjectPtr()>("get_lightProbes")(), nullptr);
    LightmapCall<void(int32_t)>("set_lightmapsMode")(1);
    // With the slot empty, Reset has no object to act on and has to return without raising.
    // TearDown still destroys the fixture's settings through its own pointer.
    LightmapCall<void()>("Reset")();
    EXPECT_TRUE(services.calls.empty());
}
} // namespace
