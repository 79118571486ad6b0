// The reflection probe family's native side on the fake runtime, against recording probe
// operations over stand-in probe objects (no probe component exists in this player): the names in
// order, the plain settings, the 16-bit importance, textures resolved by instance ID, rendering
// with the probe's own time slicing, the fixed baked limits, the probe manager's default
// reflection and its decode values, and a missing or probe-less receiver.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Lighting/ReflectionProbeScriptOperations.h"
#include "Runtime/Rendering/Lighting/ReflectionProbes.h"
#include "Runtime/Rendering/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
// The sequence is compared in full with what the registrar adds, so a new binding needs its name
// at the same position here. The INTERNAL_ members that the tests call pass vectors, colours and
// bounds through a pointer instead of by value.
const std::vector<std::string> kReflectionProbeCallOrder = {"get_type", "set_type", "get_hdr", "set_hdr",
    "INTERNAL_get_size", "INTERNAL_set_size", "INTERNAL_get_center", "INTERNAL_set_center", "get_nearClipPlane",
    "set_nearClipPlane", "get_farClipPlane", "set_farClipPlane", "get_shadowDistance", "set_shadowDistance",
    "get_resolution", "set_resolution", "get_cullingMask", "set_cullingMask", "get_clearFlags", "set_clearFlags",
    "INTERNAL_get_backgroundColor", "INTERNAL_set_backgroundColor", "get_intensity", "set_intensity",
    "get_blendDistance", "set_blendDistance", "get_boxProjection", "set_boxProjection", "INTERNAL_get_bounds",
    "get_mode", "set_mode", "get_importance", "set_importance", "get_refreshMode", "set_refreshMode",
    "get_timeSlicingMode", "set_timeSlicingMode", "get_bakedTexture", "set_bakedTexture", "get_customBakedTexture",
    "set_customBakedTexture", "get_texture", "INTERNAL_get_textureHDRDecodeValues", "RenderProbe",
    "IsFinishedRendering", "BlendCubemap", "get_minBakedCubemapResolution", "get_maxBakedCubemapResolution",
    "INTERNAL_get_defaultTextureHDRDecodeValues", "get_defaultTexture"};

// Function is the native signature, receiver first where the member has one, such as
// int32_t(ObjectPtr). It has to match the registered function, because the tests call the returned
// pointer directly.
template<class Function>
Function* ProbeCall(const char* member)
{
    Function* function = FindRegisteredBindingAs<Function>(
        &RegisterReflectionProbeBindings, std::string("QueltEngine.ReflectionProbe::") + member);
    EXPECT_NE(function, nullptr) << member;
    return function;
}

using ObjectPtr = ScriptingObjectPtr;

/// Probe operations over stand-in probe objects, each with its settings record; the probe's own
/// rules stand in as far as the tests read them (a negative importance stored as 0, the texture
/// chosen by mode). Every operation is recorded ("SetImportance -25536", "RenderProbe 2 17 0").
class RecordingProbeOperations : public ReflectionProbeScriptOperations
{
public:
    // Adding an object is what makes it a probe for these operations: operator[] creates its
    // default record. References into a std::map stay valid when other probes are added.
    ReflectionProbeSettings& Add(Object& probe) { return m_Probes[&probe]; }

