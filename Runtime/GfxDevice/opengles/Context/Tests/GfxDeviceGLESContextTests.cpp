// The GL device's context hand-over between threads and its checks around native plug-in events,
// on a real offscreen context with the player's display seam, the player's plug-in loading and a
// plug-in library the build makes for these tests.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Core/Plugins/DynamicLibrary.h"
#include "Runtime/GfxDevice/Geometry/GfxBuffer.h"
#include "Runtime/GfxDevice/Services/GfxDevicePlayerServices.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/Programs/GpuProgramGLES.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLSLTestVariants.h"
#include "Runtime/GfxDevice/opengles/RenderTargets/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/Textures/TextureGLES.h"
#include "Runtime/GfxDevice/opengles/Wrapper/GLTranslationTables.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLCallCounter.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTestFixture.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTestPrograms.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Player/Plugins/NativePluginList.h"
#include "Runtime/Player/Plugins/NativePluginLoader.h"
#include "Runtime/Player/Plugins/PluginDeviceServices.h"
#include "Tests/TestPaths.h"

namespace
{
// Side in pixels of the square targets, the viewport and the image read back.
constexpr int32_t kContextFrameSize = 32;
// Red is 0, so any red in a frame comes from the triangle. Green 0.25 is stored in 8 bits as 64
// (0.25 * 255 = 63.75).
const float kContextClearColor[4] = {0.0f, 0.25f, 0.5f, 1.0f};

// Puts a real GL device on the base fixture's master context. The raw GL objects from
// BindDrawState belong to the fixture and are freed in TearDown; render surfaces belong to the
// test that made them, which has to destroy them before it ends.
class GfxDeviceGLESContextTest : public GLContextTest
{
protected:
    void SetUp() override
    {
        GLContextTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so without this
        // check the device would be created with no usable context.
        if (HasFatalFailure())
            return;
        // Render surfaces keep their GL textures' records in the map, as with the player's device.
        CreateTextureIdMap();
        // The same 17 comes back as the device type in the events recorded further down.
        m_Device = CreateGfxDeviceGLES(17);
        ASSERT_NE(nullptr, m_Device);
        // Errors raised through the device's own wrapper have to reach the fixture too, or
        // ExpectGLErrors would not see them. A test that makes a new device has to repeat this.
        InstallDebugCallback(m_Device->GetApi());
    }

    void TearDown() override
    {
        // This runs even after a test stopped at a fatal assertion, so process-wide settings are
        // put back here and not in the tests.
        SetGfxThreadingMode(0);
        // The services object a test registers is a local of its body and is gone by now, so the
        // pointer is cleared before deleting the device can reach it.
        SetPluginDeviceServices(nullptr);
        // A test may have made this device the process's device; both global pointers are dropped
        // before it is deleted.
        if (GetMainGfxDevice() == m_Device)
        {
            SetGfxDevice(nullptr);
            SetExecutingGfxDevice(nullptr);
        }
        // Null when SetUp failed early; then there is no wrapper to clean up with.
        if (m_Device != nullptr)
        {
            GLApiWrapper& api = m_Device->GetApi();
            if (m_Program != 0)
                api.DeleteProgram(m_Program);
            api.DeleteFramebuffer(m_Framebuffer, GLObjectHandle {0, ~0ull});
            api.DeleteRenderbuffer(m_Renderbuffer);
            if (m_Texture != 0)
                api.glDeleteTextures(1, &m_Texture);
            // Asked before the delete, because the wrapper goes with the device. An error left by
            // the test or by the deletions above fails the test here.
            EXPECT_EQ(GLenum(GL_NO_ERROR), api.glGetError());
            delete m_Device;
        }
        // Taken down after the device, in the reverse of the order in SetUp.
        DestroyTextureIdMap();
        GLContextTest::TearDown();
    }

    // A program, a texture on unit 0 and a renderbuffer framebuffer bound through the device's
    // wrapper, as a draw leaves them.
    void BindDrawState()
    {
        GLApiWrapper& api = m_Device->GetApi();
        m_Program = MakeTestProgram(api);
        // A fatal assertion here leaves this helper but not the calling test, which carries on
        // with whatever was made so far.
        ASSERT_NE(0u, m_Program);
        // This only reserves a name; the first bind, in Rebind, makes it a 2D texture.
        api.glGenTextures(1, &m_Texture);
        m_Renderbuffer = api.CreateRenderbuffer(1, kFormatR8G8B8A8_UNorm, kContextFrameSize, kContextFrameSize);
        m_Framebuffer = api.CreateFramebuffer();
        api.BindFramebuffer(kGLDrawFramebuffer, m_Framebuffer);
        api.glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_Renderbuffer);
        ASSERT_TRUE(api.CheckFramebufferStatus(m_Framebuffer, true));
        api.glViewport(0, 0, kContextFrameSize, kContextFrameSize);
        Rebind();
    }

