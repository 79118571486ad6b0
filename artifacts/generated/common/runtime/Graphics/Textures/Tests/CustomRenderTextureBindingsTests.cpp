// The custom render texture family's native side on the fake runtime: requests for the
// update manager, references held by ID, the zones copied byte for byte into and out of scripts'
// arrays and lists, the pass warning and a missing receiver.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RecordingStoredObjectLoader.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Textures/RenderTextures/CustomRenderTexture.h"

namespace
{
// Seven floats and the pass make 32 bytes, the swap byte is the 33rd, and 3 bytes of padding
// complete 36. Being a literal and not a sizeof, it stays fixed if the native record changes, so
// the tests would notice.
constexpr int32_t kCustomRenderTextureZoneSize = 36;

// Finds a CustomRenderTexture binding by member name. Function has to be the registered signature;
// an unknown name fails the expectation and yields null.
template<class Function>
Function* CustomRenderTextureCall(const char* member)
{
    Function* function = FindRegisteredBindingAs<Function>(&RegisterCustomRenderTextureBindings,
        std::string("QueltEngine.CustomRenderTexture::") + member);
    EXPECT_NE(function, nullptr) << member;
    return function;
}

using CustomRenderTextureObjectCall = void(ScriptingObjectPtr, ScriptingObjectPtr);
using CustomRenderTextureArrayCall = void(ScriptingObjectPtr, ScriptingArrayPtr);
using CustomRenderTextureIntSetter = void(ScriptingObjectPtr, int32_t);
using CustomRenderTextureIntGetter = int32_t(ScriptingObjectPtr);

// Each test gets its own fake runtime and its own list of native objects. Tests create objects
// through Make and reach them as scripts would, through wrappers from the runtime.
class CustomRenderTextureBindings : public testing::Test
{
protected:
    // Creating objects by type record relies on the classes being registered, so this comes before
    // any call to Make.
    void SetUp() override { EnsureAllClassesRegistered(); }
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so the fake runtime still exists while
        // the native objects go away.
        for (Object* object : m_Objects)
            DestroyObject(object);
    }

    // The fixture owns the new object and destroys it in TearDown. The returned reference is good
    // until then, and a test must not destroy the object itself.
    template<class T>
    T& Make()
    {
        Object* object = CreateObjectOfType(T::GetClassTypeRecord());
        m_Objects.push_back(object);
        return *static_cast<T*>(object);
    }

    ScriptingArrayPtr ZoneArray(int32_t length)
    {
        // The array's element class and size are those of the managed zone struct, so its memory
        // can be filled with native records directly.
        return m_Runtime.NewArray(m_Runtime.EngineClass("CustomRenderTextureUpdateZone"), kCustomRenderTextureZoneSize, length);
    }

    /// Zone i's bytes: its index in every word and the swap byte, padding left zero.
    static void FillZone(void* element, int32_t index)
    {
        CustomRenderTextureUpdateZoneRecord zone {};
        // Zone 2, for example, gets 2.5 in all seven floats, pass 2 and swap byte 0, while zone 1
        // gets 1.5, pass 1 and swap byte 1. Each zone is therefore recognisable, and a wrong order
        // or offset shows up.
        for (float* word : {&zone.center[0], &zone.center[1], &zone.center[2], &zone.size[0], &zone.size[1], &zone.size[2], &zone.rotation})
            *word = float(index) + 0.5f;
        zone.pass = index;
        zone.needsSwap = uint8_t(index & 1);
        std::memcpy(element, &zone, sizeof(zone));
    }

    FakeScriptingRuntime m_Runtime;
    std::vector<Object*> m_Objects;
};
} // namespace

