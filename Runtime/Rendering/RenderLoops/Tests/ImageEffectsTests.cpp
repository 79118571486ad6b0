// A camera's image effects: the lists' order by component position, moving instead of
// duplicating, the chain's temporaries (formats, the sRGB flag, the copy back into a destination
// that is also the source), the two lists run at their own points, and a chain whose callbacks
// change the camera's lists while it runs.
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Rendering/Camera/CameraStack.h"
#include "Runtime/Rendering/Camera/CameraRenderer.h"
#include "Runtime/Rendering/Camera/CameraStackRenderState.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Camera/Tests/CameraStackTestFixture.h"
#include "Runtime/Rendering/RenderLoops/ForwardRenderLoop.h"
#include "Runtime/Rendering/RenderLoops/ImageEffects.h"
#include "Runtime/Rendering/RenderLoops/RenderLoop.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
/// One call of an effect: which effect, what it read and wrote, and the output as it was then.
struct ImageEffectCall
{
    // The userData the filter was registered with. The tests compare this pointer with the
    // fixture's components to tell which effect ran.
    Object* effect = nullptr;
    RenderTexture* input = nullptr;
    RenderTexture* output = nullptr;
    // Format, flags, name and texel height are copied during the call, because a temporary goes
    // back to the pool when the chain is done with it. The -1 stays when the output is null, which
    // stands for the back buffer.
    int32_t outputFormat = -1;
    uint32_t outputFlags = 0;
    std::string outputName;
    /// Negative when the output is marked as stored upside down (blits from it flip).
    float outputTexelHeight = 0.0f;
};

struct ImageEffectsTestLog
{
    std::vector<ImageEffectCall> calls;
    /// Run by the callback after recording, once (the edit a script's OnRenderImage makes).
    std::function<void()> onCall;
};

ImageEffectsTestLog& EffectsLog()
{
    // The callbacks are plain functions and cannot capture the fixture, so they find the log
    // through this one shared instance. SetUp and TearDown both reset it, which keeps one test's
    // calls out of the next.
    static ImageEffectsTestLog log;
    return log;
}

void RecordImageEffect(Object* userData, Object* source, Object* destination)
{
    ImageEffectCall call;
    call.effect = userData;
    // These casts are unchecked: the chain hands over its source, its destination or a temporary,
    // all of them render textures here.
    call.input = static_cast<RenderTexture*>(source);
    call.output = static_cast<RenderTexture*>(destination);
    if (call.output != nullptr)
    {
        call.outputFormat = call.output->GetColorFormat();
        call.outputFlags = call.output->GetFlags();
        call.outputName = call.output->GetName();
        float texelWidth = 0.0f;
        // The call fills in both sizes, but only the height carries the sign that marks the stored
        // orientation.
        call.output->GetTexelSize(texelWidth, call.outputTexelHeight);
    }
    // Recorded before the edit runs, so the call is in the log even when the edit destroys the
    // camera whose chain is running.
    EffectsLog().calls.push_back(call);
    // The exchange empties the hook before the edit is called, so the following effects of the
    // same chain do not repeat it. The local copy also keeps the closure alive while it runs.
    if (std::function<void()> edit = std::exchange(EffectsLog().onCall, nullptr))
        edit();
}

/// A second callback, so that one behaviour can register two effects.
void RecordOtherImageEffect(Object* userData, Object* source, Object* destination)
{
    // What matters is the different function address: with the same userData and the same
    // callback, adding a filter moves the existing entry instead of adding a second one.
    RecordImageEffect(userData, source, destination);
}

int ImageEffectsTestLinearColorSpace()
{
    return 1;
}