    ReflectionProbeSettings* GetSettings(Object& probe) override
    {
        // The lookup uses find so that asking about an unknown object doesn't create a record for
        // it. The null returned for such an object is how a receiver that is no probe is told
        // apart, and the lookup itself isn't recorded in calls.
        auto found = m_Probes.find(&probe);
        return found != m_Probes.end() ? &found->second : nullptr;
    }
    void SetMode(Object& probe, int32_t mode) override
    {
        calls.push_back("SetMode " + std::to_string(mode));
        // The setters use at(), which throws for an object that was not added, where operator[]
        // would quietly make it a probe. The bindings therefore have to check the receiver before
        // they call an operation.
        m_Probes.at(&probe).m_Mode = mode;
    }
    void SetRefreshMode(Object& probe, int32_t mode) override
    {
        calls.push_back("SetRefreshMode " + std::to_string(mode));
        m_Probes.at(&probe).m_RefreshMode = mode;
    }
    void SetTimeSlicingMode(Object& probe, int32_t mode) override
    {
        calls.push_back("SetTimeSlicingMode " + std::to_string(mode));
        m_Probes.at(&probe).m_TimeSlicingMode = mode;
    }
    void SetResolution(Object& probe, int32_t resolution) override
    {
        calls.push_back("SetResolution " + std::to_string(resolution));
        m_Probes.at(&probe).m_Resolution = resolution;
    }
    void SetImportance(Object& probe, int16_t importance) override
    {
        // The value is recorded as it arrived and then clamped for storage. An importance of
        // -25536 is recorded as such but stored as 0, so a test can tell what the binding passed
        // from what the probe kept.
        calls.push_back("SetImportance " + std::to_string(importance));
        m_Probes.at(&probe).m_Importance = importance < 0 ? int16_t(0) : importance;
    }
    void SetBakedTexture(Object& probe, int32_t textureID) override
    {
        calls.push_back("SetBakedTexture " + std::to_string(textureID));
        m_Probes.at(&probe).m_BakedTexture = textureID;
    }
    void SetCustomBakedTexture(Object& probe, int32_t textureID) override
    {
        calls.push_back("SetCustomBakedTexture " + std::to_string(textureID));
        m_Probes.at(&probe).m_CustomBakedTexture = textureID;
    }
    // The six numbers differ, so a swapped component, or a centre taken for an extent, shows in
    // the bounds test.
    AABB GetWorldBounds(Object&) override { return AABB(Vector3f(1.0f, 2.0f, 3.0f), Vector3f(4.0f, 5.0f, 6.0f)); }
    int32_t GetTexture(Object& probe) override
    {
        const ReflectionProbeSettings& settings = m_Probes.at(&probe);
        switch (settings.m_Mode)
        {
        case 0:
            return settings.m_BakedTexture;
        case 2:
            return settings.m_CustomBakedTexture;
        default:
            return realtimeTexture;
        }
    }
    Vector4f GetTextureHDRDecodeValues(Object&) override { return Vector4f(2.0f, 1.0f, 0.5f, 0.25f); }
    int32_t RenderProbe(Object&, int32_t timeSlicingMode, int32_t targetID, int32_t flags) override
    {
        calls.push_back("RenderProbe " + std::to_string(timeSlicingMode) + " " + std::to_string(targetID) + " " +
            std::to_string(flags));
        // A fixed render ID, which IsFinishedRendering below recognises as the finished one. A
        // test can thus follow the number out of one binding and back in through another.
        return 41;
    }
    bool IsFinishedRendering(Object&, int32_t renderID) override
    {
        calls.push_back("IsFinishedRendering " + std::to_string(renderID));
        return renderID == 41;
    }

    std::vector<std::string> calls;
    int32_t realtimeTexture = 0;

private:
    std::map<Object*, ReflectionProbeSettings> m_Probes;
};

class ReflectionProbeBindings : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureAllClassesRegistered();
        m_PreviousDevice = GetGfxDevice();
        SetGfxDevice(&m_Device);
        SetReflectionProbeScriptOperations(&m_Operations);
        m_Holder = &CreateGameObject("Reflection Probe Binding", {"Transform"});
        m_Probe = FindComponentOfType(*m_Holder, *Transform::GetClassTypeRecord());
        // Has to come before any use of Settings(), which dereferences the record without a check.
        m_Operations.Add(*m_Probe);
        m_Self = m_Runtime.WrapperOf(*m_Probe);
        for (Texture2D*& texture : m_Textures)
        {
            texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
            ASSERT_NE(texture, nullptr);
        }
    }
    // A texture may still be null if SetUp stopped at its assertion. The objects are destroyed
    // while the test's device is still installed, and the previous device is put back last.
    // m_Probe isn't destroyed by itself because it is a component of the holder.
    void TearDown() override
    {
        for (Texture2D* texture : m_Textures)
            if (texture != nullptr)
                DestroyObjectInstance(texture);
        DestroyObject(m_Holder);
        SetReflectionProbeScriptOperations(nullptr);
        SetGfxDevice(m_PreviousDevice);
    }

    // Gives direct access to the probe's record, past the bindings and the recording, so that a
    // test can prepare or inspect stored values without adding to calls.
    ReflectionProbeSettings& Settings() { return *m_Operations.GetSettings(*m_Probe); }

    FakeScriptingRuntime m_Runtime;
    NullGfxDevice m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
    RecordingProbeOperations m_Operations;
    GameObject* m_Holder = nullptr;
    Object* m_Probe = nullptr;
    ObjectPtr m_Self = nullptr;
    Texture2D* m_Textures[3] = {};
};
} // namespace

