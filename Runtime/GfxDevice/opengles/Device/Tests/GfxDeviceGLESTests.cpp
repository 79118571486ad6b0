/*
 * Creates the OpenGL device on real contexts and checks what creation leaves behind: level,
 * renderer, global pointers, log text and plug-in events, and that deletion takes the globals away
 * again. The creation cases are rows of data handed to Run, which makes a device under a given
 * command line, checks it and deletes it. Other tests create a device directly to exercise context
 * recreation, resource reloading, vertex declarations and raster state. The last ones have no
 * fixture and no master context. Events and callback notes are collected in namespace-level
 * vectors that outlive a test, so they are cleared before use and the callbacks are unregistered
 * after it.
 */
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Core/Logging/Tests/ScopedTestCommandLine.h"
#include "Runtime/Core/Plugins/PluginGraphicsEvents.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceObjectCallbacks.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/ForwardingGLDisplayServices.h"
#include "Runtime/Player/Startup/GfxDeviceOptions.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTestFixture.h"

namespace
{
// (renderer kind plug-ins see, event type) of every device event.
std::vector<std::pair<int32_t, int32_t>> gDeviceEvents;

// The renderer kind is read while the event runs, so the deletion event also shows that plug-ins
// can still see the renderer at that point.
void RecordDeviceEvent(int eventType)
{
    gDeviceEvents.emplace_back(GetPluginRendererKind(), eventType);
}

// Renderer and expectedRenderer can differ, because a forced core level turns renderer 8 into 17.
// The arguments are the command line in force while Run works.
struct CreationCase
{
    const char* name;
    int32_t renderer;
    std::vector<std::string> arguments;
    int32_t expectedLevel;
    int32_t expectedRenderer;
    /// The level's name as the device line must show it.
    const char* levelName;
};

// The device on the fixture's master context; the fixture's own wrapper stays unused.
template <int32_t ContextLevel>
class GfxDeviceGLESCreationTest : public GLContextTest
{
protected:
    // This is the level of the context the fixture makes, not the one the device settles on:
    // renderer 8 runs at ES 2.0 on the ES 3.1 AEP context.
    int32_t GetContextLevel() const override { return ContextLevel; }
    bool InitializesWrapper() const override { return false; }

    void SetUp() override
    {
        GLContextTest::SetUp();
        gDeviceEvents.clear();
        GetCallbackRegistry().gfxDeviceEvent.Register(&RecordDeviceEvent);
    }
    void TearDown() override
    {
        // The registry outlives the fixture; a callback left in it would record the next test's
        // events twice.
        GetCallbackRegistry().gfxDeviceEvent.Unregister(&RecordDeviceEvent);
        // Run's command line is out of scope by now, so parsing again keeps a forced level or
        // clamping from reaching the next test.
        ParseGfxDeviceOptions();
        GLContextTest::TearDown();
    }