class ImageEffectsTest : public CameraStackTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, because everything below is made with its helpers.
        CameraStackTest::SetUp();
        EffectsLog() = {};
        m_GameObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
        m_GameObject->Reset();
        Adopt(m_GameObject);
        // Components 0 to 3 of one GameObject (never activated): effects register on their behalf.
        for (int32_t index = 0; index < 4; ++index)
        {
            Camera& component = MakeCamera(0.0f);
            // Appended and stored in the same order, so m_Components[i] is the component at index
            // i, and the tests can use the two numbers as one.
            m_GameObject->AppendComponent(component);
            m_Components.push_back(&component);
        }
    }
    void TearDown() override
    {
        // The render manager may still point at m_State, a member of this fixture, and the colour
        // space hook would stay in force for the next test. Both are taken back before the fixture
        // goes away.
        GetRenderManager()->SetCurrentStackState(nullptr);
        SetActiveColorSpaceHook(nullptr);
        EffectsLog() = {};
        // The components leave their GameObject before the fixture destroys them.
        for (Camera* component : m_Components)
            m_GameObject->RemoveComponentAtIndex(m_GameObject->GetComponentIndex(component));
        CameraStackTest::TearDown();
    }

    // Makes a new filter value on each call. Removal and moving find the entry by its component
    // and callback, so a test can remove an effect by building the same filter again, without
    // keeping the one it added.
    ImageFilter Effect(int32_t component, bool opaque = false, bool toLDR = false,
        RenderImageCallback callback = &RecordImageEffect) const
    {
        ImageFilter filter;
        filter.userData = m_Components[size_t(component)];
        filter.callback = callback;
        filter.opaque = opaque ? 1 : 0;
        filter.transformsToLDR = toLDR ? 1 : 0;
        return filter;
    }
    // Turns a list into component indices in list order. A component with two effects shows up
    // twice, as in {2, 2, 3}.
    std::vector<int32_t> ListComponents(int32_t list) const
    {
        std::vector<int32_t> indices;
        for (const ImageFilter& filter : m_Filters.GetList(list))
            indices.push_back(m_GameObject->GetComponentIndex(static_cast<Component*>(filter.userData)));
        return indices;
    }
    // The effects in the order they were called. Camera events recorded by
    // RecordImageEffectPhaseEvent appear in the same sequence.
    std::vector<Object*> CalledEffects() const
    {
        std::vector<Object*> effects;
        for (const ImageEffectCall& call : EffectsLog().calls)
            effects.push_back(call.effect);
        return effects;
    }
    RenderTexture* MakeTarget(int32_t colorFormat)
    {
        RenderTextureDescriptor desc = Desc(64, 32);
        desc.colorFormat = colorFormat;
        return MakeRenderTexture(desc);
    }
    void RunFinalList(RenderTexture* source, RenderTexture* destination)
    {
        RunImageEffectChain(GetGlobalShaderState(), source, destination, m_Filters, ImageFilters::kFinalList);
    }
    /// Makes `camera` the current camera of a one-camera stack.
    void MakeCurrent(Camera& camera)
    {
        // The steps depend on each other: the stack is built first, the state is set up from it,
        // the camera is chosen, and only then is the state handed to the render manager. Stack
        // array and state are fixture members because the render manager uses the state after this
        // returns.
        CameraIDList list;
        list.push_back(camera.GetInstanceID());
        BuildCameraStacks(list, m_Stacks);
        m_State.Init();
        m_State.Setup(m_Stacks[0], true);
        m_State.SetCamera(&camera);
        GetRenderManager()->SetCurrentStackState(&m_State);
    }

    GameObject* m_GameObject = nullptr;
    std::vector<Camera*> m_Components;
    // Lists that belong to no camera, for tests that run a chain directly. Tests that go through a
    // camera's own rendering register on the camera instead.
    ImageFilters m_Filters{kMemRenderer};
    CameraStackArray m_Stacks;
    CameraStackRenderState m_State;
};