TEST_F(CustomRenderTextureBindings, ZonesCrossAsTheirBytesIntoAListGrownToExactlyTheirCount)
{
    CustomRenderTexture& texture = Make<CustomRenderTexture>();
    ScriptingObjectPtr self = m_Runtime.WrapperOf(texture);
    ScriptingArrayPtr zones = ZoneArray(3);
    for (int32_t index = 0; index < 3; ++index)
        FillZone(GetScriptingArrayElementPtr(zones, index, kCustomRenderTextureZoneSize), index);
    CustomRenderTextureCall<CustomRenderTextureArrayCall>("SetUpdateZonesInternal")(self, zones);
    ASSERT_EQ(texture.GetUpdateZones().size(), 3u);
    // The setter has to flag the change as well as store the zones.
    EXPECT_TRUE(texture.AreUpdateZonesChanged());
    EXPECT_EQ(texture.GetUpdateZones()[2].pass, 2);
    EXPECT_EQ(texture.GetUpdateZones()[1].needsSwap, 1);

    // The list starts with room for a single element, so three zones cannot fit and its array has
    // to be replaced.
    ScriptingObjectPtr list = m_Runtime.NewList(m_Runtime.EngineClass("CustomRenderTextureUpdateZone"), kCustomRenderTextureZoneSize, 1, 1);
    ScriptingArrayPtr before = m_Runtime.ListItems(list);
    // A managed list changes its version on modification so that enumerations in progress notice.
    // A native fill has to do the same, hence the check below.
    const int32_t version = m_Runtime.ListVersion(list);
    CustomRenderTextureCall<CustomRenderTextureObjectCall>("GetUpdateZonesInternal")(self, list);
    ScriptingArrayPtr items = m_Runtime.ListItems(list);
    EXPECT_NE(items, before);
    // The new array has exactly three elements, with no spare room of the kind a list leaves when
    // it grows by itself.
    EXPECT_EQ(GetScriptingArrayLength(items), 3);
    EXPECT_EQ(m_Runtime.ListSize(list), 3);
    EXPECT_NE(m_Runtime.ListVersion(list), version);
    // Compares 33 of the 36 bytes: eight 4-byte words and the swap byte. The last three are
    // padding and carry no value.
    for (int32_t index = 0; index < 3; ++index)
        EXPECT_EQ(std::memcmp(GetScriptingArrayElementPtr(items, index, kCustomRenderTextureZoneSize),
                      GetScriptingArrayElementPtr(zones, index, kCustomRenderTextureZoneSize), 33),
            0)
            << index;

    // Fewer zones keep the larger array.
    CustomRenderTextureCall<CustomRenderTextureArrayCall>("SetUpdateZonesInternal")(self, ZoneArray(1));
    CustomRenderTextureCall<CustomRenderTextureObjectCall>("GetUpdateZonesInternal")(self, list);
    // One zone fits into the array of three, so the array is reused and only the size drops to 1.
    EXPECT_EQ(m_Runtime.ListItems(list), items);
    EXPECT_EQ(m_Runtime.ListSize(list), 1);
}

TEST_F(CustomRenderTextureBindings, NoZonesEmptyTheListAndANullArrayLeavesNoneWithTheChangeFlagSet)
{
    CustomRenderTexture& texture = Make<CustomRenderTexture>();
    ScriptingObjectPtr self = m_Runtime.WrapperOf(texture);
    // Room for four elements with two in use, so an emptied list can be told apart from a replaced
    // one.
    ScriptingObjectPtr list = m_Runtime.NewList(m_Runtime.EngineClass("CustomRenderTextureUpdateZone"), kCustomRenderTextureZoneSize, 4, 2);
    ScriptingArrayPtr items = m_Runtime.ListItems(list);
    CustomRenderTextureCall<CustomRenderTextureObjectCall>("GetUpdateZonesInternal")(self, list);
    EXPECT_EQ(m_Runtime.ListSize(list), 0);
    EXPECT_EQ(m_Runtime.ListItems(list), items) << "the list keeps its array";

    CustomRenderTextureCall<CustomRenderTextureArrayCall>("SetUpdateZonesInternal")(self, ZoneArray(2));
    // Cleared so that the flag checked below can only have been set by the call with the null
    // array.
    texture.ClearUpdateZonesChanged();
    CustomRenderTextureCall<CustomRenderTextureArrayCall>("SetUpdateZonesInternal")(self, nullptr);
    EXPECT_TRUE(texture.GetUpdateZones().empty());
    EXPECT_TRUE(texture.AreUpdateZonesChanged());

    CustomRenderTextureCall<CustomRenderTextureArrayCall>("SetUpdateZonesInternal")(self, ZoneArray(2));
    texture.ClearUpdateZonesChanged();
    CustomRenderTextureCall<void(ScriptingObjectPtr)>("ClearUpdateZones")(self);
    EXPECT_TRUE(texture.GetUpdateZones().empty());
    // This is where ClearUpdateZones is held to more than an empty array requires: the storage
    // itself has to be gone.
    EXPECT_EQ(texture.GetUpdateZones().capacity(), 0u) << "clearing frees the zones";
    EXPECT_TRUE(texture.AreUpdateZonesChanged());
}

