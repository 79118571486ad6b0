// The render texture family's native side, called by registered name on the fake runtime over
// real render textures on the recording device: the names of the three registrars of this row's
// families, construction from script, depth bits, derived flags, refusals once created, descriptors,
// render buffers of a missing receiver, the temporary pool, the active target, stencil and the global property.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "artifacts/generated/common/runtime/CoreBindingRegistrars.h"
#include "artifacts/generated/common/runtime/Tests/FakeScriptingRuntime.h"
#include "artifacts/generated/common/runtime/Tests/RegisteredBindingLookup.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Mono/ScriptingObjects.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetArgumentChecks.h"
#include "Runtime/Rendering/Textures/RenderTextures/Tests/RenderTextureTestFixture.h"

namespace
{
// Order is part of the check: the names test compares the captured registrations with this list
// position by position, so a binding that is added, dropped or moved must change here too. Entries
// carry no class prefix; the test puts it in front, so "get_depth" is expected as
// "QueltEngine.RenderTexture::get_depth".
const char* const kRenderTextureCallOrder[] = {"Internal_CreateRenderTexture", "INTERNAL_CALL_SetRenderTextureDescriptor",
    "INTERNAL_CALL_GetDescriptor", "INTERNAL_CALL_GetTemporary_Internal", "ReleaseTemporary", "GetActiveVRUsage",
    "Internal_GetWidth", "Internal_SetWidth", "Internal_GetHeight", "Internal_SetHeight", "Internal_GetVRUsage",
    "Internal_SetVRUsage", "Internal_SetSRGBReadWrite", "get_depth", "set_depth", "get_isPowerOfTwo", "set_isPowerOfTwo",
    "get_sRGB", "get_format", "set_format", "get_useMipMap", "set_useMipMap", "get_autoGenerateMips",
    "set_autoGenerateMips", "Internal_GetDimension", "Internal_SetDimension", "get_isCubemap", "set_isCubemap",
    "get_isVolume", "set_isVolume", "get_volumeDepth", "set_volumeDepth", "get_memorylessMode", "set_memorylessMode",
    "get_antiAliasing", "set_antiAliasing", "get_enableRandomWrite", "set_enableRandomWrite", "INTERNAL_CALL_Create",
    "INTERNAL_CALL_Release", "INTERNAL_CALL_IsCreated", "INTERNAL_CALL_DiscardContents", "DiscardContents",
    "INTERNAL_CALL_MarkRestoreExpected", "INTERNAL_CALL_GenerateMips", "GetColorBuffer", "GetDepthBuffer",
    "INTERNAL_CALL_GetNativeDepthBufferPtr", "SetGlobalShaderProperty", "get_active", "set_active", "get_enabled",
    "set_enabled", "SupportsStencil"};

// The same rules hold for this list. A short entry such as "Update" is unique only together with
// its class, since it is registered as "QueltEngine.CustomRenderTexture::Update".
const char* const kCustomRenderTextureCallOrder[] = {"Update", "Initialize", "ClearUpdateZones", "get_material",
    "set_material", "get_initializationMaterial", "set_initializationMaterial", "get_initializationTexture",
    "set_initializationTexture", "GetUpdateZonesInternal", "SetUpdateZonesInternal", "get_initializationSource",
    "set_initializationSource", "INTERNAL_get_initializationColor", "INTERNAL_set_initializationColor", "get_updateMode",
    "set_updateMode", "get_initializationMode", "set_initializationMode", "get_updateZoneSpace", "set_updateZoneSpace",
    "get_shaderPass", "set_shaderPass", "get_cubemapFaceMask", "set_cubemapFaceMask", "get_doubleBuffered",
    "set_doubleBuffered", "get_wrapUpdateZones", "set_wrapUpdateZones"};

// Like the list above, it serves the name check alone; the behaviour tests below call bindings of
// the render texture class.
const char* const kSkinnedMeshRendererCallOrder[] = {"get_sharedMesh", "set_sharedMesh", "get_rootBone", "set_rootBone",
    "get_bones", "set_bones", "get_quality", "set_quality", "get_updateWhenOffscreen", "set_updateWhenOffscreen",
    "get_skinnedMotionVectors", "set_skinnedMotionVectors", "INTERNAL_get_localBounds", "INTERNAL_set_localBounds",
    "GetBlendShapeWeight", "SetBlendShapeWeight", "BakeMesh"};

// Looks up a binding by its bare member name among those the render texture registrar registers.
// Function is the signature the caller states for the native function, so it has to agree with the
// real definition in parameters and return type, or the call through the pointer is undefined.
template<class Function>
Function* RenderTextureCall(const char* member)
{
    Function* function = FindRegisteredBindingAs<Function>(&RegisterRenderTextureBindings,
        std::string("QueltEngine.RenderTexture::") + member);
    // The fatal ASSERT macros need a function that returns void, so a missing name is recorded as
    // a non-fatal failure carrying the member, and null still goes back to the caller.
    EXPECT_NE(function, nullptr) << member;
    return function;
}

using RenderTextureIntGetter = int32_t(ScriptingObjectPtr);
using RenderTextureIntSetter = void(ScriptingObjectPtr, int32_t);
using RenderTextureBoolGetter = bool(ScriptingObjectPtr);
using RenderTextureBoolSetter = void(ScriptingObjectPtr, uint8_t);
using RenderTextureReceiverCall = void(ScriptingObjectPtr);
using RenderTextureBufferCall = void(ScriptingObjectPtr, RenderBuffer*);
using RenderTextureDescriptorCall = void(ScriptingObjectPtr, RenderTextureDescriptor*);

// Joins the base fixture, which supplies the recording device, with a fake scripting runtime, so
// that a test can reach one texture from both sides: through its wrapper, as script does, and
// through the native object, to check what the call really changed.
class RenderTextureBindings : public RenderTextureTest
{
protected:
    /// A render texture of the test with its wrapper.
    ScriptingObjectPtr Wrapped(RenderTexture& texture) { return m_Runtime.WrapperOf(texture); }
    // Gives the second kind of missing receiver: the wrapper itself is not null, but its native
    // object is gone. Bindings have to handle it as well as a plain null.
    ScriptingObjectPtr Destroyed() { return m_Runtime.DestroyedWrapper(m_Runtime.EngineClass("RenderTexture")); }