TEST_F(ImageEffectsTest, ListsFollowComponentOrderAndMoveInsteadOfDuplicating)
{
    struct Step
    {
        const char* what;
        int32_t component;
        bool opaque;
        RenderImageCallback callback;
        bool remove;
        // Component indices expected in each list after the step; both are checked every time, so
        // an effect left behind in its old list is noticed.
        std::vector<int32_t> finalList;
        std::vector<int32_t> opaqueList;
    };
    // The steps share m_Filters and build on each other, so their order matters. For example, the
    // fifth step finds {1, 2, 3} in the final list and takes 1 out of it, leaving {2, 3} there and
    // {1} in the opaque list.
    const Step steps[] = {
        {"3 first", 3, false, &RecordImageEffect, false, {3}, {}},
        {"1 goes before 3", 1, false, &RecordImageEffect, false, {1, 3}, {}},
        {"2 between them", 2, false, &RecordImageEffect, false, {1, 2, 3}, {}},
        {"1 again moves, no duplicate", 1, false, &RecordImageEffect, false, {1, 2, 3}, {}},
        {"1 turned opaque moves to the opaque list", 1, true, &RecordImageEffect, false, {2, 3}, {1}},
        {"a second effect of 2 follows its first", 2, false, &RecordOtherImageEffect, false, {2, 2, 3}, {1}},
        {"0 goes to the front", 0, false, &RecordImageEffect, false, {0, 2, 2, 3}, {1}},
        {"removing 2's first effect keeps the rest in order", 2, false, &RecordImageEffect, true, {0, 2, 3}, {1}},
        {"removing 1 empties the opaque list", 1, true, &RecordImageEffect, true, {0, 2, 3}, {}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        // The opaque flag picks the list but is not part of what identifies the effect; otherwise
        // turning 1 opaque would leave its old entry in the final list.
        const ImageFilter filter = Effect(step.component, step.opaque, false, step.callback);
        if (step.remove)
            m_Filters.RemoveImageFilter(filter);
        else
            m_Filters.AddImageFilter(filter);
        EXPECT_EQ(ListComponents(ImageFilters::kFinalList), step.finalList);
        EXPECT_EQ(ListComponents(ImageFilters::kOpaqueList), step.opaqueList);
    }
}

TEST_F(ImageEffectsTest, EffectsRunInComponentOrderThroughOneTemporaryIntoTheDestination)
{
    RenderTexture* source = MakeTarget(kRTFormatColor8888);
    RenderTexture* destination = MakeTarget(kRTFormatColor8888);
    // Registered in reverse, so that running 1 before 3 can only come from the component order.
    m_Filters.AddImageFilter(Effect(3));
    m_Filters.AddImageFilter(Effect(1));
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    // The pool is shared and may have made textures before, so the test counts the difference and
    // not the total.
    const int32_t createdBefore = pool.GetCreatedCount();

    RunFinalList(source, destination);

    // Asserted, not just expected, because the lines below index both calls.
    ASSERT_EQ(CalledEffects(), (std::vector<Object*>{m_Components[1], m_Components[3]}));
    const ImageEffectCall& first = EffectsLog().calls[0];
    const ImageEffectCall& last = EffectsLog().calls[1];
    EXPECT_EQ(first.input, source);
    ASSERT_NE(first.output, nullptr);
    EXPECT_NE(first.output, destination);
    EXPECT_EQ(first.outputName, "ImageEffects Temp");
    EXPECT_LT(first.outputTexelHeight, 0.0f)
        << "drawn through the flipped projection, its top row comes first: the next blit of it turns it back";
    EXPECT_EQ(last.input, first.output) << "the second effect reads what the first wrote";
    EXPECT_EQ(last.output, destination);
    // Two effects have one gap between them, so one temporary is enough: source to temporary, then
    // temporary to destination.
    EXPECT_EQ(pool.GetCreatedCount(), createdBefore + 1);
    EXPECT_EQ(pool.GetUsedCount(), 0u) << "the temporary went back to the pool";
}

TEST_F(ImageEffectsTest, OneEffectIntoDistinctOrEqualDestination)
{
    struct Case
    {
        const char* what;
        bool sameTarget;
        bool copiesBack;
    };
    const Case cases[] = {
        {"distinct: straight into the destination, no temporary", false, false},
        {"equal: into a temporary, copied back", true, true},
    };
    m_Filters.AddImageFilter(Effect(1));
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.what);
        // Only the calls are cleared; the effect added above stays registered for both rows.
        EffectsLog().calls.clear();
        RenderTexture* source = MakeTarget(kRTFormatColor8888);
        RenderTexture* destination = row.sameTarget ? source : MakeTarget(kRTFormatColor8888);
        TempRenderTexturePool& pool = *GetTempRenderTexturePool();
        // Read again for each row. The first row makes no temporary, so the second one has no
        // leftover of that row to reuse and must create its own.
        const int32_t createdBefore = pool.GetCreatedCount();
        // Opened inside the loop, so the messages searched below belong to this row alone.
        LogCapture log;

        RunFinalList(source, destination);

        ASSERT_EQ(EffectsLog().calls.size(), 1u);
        const ImageEffectCall& call = EffectsLog().calls[0];
        EXPECT_EQ(call.input, source);
        // With equal targets the effect must not be given the texture it is reading from, so its
        // output differs from the destination exactly when a copy back follows.
        EXPECT_EQ(call.output == destination, !row.copiesBack);
        if (row.copiesBack)
        {
            EXPECT_LT(call.outputTexelHeight, 0.0f) << "the copy back reads it as stored, top row first";
        }
        EXPECT_EQ(pool.GetCreatedCount(), createdBefore + (row.copiesBack ? 1 : 0));
        EXPECT_EQ(pool.GetUsedCount(), 0u);
        // The copy back draws with the built-in copy material, which this test does not load: the
        // blit's own message shows it ran, and only then.
        const std::vector<CapturedLogEntry> entries = log.Entries();
        const bool blitted = std::any_of(entries.begin(), entries.end(),
            [](const CapturedLogEntry& entry) { return entry.message.find("Unable to blit") != std::string::npos; });
        EXPECT_EQ(blitted, row.copiesBack);
    }
}