    // The window's targets active again, then the test's surfaces (either may be null) go.
    void DestroyTargets(RenderSurface* color, RenderSurface* depth)
    {
        // A setup holds plain surface pointers, so the device is pointed at the window's surfaces
        // first. Otherwise its current targets would refer to destroyed surfaces.
        RenderTargetSetup window;
        window.color[0] = m_Device->GetBackBufferColorSurface();
        window.depth = m_Device->GetBackBufferDepthSurface();
        window.colorCount = 1;
        m_Device->SetRenderTargets(window);
        for (RenderSurface* surface : {color, depth})
            if (surface != nullptr)
                m_Device->DestroyRenderSurface(surface);
    }

    // Binds through the caching wrapper, so a call reaches GL only if the cache doesn't already
    // hold that binding. Counting the GL calls around it therefore shows whether the cache was
    // forgotten. BindDrawState has to have made the objects first.
    void Rebind()
    {
        GLApiWrapper& api = m_Device->GetApi();
        api.UseProgram(m_Program, false);
        api.BindTextureAtUnit(0, m_Texture, GL_TEXTURE_2D);
        api.BindFramebuffer(kGLDrawFramebuffer, m_Framebuffer);
    }

    GfxDeviceGLES* m_Device = nullptr;
    uint32_t m_Program = 0;
    uint32_t m_Texture = 0;
    uint32_t m_Renderbuffer = 0;
    // Starts as the invalid name and not 0, since 0 is GL's default framebuffer.
    GLObjectHandle m_Framebuffer {kGLInvalidName, kNoGLContext};
};

// Returns the library handle, or null if it can't be loaded, in which case nothing is registered.
// The caller has to check it before looking up symbols.
void* LoadGLErrorTestPlugin()
{
    void* library = FindOrLoadDynamicLibrary(TestProgramPath("libQueltGLErrorTestPlugin.so").c_str());
    if (library != nullptr)
        RegisterNativePluginEntryPoints(library);
    return library;
}

// The report for GL_INVALID_ENUM found around a plug-in event. The wording is the same whether the
// plug-in or the engine caused the error.
constexpr const char* kPluginEnumError = "OPENGL NATIVE PLUG-IN ERROR: GL_INVALID_ENUM: enum argument out of range";
} // namespace