    // Reads the native pointer back as an Object and then casts it down without a check, so the
    // wrapper must be one for a render texture. A null pointer stays null through both casts,
    // which lets callers assert on the result.
    static RenderTexture* NativeOrNullForTest(ScriptingObjectPtr wrapper)
    {
        return static_cast<RenderTexture*>(static_cast<Object*>(GetWrapperNativePointer(wrapper)));
    }

    // Google Test builds a new fixture for each test, so wrappers and strings made here do not
    // carry over to the next one. As a member of the derived class it is destroyed before the base
    // fixture.
    FakeScriptingRuntime m_Runtime;
};
} // namespace

TEST(RenderTextureBindingNames, EachRegistrarBindsItsClassesNamesOnceInOrder)
{
    // Each row ties a registrar to its class prefix and its list, so another class is covered by
    // adding a list and a row.
    const struct
    {
        void (*registrar)();
        const char* prefix;
        std::vector<const char*> members;
    } registrars[] = {
        {&RegisterRenderTextureBindings, "QueltEngine.RenderTexture::",
            {std::begin(kRenderTextureCallOrder), std::end(kRenderTextureCallOrder)}},
        {&RegisterCustomRenderTextureBindings, "QueltEngine.CustomRenderTexture::",
            {std::begin(kCustomRenderTextureCallOrder), std::end(kCustomRenderTextureCallOrder)}},
        {&RegisterSkinnedMeshRendererBindings, "QueltEngine.SkinnedMeshRenderer::",
            {std::begin(kSkinnedMeshRendererCallOrder), std::end(kSkinnedMeshRendererCallOrder)}},
    };
    for (const auto& row : registrars)
    {
        SCOPED_TRACE(row.prefix);
        std::vector<std::string> expected;
        for (const char* member : row.members)
            expected.push_back(std::string(row.prefix) + member);
        // This looks at the names as a set of single registrations; the vector comparison below
        // adds the sequence. Swapping "get_depth" and "set_depth", for example, leaves every name
        // present once but fails the comparison.
        EXPECT_TRUE(RegistersExactlyOnce(row.registrar, expected));
        std::vector<std::string> registered;
        for (const CapturedRegistration& registration : CaptureRegistrations(row.registrar))
            registered.push_back(registration.name);
        EXPECT_EQ(registered, expected);
    }
}