    // A failing ASSERT in here ends only Run, and the calling test goes on with its next line.
    void Run(const CreationCase& c)
    {
        SCOPED_TRACE(c.name);
        // The order is fixed: the arguments must be in place before the options are parsed, and
        // the options parsed before the device reads them. The console capture also has to start
        // before creation, which prints the text checked below.
        ScopedTestCommandLine commandLine(c.arguments);
        ParseGfxDeviceOptions();
        ConsoleCapture console;
        GfxDeviceGLES* device = CreateGfxDeviceGLES(c.renderer);
        ASSERT_NE(nullptr, device);
        // Needs the device's own wrapper, so it can be installed only after creation. What it
        // collects is checked after the delete, so errors raised during teardown count too.
        InstallDebugCallback(device->GetApi());
        GLApiWrapper& api = device->GetApi();

        EXPECT_EQ(c.expectedLevel, device->GetDeviceStatus());
        EXPECT_EQ(c.expectedRenderer, int32_t(device->GetRenderer()));
        EXPECT_EQ(1u, device->GetState().m_CommandSerial);
        EXPECT_EQ(0u, device->GetState().m_PendingBarriers);
        EXPECT_FALSE(device->HasActiveRandomWriteTarget());
        EXPECT_EQ(device, static_cast<GfxDeviceGLES*>(device));
        // Creation publishes the device's state and wrapper through globals; both must be null
        // again after the delete.
        EXPECT_EQ(&device->GetState(), GetDeviceStateGLES());
        EXPECT_EQ(&api, gGL);

        // The device line, with the blank the level name starts with, then the driver's identity.
        const GpuCapabilities& caps = GetGpuCapabilities();
        const bool es = IsGLESContextLevel(c.expectedLevel);
        // The version comes from the capabilities because a driver may return a later one than the
        // level asks for. The handle is cut to its low 32 bits and printed signed, so low bits of
        // 0x80000000 read as -2147483648.
        const std::string deviceLine = "OPENGL LOG: Creating OpenGL" + std::string(es ? " ES " : " ") +
                                       std::to_string(caps.gles.glMajorVersion) + "." + std::to_string(caps.gles.glMinorVersion) +
                                       " graphics device ; Context level " + GetGLContextLevelName(c.expectedLevel) +
                                       " ; Context handle " + std::to_string(int32_t(uint32_t(api.m_Context))) + "\n";
        const std::string text = console.Text();
        const size_t renderer = text.find("Renderer: " + std::string(caps.rendererString.c_str()) + "\n");
        const size_t vendor = text.find("Vendor:   " + std::string(caps.vendorString.c_str()) + "\n");
        const size_t version = text.find("Version:  " + std::string(caps.versionNumberString.c_str()) + "\n");
        const size_t gles = text.find("GLES:     " + std::to_string(caps.gles.esMajorVersion) + "\n");
        const size_t line = text.find(deviceLine);
        ASSERT_NE(std::string::npos, renderer) << text.substr(0, 400);
        // A line that was not found has position npos, the largest size_t. It passes as the right
        // side of one comparison but fails as the left side of the next, so this chain also proves
        // presence; its last link, the device line, is compared with npos directly.
        EXPECT_LT(renderer, vendor);
        EXPECT_LT(vendor, version);
        EXPECT_LT(version, gles);
        EXPECT_NE(std::string::npos, line) << deviceLine;
        EXPECT_NE(std::string::npos, text.find(std::string(" ; Context level ") + c.levelName + " ; Context handle "));
        EXPECT_STREQ(c.levelName, GetCurrentGLContextLevelName());
        EXPECT_LT(gles, line); // the capability query prints before the device line
        // The driver's extension list follows the identity lines, before the device line.
        const std::string extensions = GetGLExtensionsString(api).c_str();
        // An empty name would be found anywhere in the text, and the search below would prove
        // nothing.
        ASSERT_FALSE(extensions.empty());
        const std::string firstExtension = extensions.substr(0, extensions.find(' '));
        // Searching from the GLES line onwards skips an equal string printed earlier.
        const size_t listed = text.find(firstExtension, gles);
        EXPECT_NE(std::string::npos, listed) << firstExtension;
        EXPECT_LT(listed, line) << firstExtension;
        // The literal line fits only a driver that reports exactly 4.5 without clamping, since
        // clamping changes the level's name. The two blanks in it are the message's own and the
        // one the level name starts with.
        if (c.expectedLevel == kGLContextLevelCore45 && caps.gles.glMajorVersion == 4 && caps.gles.glMinorVersion == 5 &&
            !caps.gles.forceClamped)
        {
            EXPECT_NE(std::string::npos, text.find("Creating OpenGL 4.5 graphics device ; Context level  <OpenGL 4.5> ; Context handle "));
        }

        // Creation sends one event of type 0; deletion adds one of type 1 with the same renderer.
        ASSERT_EQ((std::vector<std::pair<int32_t, int32_t>>{{c.expectedRenderer, 0}}), gDeviceEvents);
        EXPECT_EQ(GLenum(GL_NO_ERROR), api.glGetError());
        delete device;
        EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{c.expectedRenderer, 0}, {c.expectedRenderer, 1}}), gDeviceEvents);
        // The streamed part is evaluated only when the check fails, so front() is never called on
        // an empty list.
        EXPECT_TRUE(m_DebugErrors.empty()) << m_DebugErrors.front();
        EXPECT_EQ(nullptr, GetDeviceStateGLES());
        EXPECT_EQ(nullptr, gGL);
    }
};