TEST_F(ImageEffectsTest, AnEmptyChainCopiesInTheLastCameraPixelRectAndPutsTheViewportBack)
{
    // Two cameras of one stack, the right half of a 64 x 32 target each; the device's viewport
    // before the chain is (1, 2, 3, 4).
    RenderTexture* stackTarget = MakeTarget(kRTFormatColor8888);
    Camera& first = MakeCamera(0.0f);
    Camera& last = MakeCamera(1.0f);
    CameraIDList cameras;
    for (Camera* camera : {&first, &last})
    {
        // Both cameras draw into the same texture, which puts them into one stack; the assertion
        // after the build depends on that.
        camera->SetTargetTexture(stackTarget);
        // On the 64 x 32 target this is x = 0.5 * 64 = 32, y = 0, width 32 and height 32, the {32
        // 0 32 32} expected below.
        camera->SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
        cameras.push_back(camera->GetInstanceID());
    }
    BuildCameraStacks(cameras, m_Stacks);
    ASSERT_EQ(m_Stacks.size(), 1u);
    m_State.Init();
    m_State.Setup(m_Stacks[0], true);
    GetRenderManager()->SetCurrentStackState(&m_State);
    RenderTexture* source = MakeTarget(kRTFormatColor8888);
    RenderTexture* destination = MakeTarget(kRTFormatColor8888);
    struct Case
    {
        const char* what;
        Camera* current;
        bool backBuffer;
        // The viewport calls the chain should make, in order. A lone {1 2 3 4} is the restoring
        // call, which comes even when the viewport was not changed for the copy.
        std::vector<std::string> viewports;
    };
    const Case cases[] = {
        {"last camera into a texture: its pixel rect, then the previous viewport", &last, false,
            {"{32 0 32 32}", "{1 2 3 4}"}},
        {"last camera into the back buffer: the viewport is left", &last, true, {"{1 2 3 4}"}},
        {"an earlier camera: the viewport is left", &first, false, {"{1 2 3 4}"}},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.what);
        // Set for each row, because the chain takes the pixel rect only for the last camera of the
        // stack.
        m_State.SetCamera(row.current);
        m_Device->SetViewport(RectInt{1, 2, 3, 4});
        // Cleared after the viewport is set, so the test's own call is not among those compared.
        m_Device->GetTrace().Clear();

        RunFinalList(source, row.backBuffer ? nullptr : destination);

        std::vector<std::string> viewports;
        for (const TracedGfxCall& call : m_Device->GetTrace().GetCalls())
        {
            if (call.slot == kSlotSetViewport)
                viewports.push_back(call.arguments);
        }
        EXPECT_EQ(viewports, row.viewports);
        // The trace shows which calls were made; this checks the state the device is left in.
        EXPECT_EQ(m_Device->GetViewport(), (RectInt{1, 2, 3, 4}));
    }
}

TEST_F(ImageEffectsTest, AfterOpaqueGeometryTheTargetKeepsItsDepthForWhatIsDrawnNext)
{
    // The effect's result is copied back into the camera's target (it is source and destination).
    // After opaque geometry the transparent geometry is still depth-tested against that target, so
    // only its colour may be given up; at the end of the camera both may.
    constexpr int32_t kSlotDiscardContentsForImageEffectsTest = 98;
    struct Case
    {
        const char* what;
        bool opaque;
        int32_t list;
        // Discard calls expected after the effect: one for the colour, a second one when the depth
        // is given up too.
        int32_t discards;
    };
    const Case cases[] = {
        {"after opaque geometry: colour only", true, ImageFilters::kOpaqueList, 1},
        {"at the end: colour and depth", false, ImageFilters::kFinalList, 2},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.what);
        // Resets the hook as well as the calls, so each row starts without an edit from the row
        // before.
        EffectsLog() = {};
        // Local to the row: the fixture's lists would carry the first row's effect along. The
        // opaque flag must agree with row.list, or the chain would find an empty list and no
        // effect would run.
        ImageFilters filters(kMemRenderer);
        filters.AddImageFilter(Effect(1, row.opaque));
        RenderTextureDescriptor desc = Desc(64, 32);
        desc.depthFormat = 2;
        RenderTexture* target = MakeRenderTexture(desc);
        // The depth surface must really exist, otherwise the second row would have no depth to
        // discard and its count would prove nothing.
        ASSERT_TRUE(RenderTexture::EnsureCreated(target));
        ASSERT_NE(target->GetDepthSurface(), nullptr);
        // Only what happens to the target after the effect ran counts.
        EffectsLog().onCall = [this] { m_Device->GetTrace().Clear(); };

        RunImageEffectChain(GetGlobalShaderState(), target, target, filters, row.list);

        ASSERT_EQ(EffectsLog().calls.size(), 1u);
        EXPECT_EQ(m_Device->GetTrace().CountCalls(kSlotDiscardContentsForImageEffectsTest), row.discards);
    }
}