TEST_F(RenderTextureBindings, AScriptMadeTextureHasTheDefaultsAndIsMarkedAsSetUpFromScript)
{
    auto create = RenderTextureCall<RenderTextureReceiverCall>("Internal_CreateRenderTexture");
    // The wrapper starts without a native object, as a script object does before its constructor
    // has run. The binding has to make the texture and store it in the wrapper, which is where the
    // next lines read it from.
    ScriptingObjectPtr managed = m_Runtime.NewWrapper(m_Runtime.EngineClass("RenderTexture"), nullptr);
    create(managed);
    RenderTexture* texture = NativeOrNullForTest(managed);
    ASSERT_NE(texture, nullptr);
    // The binding made this texture, not MakeRenderTexture, so it has to be handed to the fixture
    // explicitly. That comes after the fatal null check, so null is never adopted.
    Adopt(texture);
    EXPECT_EQ(texture->GetWidth(), 256);
    EXPECT_EQ(texture->GetHeight(), 256);
    EXPECT_EQ(texture->GetDepthFormat(), kDepthFormat24);
    EXPECT_NE(texture->GetFlags() & kRTFlagDescriptorFromScript, 0u);
    // Construction only sets parameters. The surfaces come later, through the create call or the
    // first use that needs them.
    EXPECT_FALSE(texture->IsCreated());
}

TEST_F(RenderTextureBindings, DepthBitsMapToTheThreeFormatsAndReadBackAsTheirBits)
{
    auto setDepth = RenderTextureCall<RenderTextureIntSetter>("set_depth");
    auto getDepth = RenderTextureCall<RenderTextureIntGetter>("get_depth");
    RenderTexture& texture = *MakeRenderTexture(Desc(64, 64));
    ScriptingObjectPtr self = Wrapped(texture);
    // The values sit on both sides of each limit: 0 and below give no depth, 1 to 16 give the 16
    // bit format, and 17 and above give the 24 bit one. The texture is reused, so a case must also
    // replace what the last one left; 0, for instance, has to clear the 24 bit format set by 17.
    const struct
    {
        int32_t bits;
        int32_t format;
        int32_t readBack;
    } cases[] = {{8, kDepthFormat16, 16}, {17, kDepthFormat24, 24}, {0, kDepthFormatNone, 0}, {16, kDepthFormat16, 16},
        {-5, kDepthFormatNone, 0}, {24, kDepthFormat24, 24}, {INT32_MAX, kDepthFormat24, 24}, {1, kDepthFormat16, 16}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bits);
        setDepth(self, c.bits);
        EXPECT_EQ(texture.GetDepthFormat(), c.format);
        // The getter answers from the stored format and not from the number passed in, so a
        // request for 17 bits reads back as 24 and one for -5 as 0.
        EXPECT_EQ(getDepth(self), c.readBack);
    }
}

