// The update manager on a recording device: the modes and their frames, the frame guard, the
// script requests and their cap, batches drawn with six vertices a zone, double buffering with its
// copies, cube faces and volume slices, the initialisation draws and the pass checks.
#include "Runtime/Rendering/CustomRenderTextures/Tests/CustomRenderTextureTestFixture.h"

#include <string>

#include "Runtime/Core/Callbacks/CallbackRegistry.h"
#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/Objects/Managers/GlobalManagerTable.h"
#include "Runtime/Player/Loop/FrameRenderingServices.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "Runtime/Rendering/Shaders/ErrorShader.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Rendering/Shaders/ShaderPropertyNames.h"
#include "Tests/ShaderFixtures/CRTCounterFixtureShader.h"
#include "Tests/ShaderFixtures/ShaderFixtureFile.h"

namespace
{
// Builds a zone record for the tables below. A call that names no pass leaves it at -1, and such
// zones are still drawn, unlike the pass 7 used further down, which the material lacks.
CustomRenderTextureUpdateZoneRecord CrtZone(float x, float y, float z, float sx, float sy, float sz, int32_t pass = -1,
    bool swap = false)
{
    CustomRenderTextureUpdateZoneRecord zone;
    zone.center[0] = x;
    zone.center[1] = y;
    zone.center[2] = z;
    zone.size[0] = sx;
    zone.size[1] = sy;
    zone.size[2] = sz;
    zone.pass = pass;
    // The record holds its swap flag as a number, so the bool becomes exactly 1 or 0.
    zone.needsSwap = swap ? 1 : 0;
    return zone;
}

// Reduces the draws to their vertex totals in drawing order, so one vector comparison checks both
// how the zones were batched and how many batches there were. At six vertices a zone, {12, 18}
// reads as two zones and then three.
std::vector<int32_t> CrtVertexCounts(const std::vector<CrtTestEvent>& draws)
{
    std::vector<int32_t> counts;
    for (const CrtTestEvent& draw : draws)
        counts.push_back(draw.vertices);
    return counts;
}
} // namespace