TEST(ReflectionProbeBindingNames, RegistersItsFiftyNamesOnceInOrder)
{
    std::vector<std::string> fullNames;
    for (const std::string& name : kReflectionProbeCallOrder)
        fullNames.push_back("QueltEngine.ReflectionProbe::" + name);
    // Two checks follow each other: this one that each name is registered exactly once, and the
    // comparison below that the whole sequence is equal, which also catches a wrong order or an
    // extra name.
    EXPECT_TRUE(RegistersExactlyOnce(&RegisterReflectionProbeBindings, fullNames));
    std::vector<std::string> registered;
    for (const CapturedRegistration& registration : CaptureRegistrations(&RegisterReflectionProbeBindings))
        registered.push_back(registration.name);
    EXPECT_EQ(registered, fullNames);
}

TEST_F(ReflectionProbeBindings, PlainSettingsAreStoredAsGivenWithoutTheProbe)
{
    struct FloatSetting
    {
        const char* property;
        // The pointer to member lets one loop compare the binding pair with the very field it
        // should use. Checking just the getter against the setter would miss a pair that agrees on
        // the wrong field.
        float ReflectionProbeSettings::*field;
    };
    const FloatSetting floats[] = {{"nearClipPlane", &ReflectionProbeSettings::m_NearClip},
        {"farClipPlane", &ReflectionProbeSettings::m_FarClip}, {"shadowDistance", &ReflectionProbeSettings::m_ShadowDistance},
        {"intensity", &ReflectionProbeSettings::m_IntensityMultiplier},
        {"blendDistance", &ReflectionProbeSettings::m_BlendDistance}};
    for (const FloatSetting& setting : floats)
    {
        SCOPED_TRACE(setting.property);
        // A negative value is used for every float, clip planes and distances included, to show
        // that the bindings don't clamp. -7.5 is exact in binary, so the comparisons can ask for
        // equality.
        ProbeCall<void(ObjectPtr, float)>((std::string("set_") + setting.property).c_str())(m_Self, -7.5f);
        EXPECT_EQ(Settings().*setting.field, -7.5f);
        EXPECT_EQ(ProbeCall<float(ObjectPtr)>((std::string("get_") + setting.property).c_str())(m_Self), -7.5f);
    }
    struct IntSetting
    {
        const char* property;
        int32_t value;
    };
    // The mask is given as -2 because the script side passes a signed integer. It has to come back
    // as -2 although the record keeps it unsigned.
    for (const IntSetting& setting : {IntSetting{"type", 1}, IntSetting{"clearFlags", 2}, IntSetting{"cullingMask", -2}})
    {
        SCOPED_TRACE(setting.property);
        ProbeCall<void(ObjectPtr, int32_t)>((std::string("set_") + setting.property).c_str())(m_Self, setting.value);
        EXPECT_EQ(ProbeCall<int32_t(ObjectPtr)>((std::string("get_") + setting.property).c_str())(m_Self), setting.value);
    }
    // The bits of -2 are kept: 2^32 - 2 is 4294967294, or 0xFFFFFFFE, which is every bit set but
    // the lowest.
    EXPECT_EQ(Settings().m_CullingMask, 0xFFFFFFFEu);
    // Flags are passed in as one byte, not as a C++ bool, and the signature spelled here has to
    // say so.
    ProbeCall<void(ObjectPtr, uint8_t)>("set_hdr")(m_Self, 1);
    ProbeCall<void(ObjectPtr, uint8_t)>("set_boxProjection")(m_Self, 1);
    EXPECT_TRUE(Settings().m_HDR);
    EXPECT_TRUE(ProbeCall<bool(ObjectPtr)>("get_boxProjection")(m_Self));

    const Vector3f size(2.0f, 3.0f, 4.0f);
    const Vector3f offset(-1.0f, 0.5f, 9.0f);
    const ColorRGBAf background(0.1f, 0.2f, 0.3f, 0.4f);
    ProbeCall<void(ObjectPtr, const Vector3f*)>("INTERNAL_set_size")(m_Self, &size);
    ProbeCall<void(ObjectPtr, const Vector3f*)>("INTERNAL_set_center")(m_Self, &offset);
    ProbeCall<void(ObjectPtr, const ColorRGBAf*)>("INTERNAL_set_backgroundColor")(m_Self, &background);
    EXPECT_EQ(Settings().m_BoxSize, size);
    EXPECT_EQ(Settings().m_BoxOffset, offset);
    // The getter writes its result through the pointer, so the caller provides the storage. The
    // values are just copied, which is why even 0.3f can be compared for equality below.
    Vector3f read;
    ProbeCall<void(ObjectPtr, Vector3f*)>("INTERNAL_get_center")(m_Self, &read);
    EXPECT_EQ(read, offset);
    ColorRGBAf color;
    ProbeCall<void(ObjectPtr, ColorRGBAf*)>("INTERNAL_get_backgroundColor")(m_Self, &color);
    EXPECT_EQ(color.b, 0.3f);
    EXPECT_EQ(color.a, 0.4f);
    EXPECT_TRUE(m_Operations.calls.empty()) << "plain settings never reach the probe";
}