using GfxDeviceGLESCoreCreationTest = GfxDeviceGLESCreationTest<kGLContextLevelCore45>;
using GfxDeviceGLESESCreationTest = GfxDeviceGLESCreationTest<kGLContextLevelES31AEP>;

TEST_F(GfxDeviceGLESCoreCreationTest, Renderer17WithoutAForcedLevelRunsOpenGL45)
{
    Run({"no option", 17, {}, kGLContextLevelCore45, 17, " <OpenGL 4.5>"});
}

TEST_F(GfxDeviceGLESCoreCreationTest, AForcedCoreLevelReplacesTheRenderersLevel)
{
    // The context is still a 4.5 one; the option lowers only the level the device works at.
    Run({"-force-glcore32", 17, {"-force-glcore32"}, kGLContextLevelCore32, 17, " <OpenGL 3.2>"});
}

TEST_F(GfxDeviceGLESCoreCreationTest, ForceClampedNamesTheLevelWithoutExtensions)
{
    Run({"-force-clamped", 17, {"-force-clamped"}, kGLContextLevelCore45, 17, " <OpenGL 4.5 (no extensions)>"});
    // Run has already deleted the device, but the capabilities still hold what its creation found.
    EXPECT_TRUE(GetGpuCapabilities().gles.forceClamped);
}

TEST_F(GfxDeviceGLESCoreCreationTest, ADeviceMadeAfterTheFirstOneWentStartsFromANewMasterContext)
{
    Run({"first", 17, {}, kGLContextLevelCore45, 17, " <OpenGL 4.5>"});
    // Run expects exactly one creation event and no debug errors, so the first device's entries
    // must go before the second run.
    gDeviceEvents.clear();
    m_DebugErrors.clear();
    Run({"second", 17, {}, kGLContextLevelCore45, 17, " <OpenGL 4.5>"});
}

TEST_F(GfxDeviceGLESCoreCreationTest, TheDeviceStaysValidWhileItsMasterContextLives)
{
    GfxDeviceGLES* device = CreateGfxDeviceGLES(17);
    ASSERT_NE(nullptr, device);
    InstallDebugCallback(device->GetApi());
    EXPECT_TRUE(device->IsValidState());
    EXPECT_TRUE(device->HandleInvalidState()); // the Linux glue never loses its context
    EXPECT_EQ(GLenum(GL_NO_ERROR), device->GetApi().glGetError());
    delete device;
    // Deleting the device also ends the master context, which is why a later device needs a new
    // one.
    EXPECT_FALSE(GetGLDisplayServices().HasMasterGraphicsContext());
    EXPECT_TRUE(m_DebugErrors.empty());
}

namespace
{
// The glue answering that its context was made anew, once.
class RecreatedContextDisplayServices final : public ForwardingGLDisplayServices
{
public:
    using ForwardingGLDisplayServices::ForwardingGLDisplayServices;
    // The inner services decide whether the context is usable, but their answer on recreation is
    // replaced: std::exchange gives true on the first call and false on each later one.
    bool CheckGLContextUsable(bool& recreated) override
    {
        const bool usable = m_Inner.CheckGLContextUsable(recreated);
        recreated = std::exchange(m_Recreated, false);
        return usable;
    }
    bool m_Recreated = true;
};

std::vector<std::string> gDeviceObjectCalls;
void NoteDeviceObjectsReleased() { gDeviceObjectCalls.push_back("release"); }
void NoteDeviceObjectsRecreated() { gDeviceObjectCalls.push_back("recreate"); }
} // namespace