TEST_F(ImageEffectsTest, TemporariesKeepHDRUntilAnEffectTransformsToLDR)
{
    // A floating-point source and an 8-bit destination make the change of format visible in the
    // temporaries between them.
    RenderTexture* source = MakeTarget(kRTFormatColorHalf4);
    RenderTexture* destination = MakeTarget(kRTFormatColor8888);
    m_Filters.AddImageFilter(Effect(1));
    m_Filters.AddImageFilter(Effect(2, false, true));
    m_Filters.AddImageFilter(Effect(3));

    RunFinalList(source, destination);

    ASSERT_EQ(EffectsLog().calls.size(), 3u);
    // Three effects need two temporaries. The first keeps the camera's HDR format, the second is
    // no longer floating point because effect 2 writes LDR, and effect 3 writes straight into the
    // destination.
    EXPECT_EQ(EffectsLog().calls[0].outputFormat, GetCameraTargetFormat(true, false, true));
    EXPECT_TRUE(RenderFormatIsFloat(EffectsLog().calls[0].outputFormat));
    EXPECT_FALSE(RenderFormatIsFloat(EffectsLog().calls[1].outputFormat)) << "the LDR effect's output";
    EXPECT_EQ(EffectsLog().calls[2].input, EffectsLog().calls[1].output);
    EXPECT_EQ(EffectsLog().calls[2].output, destination);
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u);
}

TEST_F(ImageEffectsTest, TemporariesAreShapedAsAskedAndMarkedTopRowFirst)
{
    Camera& camera = MakeCamera(0.0f);
    MakeCurrent(camera);
    TempRenderTexturePool& pool = *GetTempRenderTexturePool();
    // Fixes the size that the getters without a size argument start from: 64 x 32 in full, 32 x 32
    // at half width and 64 x 16 at half height.
    pool.SetPixelSizeOverride(64, 32);
    // Given depth and four samples on purpose: the temporary made like it must come back with
    // depth 0 and one sample, keeping just the size and the cube shape.
    RenderTextureDescriptor cube = Desc(16, 16);
    cube.dimension = kRTDimensionCube;
    cube.depthFormat = 2;
    cube.antiAliasing = 4;
    struct Case
    {
        const char* what;
        // Called inside the loop and not while the table is built, so each temporary is taken and
        // released before the next one is asked for.
        std::function<RenderTexture*()> get;
        int32_t width;
        int32_t height;
        int32_t depthFormat;
        int32_t antiAliasing;
        int32_t dimension;
    };
    const Case cases[] = {
        {"camera-sized", [] { return GetImageEffectTemporary(false); }, 64, 32, 0, 1, kRTDimension2D},
        {"like a cube, without its depth and samples", [&] { return GetImageEffectTemporaryLike(cube, false); }, 16, 16, 0,
            1, kRTDimensionCube},
        {"half width, depth, two samples", [] { return GetImageEffectTemporaryWithFlags(true, false, 2, true, false, false); },
            32, 32, 2, 2, kRTDimension2D},
        {"half height, two-slice array",
            [] { return GetImageEffectTemporaryWithFlags(false, false, 1, false, true, true); }, 64, 16, 0, 1,
            kRTDimension2DArray},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.what);
        RenderTexture* texture = row.get();
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetName(), std::string("ImageEffects Temp"));
        EXPECT_EQ(texture->GetWidth(), row.width);
        EXPECT_EQ(texture->GetHeight(), row.height);
        EXPECT_EQ(texture->GetDescriptor().depthFormat, row.depthFormat);
        EXPECT_EQ(texture->GetDescriptor().antiAliasing, row.antiAliasing);
        EXPECT_EQ(texture->GetDimension(), row.dimension);
        float texelWidth = 0.0f;
        float texelHeight = 0.0f;
        texture->GetTexelSize(texelWidth, texelHeight);
        EXPECT_LT(texelHeight, 0.0f) << "what the effects draw into it lands top row first, as its mark says";
        // Released only after the last check, since the pool is free to hand the texture out again
        // from here on.
        pool.ReleaseTempBuffer(texture);
    }
    // The override sits in the shared pool, not in this fixture, so it would otherwise change the
    // sizes later tests get.
    pool.ClearPixelSizeOverride();
}