TEST_F(ReflectionProbeBindings, SettingsWithEffectsGoThroughTheProbe)
{
    struct Row
    {
        const char* property;
        int32_t value;
        const char* call;
    };
    // These four change more than a stored number, so each set has to arrive as exactly one
    // operation, such as "SetResolution 256". The getter then reads the record that the operation
    // updated.
    const Row rows[] = {{"mode", 2, "SetMode 2"}, {"refreshMode", 1, "SetRefreshMode 1"},
        {"timeSlicingMode", 2, "SetTimeSlicingMode 2"}, {"resolution", 256, "SetResolution 256"}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.property);
        // Each row compares the whole list of calls, so the previous row's record has to go first.
        m_Operations.calls.clear();
        ProbeCall<void(ObjectPtr, int32_t)>((std::string("set_") + row.property).c_str())(m_Self, row.value);
        EXPECT_EQ(m_Operations.calls, std::vector<std::string>{row.call});
        EXPECT_EQ(ProbeCall<int32_t(ObjectPtr)>((std::string("get_") + row.property).c_str())(m_Self), row.value);
    }
}

TEST_F(ReflectionProbeBindings, ImportanceCrossesAsASigned16BitValue)
{
    struct Row
    {
        int32_t script;
        // What reaches the probe is the low 16 bits read as a signed number. 40000 is above 32767
        // and becomes 40000 - 65536 = -25536, while 65537 and -65535 both keep just the low bit
        // and become 1.
        int16_t handed;
        // The script reads what the probe stored, not what it wrote: 32768 arrives as -32768, is
        // stored as 0 and reads back as 0.
        int32_t readBack;
    };
    // The probe stores a negative importance as 0; the getter sign-extends what is stored.
    const Row rows[] = {{40000, -25536, 0}, {5, 5, 5}, {32767, 32767, 32767}, {32768, -32768, 0}, {65537, 1, 1},
        {-1, -1, 0}, {-65535, 1, 1}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.script);
        m_Operations.calls.clear();
        ProbeCall<void(ObjectPtr, int32_t)>("set_importance")(m_Self, row.script);
        EXPECT_EQ(m_Operations.calls, std::vector<std::string>{"SetImportance " + std::to_string(row.handed)});
        EXPECT_EQ(ProbeCall<int32_t(ObjectPtr)>("get_importance")(m_Self), row.readBack);
    }
    // A stored negative value (a probe loaded so) reads back with its sign.
    Settings().m_Importance = -3;
    // The value was put into the record directly, since SetImportance would have turned it into 0.
    // Without sign extension the same 16 bits would read as 65533.
    EXPECT_EQ(ProbeCall<int32_t(ObjectPtr)>("get_importance")(m_Self), -3);
}