TEST_F(GfxDeviceGLESCoreCreationTest, ARecreatedContextReleasesThenRecreatesTheDeviceObjectsOfOthers)
{
    GfxDeviceGLES* device = CreateGfxDeviceGLES(17);
    ASSERT_NE(nullptr, device);
    InstallDebugCallback(device->GetApi());
    // Wraps the services in use, so everything except the recreation answer still reaches the real
    // context.
    RecreatedContextDisplayServices display(GetGLDisplayServices());
    SetGLDisplayServices(&display);
    gDeviceObjectCalls.clear();
    GetReleaseDeviceObjectsCallbacks().Register(&NoteDeviceObjectsReleased);
    GetRecreateDeviceObjectsCallbacks().Register(&NoteDeviceObjectsRecreated);
    EXPECT_TRUE(device->HandleInvalidState());
    EXPECT_EQ(gDeviceObjectCalls, (std::vector<std::string>{"release", "recreate"}));
    // The wrapper now answers that the context was kept, so the list must stay at two entries.
    EXPECT_TRUE(device->HandleInvalidState());
    EXPECT_EQ(gDeviceObjectCalls.size(), 2u) << "a context that was kept leaves the objects alone";
    GetReleaseDeviceObjectsCallbacks().Unregister(&NoteDeviceObjectsReleased);
    GetRecreateDeviceObjectsCallbacks().Unregister(&NoteDeviceObjectsRecreated);
    // The inner services are put back before the device is deleted and before the local wrapper
    // goes out of scope, so the global never points at a dead object.
    SetGLDisplayServices(&display.Inner());
    EXPECT_EQ(GLenum(GL_NO_ERROR), device->GetApi().glGetError());
    delete device;
    EXPECT_TRUE(m_DebugErrors.empty());
}

TEST_F(GfxDeviceGLESCoreCreationTest, AfterReloadingResourcesTheCurrentContextHasItsRecordAgain)
{
    GfxDeviceGLES* device = CreateGfxDeviceGLES(17);
    ASSERT_NE(nullptr, device);
    ContextStateMapGLES& registry = *device->GetContextRegistry();
    ContextStateGLES* before = registry.GetCurrent();
    ASSERT_NE(nullptr, before);
    device->ReloadResources();
    // The record must be the same object as before, and the registry's framebuffer the one inside
    // it, so that both still describe the current context.
    EXPECT_EQ(before, registry.GetCurrent());
    EXPECT_EQ(&before->m_FrameBuffer, &registry.GetFrameBuffer());
    delete device;
}

TEST_F(GfxDeviceGLESCoreCreationTest, EachChannelLayoutHasOneDeclarationHoldingACopyOfIt)
{
    GfxDeviceGLES* device = CreateGfxDeviceGLES(17);
    ASSERT_NE(nullptr, device);
    VertexChannelLayout position = {};
    position.channels[0] = {0, 0, 0, 3};
    VertexChannelLayout positionAndColor = position;
    positionAndColor.channels[2] = {0, 12, 2, 4};

    VertexDeclaration* first = device->GetVertexDeclaration(position);
    ASSERT_NE(nullptr, first);
    // An equal layout gives the same pointer, so declarations can be compared by address.
    EXPECT_EQ(first, device->GetVertexDeclaration(position));
    VertexDeclaration* second = device->GetVertexDeclaration(positionAndColor);
    EXPECT_NE(first, second);
    position.channels[0].dimension = 4; // the record keeps its own copy
    const VertexDeclarationGLES* record = VertexDeclarationCacheGLES::GetRecord(first);
    EXPECT_EQ(3, record->m_Layout.channels[0].dimension);
    // Channel i sets bit i of the mask: channel 0 alone gives 0x1, and channels 0 and 2 give 1 + 4
    // = 0x5.
    EXPECT_EQ(0x1u, record->m_Layout.ChannelMask());
    EXPECT_EQ(0x5u, VertexDeclarationCacheGLES::GetRecord(second)->m_Layout.ChannelMask());
    // The records are freed at teardown; the leak-checked run shows one that is not.
    delete device;
}

TEST_F(GfxDeviceGLESCoreCreationTest, AForcedLevelTurnsAnESRendererIntoCore)
{
    Run({"renderer 8 forced to 4.1", 8, {"-force-glcore41"}, kGLContextLevelCore41, 17, " <OpenGL 4.1>"});
}

TEST_F(GfxDeviceGLESCoreCreationTest, TheUserBackfaceFlagReadsBackAsItWasSet)
{
    GfxDeviceGLES* device = CreateGfxDeviceGLES(17);
    ASSERT_NE(nullptr, device);
    EXPECT_FALSE(device->GetUserBackfaceMode());
    device->SetUserBackfaceMode(true);
    EXPECT_TRUE(device->GetUserBackfaceMode());
    device->SetUserBackfaceMode(false);
    EXPECT_FALSE(device->GetUserBackfaceMode());
    delete device;
}