TEST_F(GfxDeviceGLESContextTest, APluginsGLErrorIsReportedOnceAndTheNextDrawBindsItsStateAgain)
{
    void* library = LoadGLErrorTestPlugin();
    ASSERT_NE(nullptr, library);
    auto renderEvents = reinterpret_cast<int (*)()>(LoadDynamicLibrarySymbol(library, "QueltGLErrorPluginRenderEvents"));
    ASSERT_NE(nullptr, renderEvents);
    // The library's counter belongs to the process and not to this test, so the test compares with
    // the value before the event and not with zero.
    const int eventsBefore = renderEvents();
    // The player's plug-in services, with the device under test as the process's device.
    SetGfxDevice(m_Device);
    // Both global pointers have to name this device before the services are installed; TearDown
    // clears them again.
    SetExecutingGfxDevice(m_Device);
    GfxDevicePluginServices services;
    SetPluginDeviceServices(&services);
    GLApiWrapper& api = m_Device->GetApi();

    // The draw's program and texture, and its render texture as the device's targets.
    BindDrawState();
    const TextureID texture = m_Device->CreateTextureID();
    RenderSurface* color = m_Device->CreateRenderColorSurface(texture, kContextFrameSize, kContextFrameSize, 1, 1, 2, 0, 0);
    RenderSurface* depth = m_Device->CreateRenderDepthSurface(0, kContextFrameSize, kContextFrameSize, 1, 2, 2, 0);
    ASSERT_NE(nullptr, color);
    ASSERT_NE(nullptr, depth);
    RenderTargetSetup targets;
    targets.color[0] = color;
    targets.depth = depth;
    targets.colorCount = 1;
    m_Device->SetRenderTargets(targets);
    // Everything a draw does up to the draw call itself. The targets requested above are bound in
    // BeforeDrawCall, not in SetRenderTargets.
    const auto draw = [&] {
        api.UseProgram(m_Program, false);
        api.BindTextureAtUnit(0, m_Texture, GL_TEXTURE_2D);
        m_Device->BeforeDrawCall();
    };
    // This first draw fills the cache, and the framebuffer the device chose is then read from GL
    // for comparison after the event.
    draw();
    GLint targetFramebuffer = 0;
    api.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &targetFramebuffer);
    // It must not be 0: the plug-in unbinds the framebuffer, and a target of 0 would hide that.
    ASSERT_NE(0, targetFramebuffer);

    // Counting starts after the first draw, so the repeated draw has to make no GL bind calls at
    // all. Without this baseline the counts after the event would prove nothing.
    GLCallCounter<&GLApiWrapper::glUseProgram> programs(api);
    GLCallCounter<&GLApiWrapper::glBindTexture> textures(api);
    GLCallCounter<&GLApiWrapper::glBindFramebuffer> framebuffers(api);
    draw();
    ASSERT_EQ(0, programs.Count() + textures.Count() + framebuffers.Count()) << "the cache holds the draw's state";

    LogCapture log;
    // The plug-in raises one error on purpose; announcing it keeps the fixture from treating it as
    // a failure.
    ExpectGLErrors(1);
    m_Device->IssuePluginEvent(7);
    // The event reached the plug-in exactly once.
    EXPECT_EQ(eventsBefore + 1, renderEvents());
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(kPluginEnumError, entries[0].message);
    EXPECT_EQ(uint32_t(kLogModeAssert), entries[0].mode);
    // The entry names the source file that holds the check, so the report points at plug-in event
    // handling.
    EXPECT_NE(std::string::npos, entries[0].file.find("PluginEventsGLES.cpp")) << entries[0].file;
    EXPECT_EQ(GLenum(GL_NO_ERROR), api.glGetError()) << "the check drained the plug-in's error";

    // The plug-in unbound the program and the framebuffer behind the cache: the next draw's
    // bindings reach GL again.
    programs.Reset();
    textures.Reset();
    framebuffers.Reset();
    draw();
    EXPECT_EQ(1, programs.Count());
    EXPECT_EQ(1, textures.Count());
    // Only a lower bound is set for framebuffer binds; the query below settles which one ends up
    // bound.
    EXPECT_GE(framebuffers.Count(), 1);
    GLint program = 0;
    GLint framebuffer = 0;
    // Asks GL and not the cache, because a cache that still believed in the old bindings would
    // look right while GL had none.
    api.glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    api.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    EXPECT_EQ(GLint(m_Program), program);
    EXPECT_EQ(targetFramebuffer, framebuffer);

    // A second event with nothing left by the engine reports the plug-in's error alone again.
    log.Clear();
    // Had the first event left an error or a log entry behind, this one would show two messages
    // instead of one.
    ExpectGLErrors(1);
    m_Device->IssuePluginEvent(8);
    EXPECT_EQ((std::vector<std::string> {kPluginEnumError}), log.Messages());

    // The surfaces are still the device's targets, so they can't be destroyed directly.
    DestroyTargets(color, depth);
}

namespace
{
// The device events a plug-in hears from the device being made and destroyed; the record it
// is registered with stays in the process's plug-in list, so it only records while asked to.
struct RecordedDeviceEvent
{
    void* device;
    int32_t deviceType;
    int32_t eventType;
    // Lets the test compare whole vectors of events, order included.
    bool operator==(const RecordedDeviceEvent&) const = default;
};
bool s_RecordDeviceEvents = false;
std::vector<RecordedDeviceEvent> s_RecordedDeviceEvents;
// Has the signature of a plug-in's m_SetGraphicsDevice entry. Being a plain function it can carry
// no state, hence the file-level flag and list.
void RecordDeviceEvent(void* device, int32_t deviceType, int32_t eventType)
{
    if (s_RecordDeviceEvents)
        s_RecordedDeviceEvents.push_back({device, deviceType, eventType});
}
} // namespace