TEST_F(ReflectionProbeBindings, TexturesCrossAsInstanceIDsAndTheCurrentOneFollowsTheMode)
{
    // One texture for each source, baked, custom and realtime, so that a mode answering from the
    // wrong source gives a wrapper that doesn't match.
    ObjectPtr baked = m_Runtime.WrapperOf(*m_Textures[0]);
    ObjectPtr custom = m_Runtime.WrapperOf(*m_Textures[1]);
    ObjectPtr realtime = m_Runtime.WrapperOf(*m_Textures[2]);
    auto getTexture = ProbeCall<ObjectPtr(ObjectPtr)>("get_texture");
    EXPECT_EQ(getTexture(m_Self), nullptr) << "no texture yet";

    ProbeCall<void(ObjectPtr, ObjectPtr)>("set_bakedTexture")(m_Self, baked);
    ProbeCall<void(ObjectPtr, ObjectPtr)>("set_customBakedTexture")(m_Self, custom);
    EXPECT_EQ(m_Operations.calls, (std::vector<std::string>{"SetBakedTexture " + std::to_string(m_Textures[0]->GetInstanceID()),
                                      "SetCustomBakedTexture " + std::to_string(m_Textures[1]->GetInstanceID())}));
    EXPECT_EQ(ProbeCall<ObjectPtr(ObjectPtr)>("get_bakedTexture")(m_Self), baked);
    EXPECT_EQ(ProbeCall<ObjectPtr(ObjectPtr)>("get_customBakedTexture")(m_Self), custom);

    // None of the bindings sets the realtime texture, so the test gives it to the operations
    // directly.
    m_Operations.realtimeTexture = m_Textures[2]->GetInstanceID();
    const std::pair<int32_t, ObjectPtr> byMode[] = {{0, baked}, {1, realtime}, {2, custom}};
    for (const auto& [mode, expected] : byMode)
    {
        // Setting the mode is itself an operation and is recorded, which is why calls is cleared
        // after this loop.
        ProbeCall<void(ObjectPtr, int32_t)>("set_mode")(m_Self, mode);
        EXPECT_EQ(getTexture(m_Self), expected) << "mode " << mode;
    }

    m_Operations.calls.clear();
    // The loop ended in mode 2, where the custom texture is the current one. Clearing it must
    // therefore make get_texture answer null at once, with no fall back to the baked texture.
    ProbeCall<void(ObjectPtr, ObjectPtr)>("set_customBakedTexture")(m_Self, nullptr);
    EXPECT_EQ(m_Operations.calls, std::vector<std::string>{"SetCustomBakedTexture 0"});
    EXPECT_EQ(getTexture(m_Self), nullptr) << "mode 2 without a custom texture";
    // This wrapper is not null, but its native object is gone. The baked ID was set earlier, so a
    // 0 here shows that the gone texture was really passed on and overwrote it.
    ProbeCall<void(ObjectPtr, ObjectPtr)>("set_bakedTexture")(m_Self, m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("Texture")));
    EXPECT_EQ(Settings().m_BakedTexture, 0) << "a gone texture passes as 0";
}