TEST_F(ImageEffectsTest, LinearSpaceMarksIntermediateTemporariesSRGBButNotTheCopyBackTemporary)
{
    // Makes the active colour space read as linear for this test; TearDown removes the hook.
    SetActiveColorSpaceHook(&ImageEffectsTestLinearColorSpace);
    // Source and destination are the same texture, so the two effects write two kinds of
    // temporary: the first an intermediate one, the last the one that is copied back.
    RenderTexture* target = MakeTarget(kRTFormatColor8888);
    m_Filters.AddImageFilter(Effect(1));
    m_Filters.AddImageFilter(Effect(2));

    RunFinalList(target, target);

    ASSERT_EQ(EffectsLog().calls.size(), 2u);
    // The flags were copied when the effect was called, so they can be checked although the
    // temporaries are back in the pool.
    EXPECT_NE(EffectsLog().calls[0].outputFlags & kRTFlagSRGB, 0u) << "intermediate";
    EXPECT_EQ(EffectsLog().calls[1].outputFlags & kRTFlagSRGB, 0u) << "made for the equal destination";
}

TEST_F(ImageEffectsTest, EachListRunsOnlyAtItsOwnPoint)
{
    Camera& camera = MakeCamera(0.0f);
    RenderTexture* target = MakeTarget(kRTFormatColor8888);
    camera.SetTargetTexture(target);
    MakeCurrent(camera);
    // One effect in each list, on different components, so a list run at the wrong point shows up
    // as the wrong component.
    m_Filters.AddImageFilter(Effect(1, true));
    m_Filters.AddImageFilter(Effect(2, false));

    RenderOpaqueImageEffects(m_Filters);
    EXPECT_EQ(CalledEffects(), std::vector<Object*>{m_Components[1]});
    // Cleared between the two points, so the second check sees just what the final point ran.
    EffectsLog().calls.clear();
    RenderImageEffects(m_Filters);
    EXPECT_EQ(CalledEffects(), std::vector<Object*>{m_Components[2]});
}

TEST_F(ImageEffectsTest, TheStandardRendererClearsTheCameraOnceWithAnOpaqueEffectBetween)
{
    // The camera's clear comes from the renderer; neither the forward loop nor the opaque effect
    // point in the middle of it clears again.
    struct Case
    {
        const char* what;
        uint32_t clearFlags;
        // Clears expected over the whole render. A second clear from the loop or from the effect
        // point would make the count 2, or 1 in the last row.
        int32_t clears;
    };
    const Case cases[] = {
        {"solid colour", 2, 1},
        {"depth only", Camera::kClearDepthOnly, 1},
        {"nothing", Camera::kClearNothing, 0},
    };
    constexpr int32_t kSlotClearForImageEffectsTest = 8;
    Camera& camera = MakeCamera(0.0f);
    RenderTexture* target = MakeTarget(kRTFormatColor8888);
    camera.SetTargetTexture(target);
    MakeCurrent(camera);
    // Registered on the camera and not in m_Filters, because the renderer is given the camera and
    // runs the lists that camera owns.
    camera.AddImageFilter(Effect(1, true));
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.what);
        EffectsLog().calls.clear();
        camera.SetClearFlags(row.clearFlags);
        // As the camera's render has it when the renderer runs: drawing into its target.
        camera.SetCurrentTargetTexture(target);
        camera.SetupTargetViewport();
        CullResults results;
        // Cleared after the target and viewport are set up, so only calls made by the renderer are
        // counted.
        m_Device->GetTrace().Clear();

        GetStandardCameraRenderer().Render(camera, 1, results);

        EXPECT_EQ(m_Device->GetTrace().CountCalls(kSlotClearForImageEffectsTest), row.clears);
        EXPECT_EQ(CalledEffects(), std::vector<Object*>{m_Components[1]}) << "the opaque point ran";
    }
    // The filter refers to a component of the fixture, so it is taken off the camera before
    // teardown destroys either of them.
    camera.RemoveImageFilter(Effect(1, true));
}

void RecordImageEffectPhaseEvent(Camera&, void* userData)
{
    // Events go into the same log as the effects, which makes their order relative to each other
    // visible. The other fields keep their defaults, since an event has no input or output.
    ImageEffectCall call;
    call.effect = static_cast<Object*>(userData);
    EffectsLog().calls.push_back(call);
}