// Each case loads a fresh texture, files its script requests before the first frame, then runs as
// many frames as drawsPerFrame has entries and compares the draw count of each.
TEST_F(CustomRenderTextureManagerTest, EachModeUpdatesInTheFramesItNames)
{
    Material& material = MakeMaterial(kShaderFixtureTwoPass, "Test/CRTCounter");
    const struct
    {
        const char* name;
        int32_t mode;
        float period;
        int32_t scriptUpdates;
        float deltaTime;
        // The length of this list also sets how many frames the case runs. The trailing zeros
        // matter: they show that an update is not repeated in later frames.
        std::vector<int32_t> drawsPerFrame;
    } cases[] = {
        {"mode 0 updates once after loading", 0, 0.0f, 0, 0.02f, {1, 0, 0, 0}},
        {"mode 1 with period 0 updates every frame", 1, 0.0f, 0, 0.02f, {1, 1, 1, 1}},
        // 0.04, 0.08, 0.12: due; the accumulator restarts at 0 and the excess 0.02 is dropped.
        {"mode 1 with period 0.1 drops the excess", 1, 0.1f, 0, 0.04f, {0, 0, 1, 0, 0, 1}},
        {"mode 2 does nothing on its own", 2, 0.0f, 0, 0.02f, {0, 0}},
        {"mode 2 with Update(3) draws 3 times", 2, 0.0f, 3, 0.02f, {3, 0}},
        {"mode 1 ignores Update(3)", 1, 0.0f, 3, 0.02f, {1, 1}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CustomRenderTexture& texture = MakeCustomTexture("CRT0", 64, 64, [&](CustomRenderTexture& t) {
            t.SetMaterial(material.GetInstanceID());
            t.SetUpdateMode(c.mode);
            t.SetUpdatePeriod(c.period);
        });
        // Called for every case, with 0 where no request is wanted. The mode 1 case passes 3 and
        // still expects one draw a frame, so only its own schedule counts there.
        texture.Update(c.scriptUpdates);
        std::vector<int32_t> counts;
        // DrawsOfFrame clears the device's records first, so each entry counts the draws of that
        // frame alone.
        for (size_t frame = 0; frame < c.drawsPerFrame.size(); ++frame)
            counts.push_back(int32_t(DrawsOfFrame(c.deltaTime).size()));
        EXPECT_EQ(counts, c.drawsPerFrame);
        DestroyObjectInstance(&texture);
        // MakeCustomTexture puts the newest texture at the front of m_Objects, so the front entry
        // is the one just destroyed. Left there, TearDown would destroy it a second time.
        m_Objects.erase(m_Objects.begin());
        // Destroying the texture must also take it out of the manager, or the next case would run
        // with a stale pointer in the list.
        EXPECT_TRUE(Manager().GetRegistered().empty());
    }
}

// The frame guard is tried with a request waiting: the repeated frame number must neither run the
// request nor lose it. Zero and negative counts, and settings that do not change, must then file
// no work.
TEST_F(CustomRenderTextureManagerTest, ARepeatedFrameAndEmptyRequestsDoNothing)
{
    Material& material = MakeMaterial(kShaderFixtureTwoPass, "Test/CRTCounter");
    CustomRenderTexture& texture = MakeCustomTexture("CRT0", 64, 64, [&](CustomRenderTexture& t) {
        t.SetMaterial(material.GetInstanceID());
        t.SetUpdateMode(2);
    });
    // Runs the work that loading files, so the later counts come from the script requests alone.
    // It also makes m_Frame the number of a frame that has already run.
    Frame();
    texture.Update(2);
    m_Device->events.clear();
    // Calls the manager directly because Frame would raise m_Frame first. The same number is
    // passed again on purpose.
    Manager().Update(m_Frame, 0.02f);
    EXPECT_TRUE(m_Device->events.empty()) << "the frame already ran";
    // The two updates requested before the repeated call are still there and run under the next
    // frame number.
    EXPECT_EQ(DrawsOfFrame().size(), 2u);
    texture.Update(0);
    // A negative count must not reduce or corrupt the pending number; like 0, it leaves nothing to
    // draw.
    texture.Update(-5);
    EXPECT_TRUE(DrawsOfFrame().empty());
    // A setting given its current value files nothing; a new one re-files the texture.
    texture.SetUpdateMode(2);
    texture.SetCubemapFaceMask(-1);
    EXPECT_TRUE(Manager().GetPendingUpdate().empty());
    // Going from mode 2 to mode 0 is a real change, so the texture is filed for one update, which
    // the next frame draws.
    texture.SetUpdateMode(0);
    EXPECT_EQ(Manager().GetPendingUpdate().size(), 1u);
    EXPECT_EQ(DrawsOfFrame().size(), 1u);
}

// Asks for the largest count an int32_t can hold. The frame must stop at kMaxUpdatesPerFrame, say
// so in the log, and drop the rest instead of spreading it over later frames.
TEST_F(CustomRenderTextureManagerTest, AnEndlessUpdateCountIsCappedWithAWarning)
{
    Material& material = MakeMaterial(kShaderFixtureTwoPass, "Test/CRTCounter");
    CustomRenderTexture& texture = MakeCustomTexture("CRT0", 16, 16, [&](CustomRenderTexture& t) {
        t.SetMaterial(material.GetInstanceID());
        t.SetUpdateMode(2);
    });
    texture.Update(INT32_MAX);
    // The capture starts after the request, so the warning it finds comes from the frame that runs
    // the updates, not from the call to Update.
    LogCapture log;
    EXPECT_EQ(DrawsOfFrame().size(), size_t(CustomRenderTextureManager::kMaxUpdatesPerFrame));
    EXPECT_TRUE(log.Contains("Custom Render Texture CRT0: 2147483647 updates requested for one frame; only 256 are run."));
    EXPECT_TRUE(DrawsOfFrame().empty()) << "the excess is not carried into the next frame";
}

// Checks the two reasons a run of zones is split. Reaching sixteen zones starts a new draw without
// a copy; a zone that asks for a swap starts a new draw with a copy before it. Every update also
// begins with one copy.
TEST_F(CustomRenderTextureManagerTest, ZoneRunsDrawSixVerticesAZoneAndASwapCopiesBetweenThem)
{
    Material& material = MakeMaterial(kShaderFixtureTwoPass, "Test/CRTCounter");
    const struct
    {
        const char* name;
        std::vector<CustomRenderTextureUpdateZoneRecord> zones;
        std::vector<int32_t> vertices;
        int32_t copies;
    } cases[] = {
        {"no zones: the whole texture", {}, {6}, 1},
        {"twenty zones: 16 + 4", std::vector<CustomRenderTextureUpdateZoneRecord>(20, CrtZone(0.5f, 0.5f, 0.5f, 0.1f, 0.1f, 1)),
            {96, 24}, 1},
        {"a swap on the third of five: 2 + 3 with a copy between",
            {CrtZone(0.1f, 0.1f, 0, 0.1f, 0.1f, 1), CrtZone(0.2f, 0.1f, 0, 0.1f, 0.1f, 1),
                CrtZone(0.3f, 0.1f, 0, 0.1f, 0.1f, 1, -1, true), CrtZone(0.4f, 0.1f, 0, 0.1f, 0.1f, 1),
                CrtZone(0.5f, 0.1f, 0, 0.1f, 0.1f, 1)},
            {12, 18}, 2},
        {"a swap on the first zone adds no copy", {CrtZone(0.5f, 0.5f, 0, 0.1f, 0.1f, 1, -1, true)}, {6}, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CustomRenderTexture& texture = MakeCustomTexture("CRT0", 32, 32, [&](CustomRenderTexture& t) {
            t.SetMaterial(material.GetInstanceID());
            t.SetUpdateMode(2);
            t.SetDoubleBuffered(true);
            t.SetUpdateZones(c.zones.data(), int32_t(c.zones.size()));
        });
        // Uses up the work filed by loading before the request is made, so that the copies and
        // draws read below belong to the one requested update.
        Frame();
        texture.Update(1);
        const std::vector<CrtTestEvent> draws = DrawsOfFrame();
        EXPECT_EQ(CrtVertexCounts(draws), c.vertices);
        // DrawsOfFrame cleared the events before its frame, so these copies come from the same
        // frame as the draws above.
        const std::vector<CrtTestEvent> copies = m_Device->Of(CrtTestEvent::kCopy);
        ASSERT_EQ(int32_t(copies.size()), c.copies);
        RenderTexture* second = texture.GetDoubleBufferTexture();
        ASSERT_NE(second, nullptr);
        for (const CrtTestEvent& copy : copies)
        {
            // The direction matters. Draws write to the second buffer, so the newest result is
            // there and is copied into the texture for the shader to read. A copy the other way
            // would overwrite that result with older contents.
            EXPECT_EQ(copy.source, second->GetTextureID());
            EXPECT_EQ(copy.destination, texture.GetTextureID());
        }
        for (const CrtTestEvent& draw : draws)
            EXPECT_EQ(draw.target, second->GetColorSurface()) << "updates draw into the second buffer";
        if (c.copies == 2)
        {
            // copy, draw, copy, draw.
            ASSERT_EQ(m_Device->events.size(), 4u);
            EXPECT_EQ(m_Device->events[2].kind, CrtTestEvent::kCopy);
        }
        DestroyObjectInstance(&texture);
        m_Objects.erase(m_Objects.begin());
    }
}

// Follows the second buffer through its life: made and cleared along with the texture on the first
// frame, replaced when the descriptor changes, and destroyed when double buffering is turned off.
TEST_F(CustomRenderTextureManagerTest, DoubleBufferingInitialisesBothAndBindsTheTextureAsItself)
{
    Material& material = MakeMaterial(kShaderFixtureTwoPass, "Test/CRTCounter");
    CustomRenderTexture& texture = MakeCustomTexture("Counter", 32, 32, [&](CustomRenderTexture& t) {
        t.SetMaterial(material.GetInstanceID());
        t.SetUpdateMode(1);
        t.SetInitializationMode(0);
        t.SetDoubleBuffered(true);
        t.SetInitializationColor(ColorRGBAf(0, 0, 0, 1));
    });
    Frame();
    RenderTexture* second = texture.GetDoubleBufferTexture();
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->GetName(), "Counter_2");
    const std::vector<CrtTestEvent> clears = m_Device->Of(CrtTestEvent::kClear);
    // One clear for each buffer. If only one were initialised, the first copy or the first read
    // could bring in undefined contents.
    ASSERT_EQ(clears.size(), 2u);
    EXPECT_EQ(clears[0].target, second->GetColorSurface());
    EXPECT_EQ(clears[1].target, texture.GetColorSurface());
    EXPECT_EQ(clears[0].color, ColorRGBAf(0, 0, 0, 1));
    EXPECT_EQ(material.GetTexture(PropertyNameToId("_SelfTexture2D")), nullptr)
        << "the texture is bound in the sheet only, never saved into the material";
    EXPECT_EQ(DrawsOfFrame().size(), 1u);
    EXPECT_TRUE(m_Device->Of(CrtTestEvent::kClear).empty()) << "initialisation mode 0 initialises once";

    // A new descriptor makes a new second buffer; the old one is destroyed, not left behind.
    const int32_t oldID = second->GetInstanceID();
    // The surfaces are released before the width changes, so the next frame has to create them
    // again at the new size.
    RenderTexture::Release(&texture);
    texture.SetWidth(48);
    Frame();
    ASSERT_NE(texture.GetDoubleBufferTexture(), nullptr);
    EXPECT_EQ(texture.GetDoubleBufferTexture()->GetWidth(), 48);
    EXPECT_EQ(FindRegisteredObject(oldID), nullptr);
    // The ID is kept because the buffer is destroyed in the next frame. A lookup by ID can then
    // show that it is gone without touching a dangling pointer.
    const int32_t newID = texture.GetDoubleBufferTexture()->GetInstanceID();
    texture.SetDoubleBuffered(false);
    Frame();
    EXPECT_EQ(texture.GetDoubleBufferTexture(), nullptr);
    EXPECT_EQ(FindRegisteredObject(newID), nullptr);
    const std::vector<CrtTestEvent> draws = DrawsOfFrame();
    ASSERT_EQ(draws.size(), 1u);
    // With no second buffer, the update draws straight into the texture's own surface.
    EXPECT_EQ(draws[0].target, texture.GetColorSurface());
}

// The cube part checks that the face mask limits updates but not initialisation. The volume part
// works out the slices a zone covers from its centre and depth, and expects one draw for each
// slice, in rising order.
TEST_F(CustomRenderTextureManagerTest, CubeFacesFollowTheMaskAndVolumeSlicesTheZones)
{
    Material& material = MakeMaterial(kShaderFixtureTwoPass, "Test/CRTCounter");
    CustomRenderTexture& cube = MakeCustomTexture("Cube", 16, 16, [&](CustomRenderTexture& t) {
        t.SetMaterial(material.GetInstanceID());
        t.SetUpdateMode(2);
        t.SetInitializationMode(0);
        // Bits 0 and 2 are set, so the update draws faces 0 and 2 and skips the other four.
        t.SetCubemapFaceMask(0b101);
    }, kRTDimensionCube);
    cube.Update(1);
    const std::vector<CrtTestEvent> cubeDraws = DrawsOfFrame();
    ASSERT_EQ(cubeDraws.size(), 2u);
    EXPECT_EQ(cubeDraws[0].face, 0);
    EXPECT_EQ(cubeDraws[1].face, 2);
    EXPECT_EQ(m_Device->Of(CrtTestEvent::kClear).size(), 6u) << "initialisation covers all six faces";

    const struct
    {
        const char* name;
        std::vector<CustomRenderTextureUpdateZoneRecord> zones;
        int32_t space;
        int32_t firstSlice;
        int32_t sliceCount;
    } cases[] = {
        {"no zones: every slice", {}, 0, 0, 16},
        {"centre 0.5, depth 0.5: slices 4 to 11", {CrtZone(0.5f, 0.5f, 0.5f, 1, 1, 0.5f)}, 0, 4, 8},
        {"pixels: centre 8, depth 4: slices 6 to 9", {CrtZone(8, 8, 8, 16, 16, 4)}, 1, 6, 4},
        {"a range past the volume is limited to it", {CrtZone(0.9f, 0.5f, 0.9f, 1, 1, 0.5f)}, 0, 10, 6},
        {"an empty range draws nothing", {CrtZone(0.5f, 0.5f, 0.5f, 1, 1, 0.0f)}, 0, 8, 0},
        {"a NaN depth from a file draws nothing", {CrtZone(0.5f, 0.5f, NAN, 1, 1, NAN)}, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CustomRenderTexture& volume = MakeCustomTexture("Volume", 8, 8, [&](CustomRenderTexture& t) {
            t.SetMaterial(material.GetInstanceID());
            t.SetUpdateMode(2);
            t.SetUpdateZoneSpace(c.space);
            t.SetUpdateZones(c.zones.data(), int32_t(c.zones.size()));
        }, kRTDimension3D, 16);
        volume.Update(1);
        const std::vector<CrtTestEvent> draws = DrawsOfFrame();
        // Stops the test on a wrong count, so the loop below cannot index past the draws. Where
        // the expected count is 0 the loop does not run, and firstSlice is not compared.
        ASSERT_EQ(int32_t(draws.size()), c.sliceCount);
        for (int32_t index = 0; index < c.sliceCount; ++index)
            EXPECT_EQ(draws[index].slice, c.firstSlice + index);
        DestroyObjectInstance(&volume);
        m_Objects.erase(m_Objects.begin());
    }
}

// Two checks stand at different points. The texture's own pass is checked when it is set and falls
// back to 0; a zone's pass is checked when it is drawn, and a missing one drops that zone's batch
// only.
TEST_F(CustomRenderTextureManagerTest, AMissingPassIsReplacedOrSkippedNeverApplied)
{
    Material& material = MakeMaterial(kShaderFixtureTwoPass, "Test/CRTCounter");
    CustomRenderTexture& texture = MakeCustomTexture("CRT0", 16, 16, [&](CustomRenderTexture& t) {
        // The material has to be set before SetShaderPass is called, since the pass is checked
        // against it and its name appears in the message.
        t.SetMaterial(material.GetInstanceID());
        t.SetUpdateMode(2);
    });
    {
        LogCapture log;
        texture.SetShaderPass(3);
        EXPECT_TRUE(log.Contains("Trying to set a non existing pass 3 on material Test/CRTCounter for Custom Render Texture "
                                 "CRT0. Setting pass to 0 instead."));
        EXPECT_EQ(texture.GetShaderPass(), 0);
    }
    texture.SetShaderPass(1);
    EXPECT_EQ(texture.GetShaderPass(), 1);
    // A zone's pass comes unchecked from scripts and files.
    const CustomRenderTextureUpdateZoneRecord zones[] = {CrtZone(0.5f, 0.5f, 0, 1, 1, 1, 7), CrtZone(0.5f, 0.5f, 0, 1, 1, 1, 0)};
    texture.SetUpdateZones(zones, 2);
    texture.Update(1);
    // Opened after the zones are set and the update requested, so the warning is shown to come
    // from the drawing.
    LogCapture log;
    // Of the two zones only the one with pass 0 is drawn, giving six vertices. The bad zone stands
    // first, which shows that it does not end the update for the zones after it.
    EXPECT_EQ(CrtVertexCounts(DrawsOfFrame()), (std::vector<int32_t>{6}));
    EXPECT_TRUE(log.Contains("Custom Render Texture CRT0: pass 7 does not exist on material Test/CRTCounter; its update "
                             "zones are not drawn."));
}

// Takes the three sources in turn: a colour, a texture and a material. The recorder files buffer
// quads as blits and procedural draws as draws, so initialisation by quad cannot be mistaken for
// an update.
TEST_F(CustomRenderTextureManagerTest, InitialisationClearsCopiesATextureOrDrawsItsMaterial)
{
    Material& initMaterial = MakeMaterial(kShaderFixtureTwoPass, "Init");
    RenderTexture& source = MakeRenderTexture(16, 16);
    CustomRenderTexture& cleared = MakeCustomTexture("Cleared", 16, 16, [&](CustomRenderTexture& t) {
        t.SetUpdateMode(2);
        t.SetInitializationColor(ColorRGBAf(1, 0, 0, 1));
    });
    cleared.Initialize();
    Frame();
    ASSERT_EQ(m_Device->Of(CrtTestEvent::kClear).size(), 1u);
    EXPECT_EQ(m_Device->Of(CrtTestEvent::kClear)[0].color, ColorRGBAf(1, 0, 0, 1));
    EXPECT_TRUE(m_Device->Of(CrtTestEvent::kDraw).empty()) << "no material: the update draws nothing";

    CustomRenderTexture& copied = MakeCustomTexture("Copied", 16, 16, [&](CustomRenderTexture& t) {
        t.SetUpdateMode(2);
        t.SetInitializationTexture(source.GetInstanceID());
    });
    copied.Initialize();
    // Drops the first texture's clear. That texture is still registered, so the empty clear list
    // below also shows that it is not initialised again in this frame.
    m_Device->events.clear();
    Frame();
    EXPECT_TRUE(m_Device->Of(CrtTestEvent::kClear).empty());
    ASSERT_EQ(m_Device->Of(CrtTestEvent::kBlit).size(), 1u) << "the texture is copied in with the copy material";
    EXPECT_EQ(m_Device->Of(CrtTestEvent::kBlit)[0].target, copied.GetColorSurface());

    CustomRenderTexture& drawn = MakeCustomTexture("Drawn", 16, 16, [&](CustomRenderTexture& t) {
        t.SetUpdateMode(2);
        // Source 1 selects the material instead of the texture and colour.
        t.SetInitializationSource(1);
        t.SetInitializationMaterial(initMaterial.GetInstanceID());
    });
    EXPECT_TRUE(drawn.UsesInitializationMaterial());
    drawn.Initialize();
    m_Device->events.clear();
    Frame();
    EXPECT_TRUE(m_Device->Of(CrtTestEvent::kClear).empty());
    // Exactly one blit, although the copied texture is registered too: its request was used up in
    // the frame before.
    ASSERT_EQ(m_Device->Of(CrtTestEvent::kBlit).size(), 1u);
    EXPECT_EQ(m_Device->Of(CrtTestEvent::kBlit)[0].target, drawn.GetColorSurface());
    // Holds the target's width, height and depth, then the slice. Unlike the self texture, which
    // stays out of the material, this vector is written into the material and can be read back
    // after the frame.
    EXPECT_EQ(initMaterial.GetVector(PropertyNameToId("_CustomRenderTextureInfo")), Vector4f(16, 16, 1, 0));
}

// The texture is in mode 2 and idle, so the clear and the draw seen after the callback can only
// come from the callback's requests. The frame after that must be quiet again.
TEST_F(CustomRenderTextureManagerTest, TheDeviceCallbackInitialisesAndUpdatesEveryTextureOnce)
{
    Material& material = MakeMaterial(kShaderFixtureCRTCounter, "Test/CRTCounter");
    CustomRenderTexture& texture = MakeCustomTexture("CRT0", 16, 16, [&](CustomRenderTexture& t) {
        t.SetMaterial(material.GetInstanceID());
        t.SetUpdateMode(2);
    });
    // The std::string makes this a comparison of characters, not of pointers.
    EXPECT_EQ(material.GetShader()->GetName(), std::string("Test/CRTCounter"));
    Frame();
    EXPECT_TRUE(DrawsOfFrame().empty());
    GetCallbackRegistry().gfxDeviceInitialized.Invoke();
    // Cleared after the callback was invoked, so the events counted below are those of the next
    // frame: the callback files the work and the frame carries it out.
    m_Device->events.clear();
    Frame();
    EXPECT_EQ(m_Device->Of(CrtTestEvent::kClear).size(), 1u);
    EXPECT_EQ(m_Device->Of(CrtTestEvent::kDraw).size(), 1u);
    EXPECT_TRUE(DrawsOfFrame().empty());
    // The manager's entry leaves the list with it, and comes back with a new one.
    const int entries = GetCallbackRegistry().gfxDeviceInitialized.GetCount();
    // The texture outlives this manager. The manager made below does not know it, so its later
    // destruction in TearDown must also work for an unregistered texture.
    CustomRenderTextureManager::Cleanup();
    EXPECT_EQ(GetCallbackRegistry().gfxDeviceInitialized.GetCount(), entries - 1);
    CustomRenderTextureManager::Initialize();
    EXPECT_EQ(GetCallbackRegistry().gfxDeviceInitialized.GetCount(), entries);
    EXPECT_TRUE(Manager().GetRegistered().empty()) << "a new manager knows no texture until one loads";
    (void)texture;
}

// Puts one texture into as many of the manager's lists as it can, then destroys it and checks each
// list, since an entry left in one would be a dangling pointer in the next frame.
TEST_F(CustomRenderTextureManagerTest, OnlyLoadedTexturesAreFiledAndDestroyedOnesLeaveEveryList)
{
    Material& material = MakeMaterial(kShaderFixtureTwoPass, "Test/CRTCounter");
    auto* loose = static_cast<CustomRenderTexture*>(CreateObjectOfType(CustomRenderTexture::GetClassTypeRecord()));
    // This texture is made without MakeCustomTexture, which would load it, so it is added by hand
    // for TearDown to destroy.
    m_Objects.insert(m_Objects.begin(), loose);
    loose->SetMaterial(material.GetInstanceID());
    loose->SetUpdateMode(1);
    EXPECT_TRUE(Manager().GetRealtimeUpdate().empty()) << "a texture not loaded yet is filed when it registers";
    CustomRenderTexture& texture = MakeCustomTexture("CRT0", 16, 16, [&](CustomRenderTexture& t) {
        t.SetMaterial(material.GetInstanceID());
        t.SetUpdateMode(0);
        // Mode 1 keeps the texture in the realtime initialisation list, while the calls below file
        // it for pending work as well.
        t.SetInitializationMode(1);
    });
    texture.Update(2);
    Frame();
    // The frame has used up the earlier requests. Filing new ones makes sure that the texture is
    // destroyed with work still pending.
    texture.Update(3);
    texture.Initialize();
    // Two textures exist but only the loaded one counts.
    EXPECT_EQ(Manager().GetRegistered().size(), 1u);
    EXPECT_EQ(Manager().GetRealtimeInitialize().size(), 1u);
    DestroyObjectInstance(&texture);
    // The address of the destroyed texture is only compared here, not followed.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), &texture));
    for (const dynamic_array<CustomRenderTexture*>* list : {&Manager().GetRegistered(), &Manager().GetPendingInitialize(),
             &Manager().GetRealtimeInitialize(), &Manager().GetRealtimeUpdate(), &Manager().GetPendingUpdate(),
             &Manager().GetNewRegistrations()})
        EXPECT_TRUE(list->empty());
    // Running a frame after the destruction shows that the manager no longer reaches the texture,
    // even with updates requested for it.
    EXPECT_TRUE(DrawsOfFrame().empty());
}

// Loading succeeds; the failure comes in the frame, when the surfaces are to be created. The
// manager must then leave out both the initialisation and the update, which this texture would
// otherwise get on loading.
TEST_F(CustomRenderTextureManagerTest, ATextureWhoseSurfacesCannotBeMadeDrawsNothing)
{
    Material& material = MakeMaterial(kShaderFixtureTwoPass, "Test/CRTCounter");
    GetGpuCapabilities().supports3DRenderTextures = false;
    CustomRenderTexture& volume = MakeCustomTexture("Volume", 8, 8, [&](CustomRenderTexture& t) {
        t.SetMaterial(material.GetInstanceID());
        t.SetInitializationMode(0);
    }, kRTDimension3D, 4);
    // Opened after loading, so the message it catches is logged by the frame.
    LogCapture log;
    Frame();
    EXPECT_TRUE(log.Contains("RenderTexture.Create failed: volume texture not supported."));
    EXPECT_FALSE(volume.IsCreated());
    EXPECT_TRUE(m_Device->Of(CrtTestEvent::kDraw).empty()) << "the draws would have gone to the back buffer";
    EXPECT_TRUE(m_Device->Of(CrtTestEvent::kClear).empty());
}

// The shader is made unsupported before the texture loads, because loading is when registration is
// decided. Later requests on the unregistered texture must not bring it in by another way.
TEST_F(CustomRenderTextureManagerTest, ATextureOnAnUnsupportedShaderIsNeverRegistered)
{
    // The shader found unsupported: its parsed form is replaced by the error shader's.
    Material& material = MakeMaterial(kShaderFixtureTwoPass, "Test/CRTCounter");
    Shader* shader = material.GetShader();
    QueueShaderForReplacement(shader);
    ProcessPendingUnsupportedShaders();
    ASSERT_FALSE(shader->IsSupported());
    CustomRenderTexture& texture = MakeCustomTexture("CRT0", 16, 16, [&](CustomRenderTexture& t) {
        t.SetMaterial(material.GetInstanceID());
        // Modes 1 and 1 would give work in every frame if the texture were registered, so an empty
        // event list is a real result here.
        t.SetUpdateMode(1);
        t.SetInitializationMode(1);
    });
    EXPECT_TRUE(Manager().GetRegistered().empty());
    texture.Update(2);
    texture.Initialize();
    Frame();
    EXPECT_TRUE(m_Device->events.empty()) << "no frame step, initialisation or update";
}

// The rendering services' custom render texture step (which the player loop's slot calls while the
// device is valid) runs the manager once per frame of the time manager.
TEST_F(CustomRenderTextureManagerTest, TheFramesStepRunsTheManagerOncePerFrameOfTheTimeManager)
{
    FillGlobalManagerTableTypes();
    // The installed time manager is kept so that it can be put back at the end; the tests share
    // this global table.
    GameManager* savedTime = GetGlobalManagerByIndex(kGlobalManagerTimeManager);
    auto* time = static_cast<TimeManager*>(CreateObjectOfType(TimeManager::GetClassTypeRecord()));
    ASSERT_NE(time, nullptr);
    time->Reset();
    ASSERT_TRUE(SetGlobalManagerByIndex(kGlobalManagerTimeManager, time));

    Material& material = MakeMaterial(kShaderFixtureTwoPass, "Test/CRTCounter");
    CustomRenderTexture& texture = MakeCustomTexture("CRT0", 16, 16, [&](CustomRenderTexture& t) {
        t.SetMaterial(material.GetInstanceID());
        t.SetUpdateMode(2);
    });
    std::vector<size_t> draws;
    for (int step = 0; step < 3; ++step)
    {
        // One request is made in every step, whether or not the manager runs. Requests add up, so
        // those of steps 1 and 2 are drawn together.
        texture.Update(1);
        // The second step runs in the frame of the first: the request waits for the next frame.
        if (step == 2)
            time->Update();
        m_Device->events.clear();
        GetFrameRenderingServices().UpdateCustomRenderTextures();
        draws.push_back(m_Device->Of(CrtTestEvent::kDraw).size());
    }
    // Step 0 draws its request, step 1 is stopped by the frame guard, and step 2 draws 1 + 1 = 2
    // once the time manager has moved on.
    EXPECT_EQ(draws, (std::vector<size_t>{1, 0, 2}));

    // The saved manager goes back before the test's own is destroyed, so the table at no point
    // holds a destroyed object.
    SetGlobalManagerByIndex(kGlobalManagerTimeManager, savedTime);
    DestroyObjectInstance(time);
}