TEST_F(GfxDeviceGLESContextTest, PluginsHearTheDeviceMadeAndDestroyedWithNoNativeDeviceObject)
{
    // Only the address matters: it serves as a non-null library handle that matches no loaded
    // library. It is static because the plug-in list keeps the record after the test returns.
    static int recorderLibrary = 0;
    NativePlugin recorder;
    recorder.m_Library = &recorderLibrary;
    recorder.m_SetGraphicsDevice = &RecordDeviceEvent;
    AddNativePlugin(recorder);
    s_RecordedDeviceEvents.clear();
    s_RecordDeviceEvents = true;
    // Replacing the device while recording yields both events in order: the delete reports event
    // type 1, the creation event type 0.
    delete m_Device;
    m_Device = CreateGfxDeviceGLES(17);
    // Stops the recording before TearDown deletes the new device, which would report another
    // event.
    s_RecordDeviceEvents = false;
    ASSERT_NE(nullptr, m_Device);
    // The callback was installed on the old device's wrapper, so the new one needs its own.
    InstallDebugCallback(m_Device->GetApi());
    // GL has no device object of its own to hand out; the engine's device object is not one.
    const std::vector<RecordedDeviceEvent> expected = {{nullptr, 17, 1}, {nullptr, 17, 0}};
    EXPECT_EQ(expected, s_RecordedDeviceEvents);
}

TEST_F(GfxDeviceGLESContextTest, APluginFindsTheRequestedTargetsBound)
{
    GLApiWrapper& api = m_Device->GetApi();
    const TextureID texture = m_Device->CreateTextureID();
    RenderSurface* color = m_Device->CreateRenderColorSurface(texture, kContextFrameSize, kContextFrameSize, 1, 1, 2, 0, 0);
    ASSERT_NE(nullptr, color);
    // The queries start from -1, a value GL doesn't give for a framebuffer binding, so one that
    // wrote nothing can't pass for framebuffer 0.
    GLint before = -1;
    api.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &before);
    RenderTargetSetup targets;
    targets.color[0] = color;
    targets.depth = m_Device->GetBackBufferDepthSurface();
    targets.colorCount = 1;
    m_Device->SetRenderTargets(targets);
    GLint requested = -1;
    api.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &requested);
    EXPECT_EQ(before, requested) << "the request alone binds nothing";

    // Opening the event has to carry out the pending target request, since a plug-in draws with
    // its own GL calls and never passes through BeforeDrawCall.
    m_Device->BeginPluginEvent();
    GLint bound = -1;
    GLint viewport[4] = {};
    api.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    api.glGetIntegerv(GL_VIEWPORT, viewport);
    // The state is read between begin and end, as a plug-in would see it; the event is closed
    // before anything is checked.
    m_Device->EndPluginEvent();
    EXPECT_NE(before, bound);
    EXPECT_NE(0, bound);
    // Entries 2 and 3 are width and height: the viewport follows the 32-pixel texture and not the
    // window.
    EXPECT_EQ(kContextFrameSize, viewport[2]);
    EXPECT_EQ(kContextFrameSize, viewport[3]);

    // The depth surface here is the window's own, so only the colour surface is handed over for
    // destruction.
    DestroyTargets(color, nullptr);
}

TEST_F(GfxDeviceGLESContextTest, AnErrorTheEngineLeftIsReportedBeforeThePluginRuns)
{
    GLApiWrapper& api = m_Device->GetApi();
    // One error is made before the event and one inside it, where the test plays the plug-in's
    // part.
    ExpectGLErrors(2);
    api.glEnable(0xFFFF);
    LogCapture log;
    // Beginning the event reports the glEnable error right away, so it isn't mixed up with what
    // the plug-in does next.
    m_Device->BeginPluginEvent();
    api.glDisable(0xFFFF);
    m_Device->EndPluginEvent();
    const std::vector<CapturedLogEntry> entries = log.Entries();
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(kPluginEnumError, entries[0].message);
    EXPECT_EQ(kPluginEnumError, entries[1].message);
    // The messages are identical, so the logged line is what tells an engine error from a plug-in
    // error.
    EXPECT_NE(entries[0].line, entries[1].line) << "each side of the event names its own check";
}