TEST_F(ImageEffectsTest, ThePhaseRunsItsListBetweenItsTwoCameraEventsAndRetargetsTheCamera)
{
    struct Case
    {
        const char* what;
        bool opaque;
        int32_t before;
        int32_t after;
    };
    const Case cases[] = {
        {"after opaque geometry", true, 12, 13},
        {"at the end", false, 18, 19},
    };
    Camera& camera = MakeCamera(0.0f);
    RenderTexture* target = MakeTarget(kRTFormatColor8888);
    camera.SetTargetTexture(target);
    MakeCurrent(camera);
    // Each event's callback records the event's component as its effect.
    for (int32_t event : {12, 13, 18, 19})
        camera.AddRenderEventCallback(&RecordImageEffectPhaseEvent, m_Components[size_t(event % 4)], event);
    camera.AddImageFilter(Effect(1, true));
    camera.AddImageFilter(Effect(2, false));
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.what);
        EffectsLog().calls.clear();
        // Emptied before each row, so a target found afterwards must have been set by the phase
        // itself.
        camera.SetCurrentTargetTexture(nullptr);

        RenderImageEffectPhase(camera, camera.GetRenderLoop(), row.opaque);

        // The event number modulo 4 picks the component. After opaque geometry: 12 gives 0, the
        // effect is 1, 13 gives 1, so the log reads 0, 1, 1. At the end: 18 gives 2, the effect is
        // 2, 19 gives 3, so it reads 2, 2, 3.
        const std::vector<Object*> expected = {m_Components[size_t(row.before % 4)], m_Components[row.opaque ? 1 : 2],
            m_Components[size_t(row.after % 4)]};
        EXPECT_EQ(CalledEffects(), expected);
        EXPECT_EQ(camera.GetCurrentTargetTexture(), m_State.GetCurrentTarget()) << "the camera draws on where the stack says";
        EXPECT_NE(camera.GetCurrentTargetTexture(), nullptr);
    }
    camera.RemoveImageFilter(Effect(1, true));
    camera.RemoveImageFilter(Effect(2, false));
}

TEST_F(ImageEffectsTest, WithoutImageEffectSupportNoEffectRuns)
{
    GpuCapabilities caps;
    MakeGpuCapabilitiesPreset(GpuCapabilitiesPreset::kLlvmpipeLike, caps);
    // The preset fills in a complete set of capabilities and this takes away render textures
    // alone, so the result depends on that one value.
    caps.renderTextureSupport = 0;
    m_Device->SetCaps(caps);
    Camera& camera = MakeCamera(0.0f);
    MakeCurrent(camera);
    // Both lists are filled, so an empty log means that the effects were held back and not that
    // there was nothing to run.
    m_Filters.AddImageFilter(Effect(1, true));
    m_Filters.AddImageFilter(Effect(2, false));

    RenderOpaqueImageEffects(m_Filters);
    RenderImageEffects(m_Filters);
    EXPECT_TRUE(EffectsLog().calls.empty());
}

TEST_F(ImageEffectsTest, ACallbackThatChangesTheListsDoesNotReachRemovedOrNewEntries)
{
    // The first effect removes the second and registers a new one: the removed effect (whose
    // behaviour may be gone) is skipped, the new one waits for the next run, and the picture still
    // reaches the destination through the last effect.
    RenderTexture* source = MakeTarget(kRTFormatColor8888);
    RenderTexture* destination = MakeTarget(kRTFormatColor8888);
    m_Filters.AddImageFilter(Effect(1));
    m_Filters.AddImageFilter(Effect(2));
    m_Filters.AddImageFilter(Effect(3));
    // Runs inside the first effect's callback, while the chain is under way. Afterwards the final
    // list holds 0, 1 and 3, but this run may call only 1 and 3.
    EffectsLog().onCall = [this] {
        m_Filters.RemoveImageFilter(Effect(2));
        m_Filters.AddImageFilter(Effect(0));
    };

    RunFinalList(source, destination);

    EXPECT_EQ(CalledEffects(), (std::vector<Object*>{m_Components[1], m_Components[3]}));
    ASSERT_EQ(EffectsLog().calls.size(), 2u);
    // Skipping effect 2 must not break the link: effect 3 reads what effect 1 wrote, not a
    // temporary that nobody filled.
    EXPECT_EQ(EffectsLog().calls[1].input, EffectsLog().calls[0].output);
    EXPECT_EQ(EffectsLog().calls[1].output, destination);
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u);

    EffectsLog().calls.clear();
    // The edit was used up in the first run, so this one finds the lists as the edit left them and
    // includes the new effect 0 at the front.
    RunFinalList(source, destination);
    EXPECT_EQ(CalledEffects(), (std::vector<Object*>{m_Components[0], m_Components[1], m_Components[3]}));
}