TEST_F(CustomRenderTextureBindings, ANullZoneListRaisesItsMessageBeforeTheReceiverIsLookedAt)
{
    auto getZones = CustomRenderTextureCall<CustomRenderTextureObjectCall>("GetUpdateZonesInternal");
    // A wrapper whose native object no longer exists. To the bindings it should look the same as a
    // null receiver.
    ScriptingObjectPtr destroyed = m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("CustomRenderTexture"));
    // The null, destroyed and live receivers all have to give the same message, which proves that
    // the list is checked first.
    for (ScriptingObjectPtr self : {ScriptingObjectPtr(nullptr), destroyed, m_Runtime.WrapperOf(Make<CustomRenderTexture>())})
    {
        // CatchManaged turns a raised managed exception into a value, empty if nothing was raised.
        // That is why has_value is asserted before the fields are read.
        const auto raised = CatchManaged([&] { getZones(self, nullptr); });
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->className, "NullReferenceException");
        EXPECT_EQ(raised->message, "updateZones is null");
    }
    ScriptingObjectPtr list = m_Runtime.NewList(m_Runtime.EngineClass("CustomRenderTextureUpdateZone"), kCustomRenderTextureZoneSize, 0, 0);
    // One call of each kind on a destroyed receiver. SetUpdateZonesInternal also gets a null
    // array, which is allowed by itself, so the exception there can only be about the receiver.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"GetUpdateZonesInternal", [&] { getZones(destroyed, list); }},
        {"SetUpdateZonesInternal", [&] { CustomRenderTextureCall<CustomRenderTextureArrayCall>("SetUpdateZonesInternal")(destroyed, nullptr); }},
        {"Update", [&] { CustomRenderTextureCall<CustomRenderTextureIntSetter>("Update")(destroyed, 1); }},
        {"get_material", [&] { CustomRenderTextureCall<ScriptingObjectPtr(ScriptingObjectPtr)>("get_material")(destroyed); }},
        {"set_shaderPass", [&] { CustomRenderTextureCall<CustomRenderTextureIntSetter>("set_shaderPass")(destroyed, 0); }},
    };
    for (const auto& call : calls)
    {
        // The assertions are shared by all the calls, so the trace names the one that failed.
        SCOPED_TRACE(call.first);
        const auto raised = CatchManaged(call.second);
        ASSERT_TRUE(raised.has_value());
        EXPECT_EQ(raised->className, "NullReferenceException");
        // The empty message separates a missing receiver from the null list above, which has the
        // same exception class.
        EXPECT_EQ(raised->message, "");
    }
}