TEST_F(RenderTextureBindings, PowerOfTwoIsDerivedFromTheSizeAndItsSetterChangesNothing)
{
    auto isPowerOfTwo = RenderTextureCall<RenderTextureBoolGetter>("get_isPowerOfTwo");
    auto setPowerOfTwo = RenderTextureCall<RenderTextureBoolSetter>("set_isPowerOfTwo");
    // Both sides must be powers of two, so the odd size is tried once as height and once as width.
    // A size of 0 x 0 counts as a power of two.
    const struct
    {
        int32_t width;
        int32_t height;
        bool expected;
    } cases[] = {{256, 128, true}, {256, 100, false}, {100, 256, false}, {1, 1, true}, {0, 0, true}, {1024, 3, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        // Set directly: a loaded texture's sizes are clamped to 1.
        RenderTexture& texture = *MakeRenderTexture();
        texture.SetWidth(c.width);
        texture.SetHeight(c.height);
        ScriptingObjectPtr self = Wrapped(texture);
        EXPECT_EQ(isPowerOfTwo(self), c.expected);
        // The setter gets the opposite of the current answer, so an implementation that stored the
        // value would flip the next read. The width check then shows that the size was not rounded
        // either, for example 100 to 128.
        setPowerOfTwo(self, !c.expected);
        EXPECT_EQ(isPowerOfTwo(self), c.expected);
        EXPECT_EQ(texture.GetWidth(), c.width);
    }
}

TEST_F(RenderTextureBindings, FlagGettersReadTheirBitsAndDimensionSettersPickCubeVolumeOr2D)
{
    auto isCubemap = RenderTextureCall<RenderTextureBoolGetter>("get_isCubemap");
    auto setCubemap = RenderTextureCall<RenderTextureBoolSetter>("set_isCubemap");
    auto isVolume = RenderTextureCall<RenderTextureBoolGetter>("get_isVolume");
    auto setVolume = RenderTextureCall<RenderTextureBoolSetter>("set_isVolume");
    RenderTextureDescriptor desc = Desc(64, 64);
    // The automatic mip flag is left out on purpose of the check below: its getter must answer
    // false although the mip map flag in the same word is set, which shows that each getter tests
    // its own bit.
    desc.flags = kRTFlagUseMipMap | kRTFlagSRGB | kRTFlagEnableRandomWrite;
    RenderTexture& texture = *MakeRenderTexture(desc);
    ScriptingObjectPtr self = Wrapped(texture);
    EXPECT_TRUE(RenderTextureCall<RenderTextureBoolGetter>("get_useMipMap")(self));
    EXPECT_FALSE(RenderTextureCall<RenderTextureBoolGetter>("get_autoGenerateMips")(self));
    EXPECT_TRUE(RenderTextureCall<RenderTextureBoolGetter>("get_sRGB")(self));
    EXPECT_TRUE(RenderTextureCall<RenderTextureBoolGetter>("get_enableRandomWrite")(self));

    // Cube and volume are two values of the one dimension field, not separate flags. Turning one
    // on therefore turns the other off, and turning the current one off falls back to 2D.
    setCubemap(self, 1);
    EXPECT_EQ(texture.GetDimension(), kRTDimensionCube);
    EXPECT_TRUE(isCubemap(self));
    setCubemap(self, 0);
    EXPECT_EQ(texture.GetDimension(), kRTDimension2D) << "false on a cube makes it 2D";
    setVolume(self, 1);
    EXPECT_TRUE(isVolume(self));
    EXPECT_FALSE(isCubemap(self));
    setVolume(self, 0);
    EXPECT_EQ(texture.GetDimension(), kRTDimension2D);
}

TEST_F(RenderTextureBindings, ACreatedTextureRefusesParameterChangesWithTheSettersMessages)
{
    RenderTextureDescriptor desc = Desc(64, 64);
    // Starting as a cube makes the later request for "not a cube" a real change, so there is
    // something to refuse.
    desc.dimension = kRTDimensionCube;
    RenderTexture& texture = *MakeRenderTexture(desc);
    ScriptingObjectPtr self = Wrapped(texture);
    // Fatal, because the refusals below depend on the texture having its surfaces.
    ASSERT_TRUE(RenderTextureCall<RenderTextureBoolGetter>("INTERNAL_CALL_Create")(self));
    EXPECT_TRUE(RenderTextureCall<RenderTextureBoolGetter>("INTERNAL_CALL_IsCreated")(self));
    // The changes are stored as functions so that each runs inside the loop, under its own log
    // capture, and not while the table is being built.
    const struct
    {
        const char* name;
        std::function<void()> change;
        const char* message;
    } cases[] = {
        {"isCubemap false", [&] { RenderTextureCall<RenderTextureBoolSetter>("set_isCubemap")(self, 0); },
            "Setting dimension of already created render texture is not supported!"},
        {"width", [&] { RenderTextureCall<RenderTextureIntSetter>("Internal_SetWidth")(self, 32); },
            "Setting width of already created render texture is not supported!"},
        {"depth bits", [&] { RenderTextureCall<RenderTextureIntSetter>("set_depth")(self, 0); },
            "Setting depth format of already created render texture is not supported!"},
        {"descriptor", [&] {
             // The descriptor differs from the texture in size and dimension, so an accepted
             // change would show in the checks after the loop.
             RenderTextureDescriptor other = Desc(8, 8);
             RenderTextureCall<RenderTextureDescriptorCall>("INTERNAL_CALL_SetRenderTextureDescriptor")(self, &other);
         },
            "Setting render texture desc of already created render texture is not supported!"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new capture for each case keeps a message logged by an earlier case from satisfying
        // this one.
        LogCapture capture;
        c.change();
        EXPECT_TRUE(capture.Contains(c.message));
    }
    // The message alone does not prove a refusal, so the parameters are read again: still a cube,
    // still 64 wide rather than 32 or 8, and still with the 24 bit depth format.
    EXPECT_EQ(texture.GetDimension(), kRTDimensionCube);
    EXPECT_EQ(texture.GetWidth(), 64);
    EXPECT_EQ(texture.GetDepthFormat(), kDepthFormat24);

    // The lock lasts only as long as the surfaces exist. The call refused above is repeated after
    // the release and now goes through.
    RenderTextureCall<RenderTextureReceiverCall>("INTERNAL_CALL_Release")(self);
    EXPECT_FALSE(texture.IsCreated());
    RenderTextureCall<RenderTextureBoolSetter>("set_isCubemap")(self, 0);
    EXPECT_EQ(texture.GetDimension(), kRTDimension2D) << "released, the texture takes changes again";
}

TEST_F(RenderTextureBindings, TheDescriptorRoundTripsAndMarksTheTextureAsSetUpFromScript)
{
    auto setDesc = RenderTextureCall<RenderTextureDescriptorCall>("INTERNAL_CALL_SetRenderTextureDescriptor");
    auto getDesc = RenderTextureCall<RenderTextureDescriptorCall>("INTERNAL_CALL_GetDescriptor");
    RenderTexture& texture = *MakeRenderTexture(Desc(64, 64));
    ScriptingObjectPtr self = Wrapped(texture);
    // Width and height differ from each other and from the texture's 64 x 64, so swapped fields or
    // an ignored call would both show.
    RenderTextureDescriptor desc = Desc(128, 32);
    desc.depthFormat = kDepthFormat16;
    desc.volumeDepth = 4;
    desc.dimension = kRTDimension2DArray;
    desc.flags = kRTFlagUseMipMap;
    setDesc(self, &desc);
    // Zeroed first, so the values compared below can only have come from the getter.
    RenderTextureDescriptor read {};
    getDesc(self, &read);
    EXPECT_EQ(read.width, 128);
    EXPECT_EQ(read.height, 32);
    EXPECT_EQ(read.depthFormat, kDepthFormat16) << "the depth field is the stored format, not bits";
    EXPECT_EQ(read.volumeDepth, 4);
    EXPECT_EQ(read.dimension, kRTDimension2DArray);
    // The descriptor passed in carried just the mip map flag, so this bit was added by the setter.
    EXPECT_NE(read.flags & kRTFlagDescriptorFromScript, 0u);
}

TEST_F(RenderTextureBindings, EveryInstanceCallRaisesAnEmptyNullReferenceWithoutItsTexture)
{
    RenderTextureDescriptor desc = Desc(4, 4);
    // The bindings have different signatures, so each is wrapped in a function that takes only the
    // receiver and fills in the other arguments with valid values. The missing texture is then the
    // one possible reason for the exception. Even the power of two setter, which changes nothing,
    // has to raise it.
    const std::vector<std::pair<const char*, std::function<void(ScriptingObjectPtr)>>> calls = {
        {"get_depth", [](ScriptingObjectPtr self) { RenderTextureCall<RenderTextureIntGetter>("get_depth")(self); }},
        {"Internal_SetWidth", [](ScriptingObjectPtr self) { RenderTextureCall<RenderTextureIntSetter>("Internal_SetWidth")(self, 1); }},
        {"get_isPowerOfTwo", [](ScriptingObjectPtr self) { RenderTextureCall<RenderTextureBoolGetter>("get_isPowerOfTwo")(self); }},
        {"set_isPowerOfTwo", [](ScriptingObjectPtr self) { RenderTextureCall<RenderTextureBoolSetter>("set_isPowerOfTwo")(self, 1); }},
        {"INTERNAL_CALL_Create", [](ScriptingObjectPtr self) { RenderTextureCall<RenderTextureBoolGetter>("INTERNAL_CALL_Create")(self); }},
        {"INTERNAL_CALL_MarkRestoreExpected",
            [](ScriptingObjectPtr self) { RenderTextureCall<RenderTextureReceiverCall>("INTERNAL_CALL_MarkRestoreExpected")(self); }},
        {"INTERNAL_CALL_GetDescriptor",
            [&](ScriptingObjectPtr self) { RenderTextureCall<RenderTextureDescriptorCall>("INTERNAL_CALL_GetDescriptor")(self, &desc); }},
        {"SetGlobalShaderProperty", [&](ScriptingObjectPtr self) {
             RenderTextureCall<void(ScriptingObjectPtr, ScriptingStringPtr)>("SetGlobalShaderProperty")(self, m_Runtime.NewString("_Tex"));
         }},
    };
    for (ScriptingObjectPtr self : {ScriptingObjectPtr(nullptr), Destroyed()})
        for (const auto& call : calls)
        {
            SCOPED_TRACE(call.first);
            const auto raised = CatchManaged([&] { call.second(self); });
            // Fatal, since the next lines read the exception out of the optional.
            ASSERT_TRUE(raised.has_value());
            EXPECT_EQ(raised->className, "NullReferenceException");
            EXPECT_EQ(raised->message, "");
        }
}

TEST_F(RenderTextureBindings, RenderBuffersOfAMissingTextureAreEmptyAndOfALiveOneCreateItsSurfaces)
{
    auto colorBuffer = RenderTextureCall<RenderTextureBufferCall>("GetColorBuffer");
    auto depthBuffer = RenderTextureCall<RenderTextureBufferCall>("GetDepthBuffer");
    for (ScriptingObjectPtr missing : {ScriptingObjectPtr(nullptr), Destroyed()})
        for (RenderTextureBufferCall* call : {colorBuffer, depthBuffer})
        {
            // The buffer starts with made-up contents, so zero and null afterwards prove that the
            // call wrote both fields and did not merely return early. The pointer 0x10 is only a
            // marker and must not be dereferenced.
            RenderBuffer buffer {7, reinterpret_cast<RenderSurface*>(uintptr_t(0x10))};
            EXPECT_FALSE(CatchManaged([&] { call(missing, &buffer); }).has_value());
            EXPECT_EQ(buffer.instanceID, 0);
            EXPECT_EQ(buffer.surface, nullptr);
        }

    RenderTexture& texture = *MakeRenderTexture(Desc(32, 32));
    ScriptingObjectPtr self = Wrapped(texture);
    RenderBuffer color {};
    // The texture has not been created at this point; asking for the color buffer is what creates
    // its surfaces. The depth request further down finds them already there.
    colorBuffer(self, &color);
    EXPECT_TRUE(texture.IsCreated());
    EXPECT_EQ(color.instanceID, texture.GetInstanceID());
    EXPECT_EQ(color.surface, texture.GetColorSurface());
    RenderBuffer depth {};
    depthBuffer(self, &depth);
    EXPECT_EQ(depth.instanceID, texture.GetInstanceID());
    EXPECT_EQ(depth.surface, texture.GetDepthSurface());
    // The comparison above would also hold if both pointers were null, so the depth surface is
    // checked on its own.
    EXPECT_NE(depth.surface, nullptr);
}

TEST_F(RenderTextureBindings, TheActiveTargetIsTheTextureSetOrNullForTheBackBuffer)
{
    auto getActive = RenderTextureCall<ScriptingObjectPtr()>("get_active");
    auto setActive = RenderTextureCall<void(ScriptingObjectPtr)>("set_active");
    RenderTexture& texture = *MakeRenderTexture(Desc(32, 32));
    ScriptingObjectPtr self = Wrapped(texture);
    setActive(self);
    EXPECT_TRUE(texture.IsCreated()) << "a texture without surfaces is created first";
    EXPECT_EQ(getActive(), self);
    setActive(nullptr);
    EXPECT_EQ(getActive(), nullptr);
    // A null answer from the getter would not show what is being rendered to, so the device is
    // asked as well: color target 0 must be the window's surface again.
    EXPECT_EQ(m_Device->GetActiveRenderColorSurface(0), m_Device->WindowColor());
    EXPECT_TRUE(RenderTextureCall<bool()>("get_enabled")());
    // The flag is passed as 0, yet the getter still answers true: the setter has no effect on it.
    RenderTextureCall<void(uint8_t)>("set_enabled")(0);
    EXPECT_TRUE(RenderTextureCall<bool()>("get_enabled")());
}

TEST_F(RenderTextureBindings, StencilFollowsTheDepthFormatAndForNullTheBackBuffers)
{
    auto supportsStencil = RenderTextureCall<bool(ScriptingObjectPtr)>("SupportsStencil");
    RenderTextureDescriptor desc = Desc(8, 8);
    // Of the three formats only the 24 bit one comes with stencil. The format is set in the
    // descriptor before each texture is made, so no texture has to change its format afterwards.
    for (int32_t format : {kDepthFormatNone, kDepthFormat16, kDepthFormat24})
    {
        desc.depthFormat = format;
        EXPECT_EQ(supportsStencil(Wrapped(*MakeRenderTexture(desc))), format == kDepthFormat24) << format;
    }
    // With no texture the answer comes from the back buffer, which has stencil until its format is
    // switched to 16 bit on the next line. The two opposite answers show that the format is looked
    // up at each call.
    EXPECT_TRUE(supportsStencil(nullptr));
    m_Device->SetBackBufferDepthFormat(kDepthFormat16);
    EXPECT_FALSE(supportsStencil(nullptr));
    EXPECT_FALSE(supportsStencil(Destroyed())) << "a destroyed texture answers for the back buffer";
}

TEST_F(RenderTextureBindings, TemporariesComeFromThePoolAndAForeignTextureIsReportedOnRelease)
{
    auto getTemporary = RenderTextureCall<ScriptingObjectPtr(const RenderTextureDescriptor*)>("INTERNAL_CALL_GetTemporary_Internal");
    auto releaseTemporary = RenderTextureCall<void(ScriptingObjectPtr)>("ReleaseTemporary");
    RenderTextureDescriptor desc = Desc(48, 16);
    ScriptingObjectPtr temporary = getTemporary(&desc);
    RenderTexture* pooled = NativeOrNullForTest(temporary);
    ASSERT_NE(pooled, nullptr);
    EXPECT_EQ(pooled->GetWidth(), 48);
    // The texture counts as used from the moment it is handed out until it is released, so the
    // count goes from 1 to 0 here.
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 1u);
    releaseTemporary(temporary);
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u);
    EXPECT_EQ(getTemporary(&desc), temporary) << "the returned texture is handed out again";
    // The second request took the texture out of the pool again, so it has to be given back as
    // well.
    releaseTemporary(temporary);

    // Opened after the regular pool calls, so their logging cannot count here. Null has to be
    // released first, because the capture must still be empty then; the texture that did not come
    // from the pool fills it afterwards.
    LogCapture capture;
    releaseTemporary(nullptr);
    EXPECT_TRUE(capture.Empty()) << "null is ignored";
    releaseTemporary(Wrapped(*MakeRenderTexture(desc)));
    EXPECT_TRUE(capture.Contains("Attempting to release RenderTexture that were not gotten as a temp buffer"));
    EXPECT_EQ(RenderTextureCall<int32_t()>("GetActiveVRUsage")(), 0);
}

TEST_F(RenderTextureBindings, AGlobalPropertyBindsTheTextureInTheGlobalSheet)
{
    auto setGlobal = RenderTextureCall<void(ScriptingObjectPtr, ScriptingStringPtr)>("SetGlobalShaderProperty");
    RenderTexture& texture = *MakeRenderTexture(Desc(16, 16));
    setGlobal(Wrapped(texture), m_Runtime.NewString("_RenderTextureBindingsGlobal"));
    // The binding takes the property as a string while the sheet is searched by id, so the name is
    // turned into its id for the lookup.
    const ShaderTextureValue* bound =
        GetGlobalShaderState().GetGlobalSheet().FindTexture(PropertyNameToId("_RenderTextureBindingsGlobal"));
    ASSERT_NE(bound, nullptr);
    // The sheet entry is compared by texture id, which ties it to this native texture and not to
    // its wrapper.
    EXPECT_EQ(bound->textureID, texture.GetTextureID());
    // A null name is the invalid name -1, which no shader reads.
    EXPECT_FALSE(CatchManaged([&] { setGlobal(Wrapped(texture), nullptr); }).has_value());
}