// The device's global depth bias (the shadow casters' (1, 1)) is the polygon offset of the raster
// states set after it, on top of their own, until it is set back to 0.
TEST_F(GfxDeviceGLESCoreCreationTest, TheGlobalDepthBiasIsThePolygonOffsetOfTheRasterStatesSetAfterIt)
{
    GfxDeviceGLES* device = CreateGfxDeviceGLES(17);
    ASSERT_NE(nullptr, device);
    GLApiWrapper& api = device->GetApi();
    // The state's own bias of 2 is there to show that the global bias is added to it and does not
    // replace it.
    GfxRasterState own;
    own.depthBias = 2;
    own.slopeScaledDepthBias = 2.0f;
    // Both states are created before the global bias is set, so the bias has to be applied when a
    // state is set and not when it is made.
    const DeviceRasterState* biased = device->CreateRasterState(own);
    const DeviceRasterState* plain = device->CreateRasterState(GfxRasterState());

    device->SetGlobalDepthBias(1.0f, 1.0f);
    float bias = 0.0f, slopeBias = 0.0f;
    device->GetGlobalDepthBias(bias, slopeBias);
    EXPECT_EQ(bias, 1.0f);
    EXPECT_EQ(slopeBias, 1.0f);
    // This state has no bias of its own, so the offset is the global 1 alone, and that is enough
    // to switch the polygon offset on.
    device->SetRasterState(plain);
    EXPECT_EQ(api.GetInteger(GL_POLYGON_OFFSET_UNITS), 1);
    EXPECT_EQ(api.GetInteger(GL_POLYGON_OFFSET_FACTOR), 1);
    EXPECT_EQ(api.glIsEnabled(GL_POLYGON_OFFSET_FILL), GL_TRUE);
    device->SetRasterState(biased);
    // 2 of its own plus the global 1, for the units and the slope factor alike.
    EXPECT_EQ(api.GetInteger(GL_POLYGON_OFFSET_UNITS), 3);
    EXPECT_EQ(api.GetInteger(GL_POLYGON_OFFSET_FACTOR), 3);

    device->SetGlobalDepthBias(0.0f, 0.0f);
    // The state is set again because a new global bias takes effect through the next raster state.
    // With 0 + 0 the offset is switched off as well as zeroed.
    device->SetRasterState(plain);
    EXPECT_EQ(api.GetInteger(GL_POLYGON_OFFSET_UNITS), 0);
    EXPECT_EQ(api.glIsEnabled(GL_POLYGON_OFFSET_FILL), GL_FALSE);
    delete device;
}

TEST_F(GfxDeviceGLESESCreationTest, Renderer11RunsTheExtensionPackLevel)
{
    Run({"renderer 11", 11, {}, kGLContextLevelES31AEP, 11, " <OpenGL ES 3.1 AEP>"});
}

TEST_F(GfxDeviceGLESESCreationTest, Renderer8RunsOpenGLES20)
{
    Run({"renderer 8", 8, {}, kGLContextLevelES20, 8, " <OpenGL ES 2.0>"});
    EXPECT_TRUE(GetGpuCapabilities().isGLES2Context);
}

TEST(GfxDeviceGLESCreation, WithoutAMasterContextCreationGivesNullAndPrintsNothing)
{
    // The default display services make no context.
    SetGLDisplayServices(nullptr);
    gDeviceEvents.clear();
    // There is no fixture here, so the test registers and unregisters the callback itself; it is
    // present to show that a failed creation sends no event.
    GetCallbackRegistry().gfxDeviceEvent.Register(&RecordDeviceEvent);
    ConsoleCapture console;
    EXPECT_EQ(nullptr, CreateGfxDeviceGLES(17));
    EXPECT_EQ("", console.Text());
    EXPECT_TRUE(gDeviceEvents.empty());
    GetCallbackRegistry().gfxDeviceEvent.Unregister(&RecordDeviceEvent);
    EXPECT_EQ(nullptr, GetDeviceStateGLES());
}

TEST(GfxDeviceGLESCreation, TheDeviceRegistersForTheThreeGLRenderers)
{
    RegisterGfxDeviceGLES(true);
    SetGLDisplayServices(nullptr);
    for (int32_t type : {8, 11, 17})
        EXPECT_EQ(nullptr, CreateRealGfxDevice(type, 0)) << type; // registered, but no context here
    RegisterGfxDeviceGLES(false);
}
} // namespace