TEST_F(ImageEffectsTest, ACallbackThatDestroysTheCameraEndsItsChain)
{
    Camera& camera = MakeCamera(0.0f);
    MakeCurrent(camera);
    RenderTexture* source = MakeTarget(kRTFormatColor8888);
    RenderTexture* destination = MakeTarget(kRTFormatColor8888);
    // The effects belong to the camera, so destroying it takes away the very lists the chain is
    // running.
    camera.AddImageFilter(Effect(1));
    camera.AddImageFilter(Effect(2));
    camera.AddImageFilter(Effect(3));
    EffectsLog().onCall = [this, &camera] {
        // Taken out of the fixture's list first, so that teardown does not try to destroy the
        // camera a second time.
        std::erase(m_Cameras, &camera);
        DestroyObjectInstance(&camera);
    };

    RunImageEffectChain(GetGlobalShaderState(), source, destination, camera.GetRenderLoop().GetImageFilters(),
        ImageFilters::kFinalList);

    // Effects 2 and 3 are not called: their entries went with the camera. The temporary that
    // effect 1 wrote must still find its way back to the pool.
    EXPECT_EQ(CalledEffects(), std::vector<Object*>{m_Components[1]});
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u);
}

TEST_F(ImageEffectsTest, AnEffectThatDestroysTheCameraEndsThePhaseWithoutTouchingIt)
{
    struct Case
    {
        const char* what;
        bool opaque;
        int32_t after;
    };
    const Case cases[] = {
        {"after opaque geometry", true, 13},
        {"at the end", false, 19},
    };
    for (const Case& row : cases)
    {
        SCOPED_TRACE(row.what);
        EffectsLog().calls.clear();
        // A new camera for each row, because the effect destroys the one before.
        Camera& camera = MakeCamera(0.0f);
        camera.SetTargetTexture(MakeTarget(kRTFormatColor8888));
        MakeCurrent(camera);
        // Registered only to show that it stays silent: component 3 in the log would mean the
        // phase went on to use the destroyed camera.
        camera.AddRenderEventCallback(&RecordImageEffectPhaseEvent, m_Components[3], row.after);
        camera.AddImageFilter(Effect(1, row.opaque));
        // Kept before the phase runs, because afterwards the reference is dangling and the camera
        // can only be looked up by its ID.
        const int32_t id = camera.GetInstanceID();
        EffectsLog().onCall = [this, &camera] {
            std::erase(m_Cameras, &camera);
            DestroyObjectInstance(&camera);
        };

        // The false result tells the caller that the camera is gone and must not be used any
        // further.
        EXPECT_FALSE(RenderImageEffectPhase(camera, camera.GetRenderLoop(), row.opaque));

        EXPECT_EQ(FindRegisteredObject(id), nullptr);
        EXPECT_EQ(CalledEffects(), std::vector<Object*>{m_Components[1]}) << "the event after the effects is not raised";
        EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u);
        // The state was told about this camera by MakeCurrent; the pointer is dropped so that it
        // does not reach the next row.
        m_State.SetCamera(nullptr);
    }
}

TEST_F(ImageEffectsTest, ALastEffectRemovedMidChainStillLeavesThePictureInTheDestination)
{
    RenderTexture* source = MakeTarget(kRTFormatColor8888);
    RenderTexture* destination = MakeTarget(kRTFormatColor8888);
    m_Filters.AddImageFilter(Effect(1));
    m_Filters.AddImageFilter(Effect(2));
    // Effect 2 is removed while effect 1 runs. By then effect 1 has been given a temporary, since
    // another effect was due after it, so the picture is not yet in the destination.
    EffectsLog().onCall = [this] { m_Filters.RemoveImageFilter(Effect(2)); };
    LogCapture log;

    RunFinalList(source, destination);

    EXPECT_EQ(CalledEffects(), std::vector<Object*>{m_Components[1]});
    const std::vector<CapturedLogEntry> entries = log.Entries();
    // The copy material is not loaded here, so the blit's own message is the sign that the chain
    // attempted the final copy.
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(),
        [](const CapturedLogEntry& entry) { return entry.message.find("Unable to blit") != std::string::npos; }))
        << "the first effect's output is copied into the destination";
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), 0u);
}
} // namespace