TEST_F(GfxDeviceGLESContextTest, AFrameRenderedOnAnotherThreadEqualsTheMainThreadsFrame)
{
    // Needed here for the program; the frame itself goes into the device's render texture made
    // below.
    BindDrawState();
    GLApiWrapper& api = m_Device->GetApi();
    const TextureID texture = m_Device->CreateTextureID();
    RenderSurface* color = m_Device->CreateRenderColorSurface(texture, kContextFrameSize, kContextFrameSize, 1, 1, 2, 0, 0);
    RenderSurface* depth = m_Device->CreateRenderDepthSurface(0, kContextFrameSize, kContextFrameSize, 1, 2, 2, 0);
    ASSERT_NE(nullptr, color);
    ASSERT_NE(nullptr, depth);
    // The device clears its render texture and the triangle is drawn into the targets it bound;
    // the test reads the texture back with its own GL calls.
    const auto renderFrame = [&] {
        RenderTargetSetup targets;
        targets.color[0] = color;
        targets.depth = depth;
        targets.colorCount = 1;
        // Requested anew for each frame, so both threads start from the same targets.
        m_Device->SetRenderTargets(targets);
        const ColorRGBAf clear(kContextClearColor[0], kContextClearColor[1], kContextClearColor[2], kContextClearColor[3]);
        m_Device->Clear(7, clear, 1.0f, 0);
        api.UseProgram(m_Program, false);
        // Binds the requested targets; the raw draw that follows relies on them being in place.
        m_Device->BeforeDrawCall();
        api.DrawArrays(0, 0, 3, 1);
        GLint framebuffer = 0;
        // The device picks the framebuffer itself, so the test has to ask GL which one to read
        // from.
        api.glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
        ComparedImage image;
        image.width = image.height = kContextFrameSize;
        image.rgba.resize(size_t(kContextFrameSize) * kContextFrameSize * 4);
        std::vector<uint8_t> rows(image.rgba.size());
        api.glBindFramebuffer(GL_READ_FRAMEBUFFER, GLuint(framebuffer));
        api.glReadPixels(0, 0, kContextFrameSize, kContextFrameSize, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        // The raw glBindFramebuffer above went past the cache. Marking the read binding as unknown
        // makes the next bind through the wrapper reach GL instead of being skipped on a stale
        // record.
        api.m_Framebuffers[kGLReadFramebuffer] = GLObjectHandle {kGLInvalidName, kNoGLContext};
        const size_t rowBytes = size_t(kContextFrameSize) * 4;
        // GL returns the bottom row first while the image starts at the top, so the rows are
        // flipped: y = 0 takes row 31 and y = 31 takes row 0.
        for (int32_t y = 0; y < kContextFrameSize; ++y)
            std::copy_n(rows.data() + size_t(kContextFrameSize - 1 - y) * rowBytes, rowBytes, image.rgba.data() + size_t(y) * rowBytes);
        return image;
    };
    const ComparedImage mainFrame = renderFrame();
    // Has to come before the release: with mode 0 the device keeps its context current, and the
    // renderer thread couldn't take it.
    SetGfxThreadingMode(1);

    GLCallCounter<&GLApiWrapper::glFlush> flushes(api);
    m_Device->ReleaseThreadOwnership();
    // The flush hands the commands issued so far to the driver before the context changes threads.
    EXPECT_EQ(1, flushes.Count());
    EXPECT_EQ(kNoGLContext, GetCurrentGLContext()) << "a threaded device lets the context go";

    ComparedImage threadFrame;
    // The thread stores its results in these locals, and the checks run on the main thread after
    // the join. A fatal assertion inside the lambda would only leave the lambda.
    bool attached = false;
    uint64_t threadContext = kNoGLContext;
    std::thread renderer([&] {
        attached = m_Device->AttachToThread();
        threadContext = GetCurrentGLContext();
        if (attached)
            threadFrame = renderFrame();
        // A context can be current on one thread at a time, so the renderer has to let go before
        // the main thread can take it back. This runs even if attaching failed.
        m_Device->ReleaseThreadOwnership();
        m_Device->ReleaseWorkerThread();
    });
    renderer.join();
    // Taken back before the fatal assertion below, so that TearDown has a current context for its
    // GL calls even when the test stops there.
    m_Device->AcquireThreadOwnership();
    EXPECT_EQ(GetMasterHandle(), GetCurrentGLContext());
    ASSERT_TRUE(attached);
    EXPECT_EQ(GetMasterHandle(), threadContext);

    const ImageCompareResult result = CompareImages(threadFrame, mainFrame, ImageCompareOptions());
    // Two equal but empty frames would match as well, which is why two pixels are checked next.
    // Pixel (12, 12) lies in the triangle and has full red, which the clear colour lacks.
    EXPECT_EQ(kImagesMatch, result.status) << result.message;
    // The frame is the scene, not a clear alone: the triangle's colour and the clear colour.
    EXPECT_EQ(255, mainFrame.Pixel(kContextFrameSize / 2 - 4, kContextFrameSize / 2 - 4)[0]);
    // The corner lies outside the triangle and shows the clear colour's green.
    EXPECT_EQ(64, mainFrame.Pixel(0, 0)[1]);

    DestroyTargets(color, depth);
}

TEST_F(GfxDeviceGLESContextTest, ReleasingASingleThreadedDeviceFlushesAndKeepsTheContext)
{
    GLCallCounter<&GLApiWrapper::glFlush> flushes(m_Device->GetApi());
    GLCallCounter<&GLApiWrapper::glFinish> finishes(m_Device->GetApi());
    // The threading mode is still 0 here, so releasing flushes but leaves the context current. The
    // explicit Flush adds the second counted call.
    m_Device->ReleaseThreadOwnership();
    m_Device->Flush();
    EXPECT_EQ(2, flushes.Count());
    EXPECT_EQ(GetMasterHandle(), GetCurrentGLContext());
    m_Device->FinishRendering();
    EXPECT_EQ(1, finishes.Count());
}

TEST_F(GfxDeviceGLESContextTest, TakingOwnershipMakesTheMainContextCurrentAndFailsWithoutOne)
{
    // Leaves this thread without a context, so the handle checked below can only come from
    // TakeThreadOwnership.
    ASSERT_TRUE(m_Display.MakeCurrentOnThread(nullptr));
    EXPECT_TRUE(m_Device->TakeThreadOwnership());
    EXPECT_EQ(GetMasterHandle(), GetCurrentGLContext());

    // With no main context recorded in the display there is nothing to make current, and the call
    // reports failure.
    m_Display.SetCurrentGraphicsContext(nullptr);
    EXPECT_FALSE(m_Device->TakeThreadOwnership());
    // Restored so that teardown finds the master context in the display again.
    m_Display.SetCurrentGraphicsContext(GetMaster());
}

TEST_F(GfxDeviceGLESContextTest, MakingTheCurrentContextActiveAgainMakesNoSwitchButForgetsTheCache)
{
    BindDrawState();
    GLApiWrapper& api = m_Device->GetApi();
    GLCallCounter<&GLApiWrapper::glFinish> switches(api); // the display seam finishes the context it leaves
    GLCallCounter<&GLApiWrapper::glUseProgram> programs(api);
    // Gives the device a scissor record to lose; without it the check after the switch would hold
    // trivially.
    m_Device->SetScissorRect(RectInt {0, 0, 4, 4});
    m_Device->SetActiveContext(GetMaster());
    EXPECT_EQ(0, switches.Count());
    EXPECT_EQ(GetMasterHandle(), GetCurrentGLContext());
    // GL's scissor test went back to its default with the rest; the device's record goes with it.
    EXPECT_FALSE(m_Device->IsScissorEnabled());
    // Discards whatever SetActiveContext called itself. The one call counted next is Rebind's,
    // which shows that the cached program was forgotten although the context stayed the same.
    programs.Reset();
    Rebind();
    EXPECT_EQ(1, programs.Count());
}

TEST_F(GfxDeviceGLESContextTest, SurfacesAndTexturesAreLabelledThroughTheirGLObjects)
{
    GLApiWrapper& api = m_Device->GetApi();
    // Labels depend on an optional extension, so both the capability flag and the entry point have
    // to be there.
    if (!GetGpuCapabilities().gles.hasDebugLabels || api.glGetObjectLabelEXT == nullptr)
        GTEST_SKIP() << "the driver has no GL_EXT_debug_label";
    const TextureID texture = m_Device->CreateTextureID();
    RenderSurface* color = m_Device->CreateRenderColorSurface(texture, kContextFrameSize, kContextFrameSize, 1, 1, 2, 0, 0);
    RenderSurface* depth = m_Device->CreateRenderDepthSurface(0, kContextFrameSize, kContextFrameSize, 1, 2, 2, 0);
    ASSERT_NE(nullptr, color);
    ASSERT_NE(nullptr, depth);
    const TextureGLES* record = FindTextureGLES(texture);
    ASSERT_NE(nullptr, record);
    // The depth surface was made with texture id 0 and keeps its storage in a renderbuffer, so its
    // label is looked up under a different object type than the colour surface's.
    const uint32_t renderbuffer = static_cast<RenderSurfaceGLES*>(depth)->renderbuffer;
    ASSERT_NE(0u, renderbuffer);
    // Reads a label back from GL itself. The string is cut to the length GL reports, and 64 bytes
    // hold every label used here.
    const auto labelOf = [&](GLenum identifier, uint32_t name) {
        char text[64] = {};
        GLsizei length = 0;
        api.glGetObjectLabelEXT(identifier, name, sizeof(text), &length, text);
        return std::string(text, size_t(length));
    };

    GLCallCounter<&GLApiWrapper::glLabelObjectEXT> labels(api);
    m_Device->SetRenderSurfaceName(m_Device->GetBackBufferColorSurface(), "window");
    m_Device->SetRenderSurfaceName(nullptr, "none");
    m_Device->SetTextureName(m_Device->CreateTextureID(), "no record");
    EXPECT_EQ(0, labels.Count()) << "a window surface and a texture without a GL record have nothing to label";
    // The entry point is still loaded, so this shows that the flag alone stops the call. The
    // capabilities are global, so the flag is switched back on right after.
    GetGpuCapabilities().gles.hasDebugLabels = false;
    m_Device->SetRenderSurfaceName(color, "off");
    EXPECT_EQ(0, labels.Count());
    GetGpuCapabilities().gles.hasDebugLabels = true;

    m_Device->SetRenderSurfaceName(color, "shadow map");
    m_Device->SetRenderSurfaceName(depth, "depth buffer");
    EXPECT_EQ(2, labels.Count());
    EXPECT_EQ("shadow map", labelOf(GL_TEXTURE, record->glName));
    EXPECT_EQ("depth buffer", labelOf(GL_RENDERBUFFER, renderbuffer));
    m_Device->SetTextureName(texture, "albedo");
    // The surface and the texture id share one GL texture, so "albedo" replaces "shadow map".
    EXPECT_EQ("albedo", labelOf(GL_TEXTURE, record->glName));

    // A buffer's GL buffer and a linked GLSL program's GL program; a program of another kind and a
    // null buffer label nothing.
    GfxBufferDesc desc;
    // Has to equal the size of the zeros array, which supplies the buffer's first contents.
    desc.m_Size = 64;
    const uint8_t zeros[64] = {};
    GfxBuffer* buffer = m_Device->CreateBuffer(desc, zeros, 0);
    ASSERT_NE(nullptr, buffer);
    m_Device->SetBufferName(buffer, "vertices");
    EXPECT_EQ("vertices", labelOf(GL_BUFFER_OBJECT_EXT, static_cast<BufferGLES*>(buffer)->GetGLName()));
    const GLSLTestVariant unlit = GetGLSLTestVariant("Test/Unlit", kGLContextLevelCore45);
    GpuProgramCreationRecord record2;
    record2.m_ShaderName = unlit.name;
    GpuProgramGLES* program = new GpuProgramGLES();
    CreateGLSLGpuProgram(*program, 6, unlit.text.c_str(), unlit.text.size(), record2);
    // An unsupported program has no usable GL program to label, so the test stops here if the
    // shader failed to build.
    ASSERT_TRUE(program->IsSupported());
    m_Device->SetGpuProgramName(program, "unlit");
    EXPECT_EQ("unlit", labelOf(GL_PROGRAM_OBJECT_EXT, program->m_GLProgram));
    labels.Reset();
    // A plain GpuProgram is not the GLSL kind and has no GL program name, so naming it must make
    // no label call.
    GpuProgram other;
    m_Device->SetGpuProgramName(&other, "not GLSL");
    m_Device->SetBufferName(nullptr, "none");
    EXPECT_EQ(0, labels.Count());
    // The device takes the heap-allocated program back, so the test doesn't delete it.
    m_Device->DestroyGpuProgram(program);
    m_Device->DeleteBuffer(buffer);

    // These surfaces were never set as targets, so they can go without switching back to the
    // window first.
    m_Device->DestroyRenderSurface(color);
    m_Device->DestroyRenderSurface(depth);
}