TEST_F(CustomRenderTextureBindings, RequestsAndSettingsReachTheTextureAndReferencesComeBackAsWrappers)
{
    CustomRenderTexture& texture = Make<CustomRenderTexture>();
    ScriptingObjectPtr self = m_Runtime.WrapperOf(texture);
    CustomRenderTextureCall<CustomRenderTextureIntSetter>("Update")(self, 2);
    CustomRenderTextureCall<CustomRenderTextureIntSetter>("Update")(self, 3);
    CustomRenderTextureCall<CustomRenderTextureIntSetter>("Update")(self, -4);
    // 2 and 3 add up, while the negative request is ignored and not subtracted: the total is 5,
    // not 1.
    EXPECT_EQ(texture.GetRequestedUpdateCount(), 5);
    // Asking for updates must not ask for an initialisation as well; that takes its own call.
    EXPECT_FALSE(texture.IsInitializationRequested());
    CustomRenderTextureCall<void(ScriptingObjectPtr)>("Initialize")(self);
    EXPECT_TRUE(texture.IsInitializationRequested());

    Material& material = Make<Material>();
    ScriptingObjectPtr materialWrapper = m_Runtime.WrapperOf(material);
    auto setMaterial = CustomRenderTextureCall<CustomRenderTextureObjectCall>("set_material");
    setMaterial(self, materialWrapper);
    EXPECT_EQ(texture.GetMaterialID(), material.GetInstanceID());
    EXPECT_TRUE(texture.IsMaterialChanged());
    // Reset so that setting the same material again can be seen to leave the flag off.
    texture.ClearMaterialChanged();
    setMaterial(self, materialWrapper);
    EXPECT_FALSE(texture.IsMaterialChanged()) << "the same material changes nothing";
    // The same wrapper comes back, not a second one for the same material.
    EXPECT_EQ(CustomRenderTextureCall<ScriptingObjectPtr(ScriptingObjectPtr)>("get_material")(self), materialWrapper);
    CustomRenderTextureCall<CustomRenderTextureObjectCall>("set_initializationMaterial")(self, materialWrapper);
    EXPECT_EQ(texture.GetInitMaterialID(), material.GetInstanceID());
    // The initialisation texture was never set, so its reference reads as null.
    EXPECT_EQ(CustomRenderTextureCall<ScriptingObjectPtr(ScriptingObjectPtr)>("get_initializationTexture")(self), nullptr);
    // Null clears the reference by storing ID 0. It also leaves the texture without a material for
    // the settings below, so pass 3 is accepted as given.
    setMaterial(self, nullptr);
    EXPECT_EQ(texture.GetMaterialID(), 0);
    EXPECT_EQ(CustomRenderTextureCall<ScriptingObjectPtr(ScriptingObjectPtr)>("get_material")(self), nullptr);

    const ColorRGBAf color(0.25f, 0.5f, 0.75f, 1.0f);
    CustomRenderTextureCall<void(ScriptingObjectPtr, const ColorRGBAf*)>("INTERNAL_set_initializationColor")(self, &color);
    ColorRGBAf read;
    CustomRenderTextureCall<void(ScriptingObjectPtr, ColorRGBAf*)>("INTERNAL_get_initializationColor")(self, &read);
    EXPECT_EQ(read, color);

    // Each row is written through the setter binding and read through the getter binding, so a
    // pair wired to different fields would fail.
    const struct
    {
        const char* setter;
        const char* getter;
        int32_t value;
    } settings[] = {{"set_initializationSource", "get_initializationSource", 1}, {"set_updateMode", "get_updateMode", 2},
        {"set_initializationMode", "get_initializationMode", 1}, {"set_updateZoneSpace", "get_updateZoneSpace", 1},
        {"set_cubemapFaceMask", "get_cubemapFaceMask", 0x15}, {"set_shaderPass", "get_shaderPass", 3}};
    for (const auto& setting : settings)
    {
        CustomRenderTextureCall<CustomRenderTextureIntSetter>(setting.setter)(self, setting.value);
        EXPECT_EQ(CustomRenderTextureCall<CustomRenderTextureIntGetter>(setting.getter)(self), setting.value) << setting.getter;
    }
    CustomRenderTextureCall<void(ScriptingObjectPtr, uint8_t)>("set_doubleBuffered")(self, 1);
    EXPECT_TRUE(texture.GetDoubleBuffered());
    CustomRenderTextureCall<void(ScriptingObjectPtr, uint8_t)>("set_wrapUpdateZones")(self, 1);
    EXPECT_TRUE(CustomRenderTextureCall<bool(ScriptingObjectPtr)>("get_wrapUpdateZones")(self));
}