TEST_F(ReflectionProbeBindings, RenderingUsesTheProbesOwnTimeSlicingAndTheTargetsID)
{
    ObjectPtr target = m_Runtime.WrapperOf(*m_Textures[0]);
    // The mode is written into the record because RenderProbe takes no such argument from script.
    // The binding has to read it there and hand it on.
    Settings().m_TimeSlicingMode = 2;
    EXPECT_EQ(ProbeCall<int32_t(ObjectPtr, ObjectPtr)>("RenderProbe")(m_Self, nullptr), 41);
    EXPECT_EQ(ProbeCall<int32_t(ObjectPtr, ObjectPtr)>("RenderProbe")(m_Self, target), 41);
    // 41 is the ID that the renders above returned and 40 is one that they didn't. The two answers
    // differ, so both the ID and the result have to pass through unchanged.
    EXPECT_TRUE(ProbeCall<bool(ObjectPtr, int32_t)>("IsFinishedRendering")(m_Self, 41));
    EXPECT_FALSE(ProbeCall<bool(ObjectPtr, int32_t)>("IsFinishedRendering")(m_Self, 40));
    // In "RenderProbe 2 0 0" the numbers are the probe's time slicing, the ID 0 for a null target,
    // and the flags, which the binding passes as 0. With a target just the middle number changes.
    EXPECT_EQ(m_Operations.calls, (std::vector<std::string>{"RenderProbe 2 0 0",
                                      "RenderProbe 2 " + std::to_string(m_Textures[0]->GetInstanceID()) + " 0",
                                      "IsFinishedRendering 41", "IsFinishedRendering 40"}));

    AABB bounds;
    ProbeCall<void(ObjectPtr, AABB*)>("INTERNAL_get_bounds")(m_Self, &bounds);
    EXPECT_EQ(bounds.m_Center, Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(bounds.m_Extent, Vector3f(4.0f, 5.0f, 6.0f));
    Vector4f decode;
    ProbeCall<void(ObjectPtr, Vector4f*)>("INTERNAL_get_textureHDRDecodeValues")(m_Self, &decode);
    EXPECT_EQ(decode.x, 2.0f);
    EXPECT_EQ(decode.w, 0.25f);
}

TEST_F(ReflectionProbeBindings, TheBakedLimitsAreFixedWithOrWithoutProbeOperations)
{
    // The order matters for what follows: the loop ends with no operations installed, so the blend
    // below runs without them too.
    for (const bool installed : {true, false})
    {
        SCOPED_TRACE(installed ? "operations installed" : "no operations");
        SetReflectionProbeScriptOperations(installed ? &m_Operations : nullptr);
        EXPECT_EQ(ProbeCall<int32_t()>("get_minBakedCubemapResolution")(), 16);
        EXPECT_EQ(ProbeCall<int32_t()>("get_maxBakedCubemapResolution")(), 2048);
    }
    // Nulls are passed on: no target to blend into.
    auto blend = ProbeCall<bool(ObjectPtr, ObjectPtr, float, ObjectPtr)>("BlendCubemap");
    // Two things are checked at once: the call returns false, and it raises no managed exception
    // for the null textures.
    std::optional<FakeManagedException> raised = CatchManaged([&] { EXPECT_FALSE(blend(nullptr, nullptr, 0.5f, nullptr)); });
    EXPECT_FALSE(raised.has_value());
}

TEST_F(ReflectionProbeBindings, TheDefaultReflectionIsTheManagersCubemapOrTheBlackCubeWithItsIntensity)
{
    auto defaultTexture = ProbeCall<ObjectPtr()>("get_defaultTexture");
    auto defaultDecode = ProbeCall<void(Vector4f*)>("INTERNAL_get_defaultTextureHDRDecodeValues");
    // Built-in textures and the probe manager are shared by the whole process. The test notes what
    // was there and makes what is missing, and at the end it removes just what it made.
    const bool madeBuiltins = GetBuiltinBlackCubeTexture() == nullptr;
    if (madeBuiltins)
        CreateBuiltinTextures();
    ASSERT_NE(GetBuiltinBlackCubeTexture(), nullptr);
    const bool hadManager = GetReflectionProbes() != nullptr;
    ReflectionProbes* saved = nullptr;
    int32_t savedID = 0;
    float savedIntensity = 1.0f;
    if (hadManager)
    {
        saved = GetReflectionProbes();
        // The values are copied out before the manager is destroyed, because the saved pointer
        // can't be used after that.
        savedID = saved->GetDefaultTextureID();
        savedIntensity = saved->GetDefaultIntensity();
        DestroyReflectionProbes();
    }

    // Filled with 9s so that a binding that leaves the output untouched can't pass for one that
    // writes the default.
    Vector4f decode(9.0f, 9.0f, 9.0f, 9.0f);
    EXPECT_EQ(defaultTexture(), nullptr) << "no manager";
    defaultDecode(&decode);
    EXPECT_EQ(decode, Vector4f(1.0f, 1.0f, 0.0f, 0.0f)) << "no manager: the values of an unencoded texture";

    // The reference taken from the new manager is valid until DestroyReflectionProbes is called
    // after the rows.
    CreateReflectionProbes();
    ReflectionProbes& probes = *GetReflectionProbes();
    // Gamma colour space (no player settings), so the intensity scales the range unconverted.
    struct Row
    {
        int32_t textureID;
        // The format decides how the intensity becomes the first decode value. In the rows format
        // 0 keeps it, 0.5 giving 0.5; format 2 multiplies it by 5, 0.5 giving 2.5, and sets the
        // last value to 1; format 1 doubles it, 2.0 giving 4.0.
        int32_t lightmapFormat;
        float intensity;
        // The last three rows expect the black cube for three different reasons: the ID is 0, it
        // belongs to a GameObject and not a texture, or it is a number that the test gave to no
        // object. The intensity still applies to the cube, as the 0.75 row shows.
        Texture* expected;
        Vector4f decode;
    };
    Texture* cube = GetBuiltinBlackCubeTexture();
    // One texture serves two rows with a different format each time, so the decode values have to
    // follow the texture's present format.
    const int32_t rgbm = m_Textures[1]->GetInstanceID();
    const Row rows[] = {
        {m_Textures[0]->GetInstanceID(), 0, 0.5f, m_Textures[0], Vector4f(0.5f, 1.0f, 0.0f, 0.0f)},
        {rgbm, 2, 0.5f, m_Textures[1], Vector4f(2.5f, 1.0f, 0.0f, 1.0f)},
        {rgbm, 1, 2.0f, m_Textures[1], Vector4f(4.0f, 1.0f, 0.0f, 0.0f)},
        {0, 0, 0.75f, cube, Vector4f(0.75f, 1.0f, 0.0f, 0.0f)},
        {m_Holder->GetInstanceID(), 0, 1.0f, cube, Vector4f(1.0f, 1.0f, 0.0f, 0.0f)},
        {987654, 0, 1.0f, cube, Vector4f(1.0f, 1.0f, 0.0f, 0.0f)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE("texture " + std::to_string(row.textureID) + ", intensity " + std::to_string(row.intensity));
        // The cube is skipped because it is a shared built-in texture, and a format set on it
        // would outlast this test if the built-ins were there before.
        if (row.expected != cube)
            row.expected->SetLightmapFormat(row.lightmapFormat);
        probes.SetDefaultTexture(row.textureID, row.intensity);
        EXPECT_EQ(defaultTexture(), m_Runtime.WrapperOf(*row.expected));
        defaultDecode(&decode);
        EXPECT_EQ(decode, row.decode);
    }
    EXPECT_TRUE(m_Operations.calls.empty()) << "the default reflection never asks the probe operations";

    // The test's manager goes first, then a new one takes the place of the earlier one if there
    // was any. It is a different object that gets back just the saved texture ID and intensity.
    DestroyReflectionProbes();
    if (hadManager)
    {
        CreateReflectionProbes();
        GetReflectionProbes()->SetDefaultTexture(savedID, savedIntensity);
    }
    if (madeBuiltins)
        DestroyBuiltinTextures();
}

TEST_F(ReflectionProbeBindings, AReceiverThatIsNoProbeRaisesAnEmptyNullReference)
{
    GameObject& other = CreateGameObject("Not A Probe", {"Transform"});
    ObjectPtr notAProbe = m_Runtime.WrapperOf(*FindComponentOfType(other, *Transform::GetClassTypeRecord()));
    ObjectPtr gone = m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("ReflectionProbe"));
    // The members take different arguments, so each is wrapped in a function of the receiver
    // alone. Between them they cover a plain getter, a setter that goes through an operation, a
    // setter that takes a pointer, a render and a texture read.
    const std::vector<std::pair<const char*, std::function<void(ObjectPtr)>>> calls = {
        {"get_type", [](ObjectPtr self) { ProbeCall<int32_t(ObjectPtr)>("get_type")(self); }},
        {"set_importance", [](ObjectPtr self) { ProbeCall<void(ObjectPtr, int32_t)>("set_importance")(self, 3); }},
        {"INTERNAL_set_size",
            [](ObjectPtr self) {
                const Vector3f size(1.0f, 1.0f, 1.0f);
                ProbeCall<void(ObjectPtr, const Vector3f*)>("INTERNAL_set_size")(self, &size);
            }},
        {"RenderProbe", [](ObjectPtr self) { ProbeCall<int32_t(ObjectPtr, ObjectPtr)>("RenderProbe")(self, nullptr); }},
        {"get_texture", [](ObjectPtr self) { ProbeCall<ObjectPtr(ObjectPtr)>("get_texture")(self); }},
    };
    for (const auto& [name, call] : calls)
    {
        // The three receivers are no object at all, a wrapper whose native object is gone, and a
        // live component that isn't a probe. They have to be indistinguishable to the script: the
        // same exception with an empty message.
        for (ObjectPtr receiver : {ObjectPtr(nullptr), gone, notAProbe})
        {
            SCOPED_TRACE(name);
            const std::optional<FakeManagedException> raised = CatchManaged([&] { call(receiver); });
            ASSERT_TRUE(raised.has_value());
            EXPECT_EQ(raised->nameSpace, "System");
            EXPECT_EQ(raised->className, "NullReferenceException");
            EXPECT_EQ(raised->message, "");
        }
        // Without operations even the probe itself is no probe.
        SetReflectionProbeScriptOperations(nullptr);
        EXPECT_TRUE(CatchManaged([&] { call(m_Self); }).has_value()) << name;
        // The operations are put back at once, because the next member's receivers have to be
        // judged with them installed.
        SetReflectionProbeScriptOperations(&m_Operations);
    }
    // The setter and the render would have left a record, so an empty list shows that the receiver
    // is checked before any recorded operation is called.
    EXPECT_TRUE(m_Operations.calls.empty());
    // TearDown knows just the fixture's own holder, so the test destroys its extra object itself.
    DestroyObject(&other);
}