// A material unloaded since it was set is read back by its stored (positive) ID; a negative ID,
// which no file holds, is never asked for and reads as null.
TEST_F(CustomRenderTextureBindings, AnUnloadedMaterialIsLoadedAgainByItsPositiveID)
{
    constexpr int32_t kCustomRenderTextureUnloadedID = 1987654321;
    // The ID must belong to no live object; otherwise the getter would find that object and never
    // turn to the loader.
    ASSERT_EQ(FindRegisteredObject(kCustomRenderTextureUnloadedID), nullptr);
    CustomRenderTexture& texture = Make<CustomRenderTexture>();
    ScriptingObjectPtr self = m_Runtime.WrapperOf(texture);
    Material& reloaded = Make<Material>();
    // While this scope lives, a request to load a stored object is answered with reloaded, and the
    // requested ID is noted in asked.
    RecordingStoredObjectLoaderScope loader(reloaded);

    const struct
    {
        const char* getter;
        // The native setter is used because the script setter takes a wrapper, and an object that
        // is not loaded has none to pass.
        void (CustomRenderTexture::*set)(int32_t);
    } references[] = {{"get_material", &CustomRenderTexture::SetMaterial},
        {"get_initializationMaterial", &CustomRenderTexture::SetInitializationMaterial}};
    for (const auto& reference : references)
    {
        auto get = CustomRenderTextureCall<ScriptingObjectPtr(ScriptingObjectPtr)>(reference.getter);
        // The record of requests is static and outlives each step, so it is emptied before every
        // check; otherwise IDs from the previous step would be counted.
        RecordingStoredObjectLoader::asked.clear();
        (texture.*reference.set)(kCustomRenderTextureUnloadedID);
        EXPECT_EQ(get(self), m_Runtime.WrapperOf(reloaded)) << reference.getter;
        // Exactly one request with the stored ID: the getter neither skips the loader nor asks
        // twice.
        EXPECT_EQ(RecordingStoredObjectLoader::asked, std::vector<int32_t>{kCustomRenderTextureUnloadedID})
            << reference.getter;

        RecordingStoredObjectLoader::asked.clear();
        (texture.*reference.set)(-kCustomRenderTextureUnloadedID);
        // Null is expected although the loader would answer with a material, so the ID has to be
        // turned down before the loader is reached; the empty record below confirms it.
        EXPECT_EQ(get(self), nullptr) << reference.getter;
        EXPECT_TRUE(RecordingStoredObjectLoader::asked.empty()) << reference.getter;
    }
}

TEST_F(CustomRenderTextureBindings, APassTheMaterialLacksIsReportedAndPassZeroUsed)
{
    CustomRenderTexture& texture = Make<CustomRenderTexture>();
    // The warning quotes the names of both texture and material, so both are set to known text.
    texture.SetName("Ripples");
    Material& material = Make<Material>();
    material.SetName("NoPasses");
    ScriptingObjectPtr self = m_Runtime.WrapperOf(texture);
    // The material has to be in place before the pass is set, since the pass is checked against it
    // at that moment.
    CustomRenderTextureCall<CustomRenderTextureObjectCall>("set_material")(self, m_Runtime.WrapperOf(material));
    // Covers both ends of the range: 2 lies beyond the passes the material has, and -1 lies below
    // the first.
    for (int32_t pass : {2, -1})
    {
        // A new capture for each pass, so a message logged for one value cannot satisfy the check
        // for the other.
        LogCapture capture;
        CustomRenderTextureCall<CustomRenderTextureIntSetter>("set_shaderPass")(self, pass);
        EXPECT_TRUE(capture.Contains("Trying to set a non existing pass " + std::to_string(pass) +
            " on material NoPasses for Custom Render Texture Ripples. Setting pass to 0 instead."));
        // The rejected number is not kept: the setter falls back to 0 even though this material
        // has no passes at all.
        EXPECT_EQ(texture.GetShaderPass(), 0);
    }
}
