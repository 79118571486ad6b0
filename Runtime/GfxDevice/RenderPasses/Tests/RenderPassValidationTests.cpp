/*
 * Drives the validators against a recording device and checks both the logged messages and what
 * gets through to the device. Passes are built from small surface, attachment and sub-pass
 * helpers, then begun, stepped and ended, and the recorded target sets and clears show how the
 * base device emulates them. Further tests cover the packed target word, turning a target set into
 * a pass, rectangle flipping, surface copies, global textures and the render-texture callbacks.
 * The shader sheet and the callbacks are reached through global functions, so their state is not
 * confined to one fixture.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/LogCapture.h"
#include "Runtime/GfxDevice/Transforms/FlipRectVertically.h"
#include "Runtime/GfxDevice/Services/GlobalShaderSheetServices.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/GfxDevice/RenderPasses/RenderTargetValidation.h"
#include "Runtime/GfxDevice/Services/RenderTextureServices.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"

namespace
{
// The arguments of one Clear call, kept by value so they can be compared after the pass has moved
// on.
struct RecordedClear
{
    uint32_t flags;
    ColorRGBAf color;
    float depth;
    uint32_t stencil;
};

// The size and sample count the validator worked out from the attachments, not values a test
// passes in directly.
struct RecordedPassBegin
{
    int32_t width;
    int32_t height;
    int32_t samples;
};

// The tracing device, keeping what the validators hand on: every target set, clear and pass begin.
class RenderPassRecordingDevice : public TracingGfxDevice
{
public:
    // Records first and then forwards, so the base class still does its own work. A pass begun on
    // this device also ends up here, because the emulation sets its targets through this virtual
    // call.
    void SetRenderTargets(const RenderTargetSetup& setup) override
    {
        m_Setups.push_back(setup);
        TracingGfxDevice::SetRenderTargets(setup);
    }
    void Clear(uint32_t flags, const ColorRGBAf& color, float depth, uint32_t stencil) override
    {
        m_Clears.push_back(RecordedClear {flags, color, depth, stencil});
        TracingGfxDevice::Clear(flags, color, depth, stencil);
    }
    // Forwarding is essential: the base implementation is what turns the pass into the target sets
    // and clears that the tests inspect.
    void BeginRenderPass(int32_t width, int32_t height, int32_t samples, const RenderPassAttachment* attachments,
        int32_t attachmentCount, int32_t depthAttachmentIndex, const RenderSubPass* subPasses, int32_t subPassCount) override
    {
        m_Begins.push_back(RecordedPassBegin {width, height, samples});
        TracingGfxDevice::BeginRenderPass(width, height, samples, attachments, attachmentCount, depthAttachmentIndex,
            subPasses, subPassCount);
    }

    // These lists grow until a test clears them, so tests that loop over rows on one device have
    // to empty them between rows.
    std::vector<RenderTargetSetup> m_Setups;
    std::vector<RecordedClear> m_Clears;
    std::vector<RecordedPassBegin> m_Begins;
};

// Everything not given here starts at zero, including the flags. The dimension of 2 is the value
// the emulation test expects to find with the bound input texture.
RenderSurface MakeSurface(bool color, int32_t width, int32_t height, int32_t samples = 1, uint32_t textureID = 0)
{
    RenderSurface surface = {};
    surface.m_TextureID = textureID;
    surface.m_Width = width;
    surface.m_Height = height;
    surface.m_Samples = samples;
    surface.m_Dimension = 2;
    surface.m_ColorSurface = color;
    return surface;
}

// The default place is mip 0, cube face -1 and slice 0. PackAttachmentTarget takes them in that
// order.
RenderPassAttachment MakeAttachment(RenderSurface* surface, int32_t load = kRenderLoadActionLoad,
    int32_t store = kRenderStoreActionStore)
{
    RenderPassAttachment attachment;
    attachment.surface = surface;
    attachment.loadAction = load;
    attachment.storeAction = store;
    attachment.target = PackAttachmentTarget(0, -1, 0);
    return attachment;
}

// Both lists hold indices into the pass's attachments, not surfaces. Nothing is checked here, so a
// test can build an invalid sub-pass.
RenderSubPass MakeSubPass(std::initializer_list<int32_t> colors, std::initializer_list<int32_t> inputs = {})
{
    RenderSubPass subPass;
    for (int32_t index : colors)
        subPass.colorAttachments.push_back(index);
    for (int32_t index : inputs)
        subPass.inputAttachments.push_back(index);
    return subPass;
}

// Surfaces of a 64 x 32 pass: colour A, colour B, depth.
class RenderPassValidationTest : public testing::Test
{
protected:
    // The three texture IDs differ so that a test can tell from an ID alone which surface was
    // bound.
    RenderSurface m_ColorA = MakeSurface(true, 64, 32, 1, 101);
    RenderSurface m_ColorB = MakeSurface(true, 64, 32, 1, 102);
    RenderSurface m_Depth = MakeSurface(false, 64, 32, 1, 103);
    RenderPassRecordingDevice m_Device;

    // A and the depth, one sub-pass drawing into A.
    RenderPassSetup MakeSimplePass()
    {
        // The pass points at the fixture's own surfaces, so it can be used for as long as the
        // fixture lives. Attachment 0 is the colour and attachment 1 the depth, and the
        // rule-breaking rows below rely on that order.
        RenderPassSetup pass;
        pass.attachments.push_back(MakeAttachment(&m_ColorA));
        pass.attachments.push_back(MakeAttachment(&m_Depth));
        pass.depthAttachment = 1;
        pass.subPasses.push_back(MakeSubPass({0}));
        return pass;
    }
};

// Each row breaks one rule of an otherwise valid pass and names the message expected for it.
TEST_F(RenderPassValidationTest, EveryBrokenRuleOfAPassIsLoggedAndThePassDropped)
{
    RenderSurface small = MakeSurface(true, 32, 32);
    // It has the same 64 x 32 size as the reference, so it passes the size comparison and reaches
    // the sample count one.
    RenderSurface multisampled = MakeSurface(true, 64, 32, 4);
    struct Row
    {
        const char* message;
        // A plain function pointer, so the lambdas cannot capture. The fixture and the two odd
        // surfaces are passed as arguments instead.
        void (*breakRule)(RenderPassSetup& pass, RenderPassValidationTest& test, RenderSurface& small, RenderSurface& multisampled);
    };
    const Row rows[] = {
        {"BeginRenderPass: No attachments specified",
            [](RenderPassSetup& pass, RenderPassValidationTest&, RenderSurface&, RenderSurface&) { pass.attachments.clear(); }},
        {"BeginRenderPass: No subpasses specified",
            [](RenderPassSetup& pass, RenderPassValidationTest&, RenderSurface&, RenderSurface&) { pass.subPasses.clear(); }},
        {"BeginRenderPass: Attachment surface == NULL",
            [](RenderPassSetup& pass, RenderPassValidationTest&, RenderSurface&, RenderSurface&) { pass.attachments[1].surface = nullptr; }},
        {"BeginRenderPass: Attachment resolutions must match: (64x32) vs (32x32) in attachment 2",
            [](RenderPassSetup& pass, RenderPassValidationTest&, RenderSurface& small, RenderSurface&) {
                // Appended after the colour and the depth, so it becomes attachment 2, the number
                // in the expected message.
                pass.attachments.push_back(MakeAttachment(&small));
            }},
        {"BeginRenderPass: Attachment AA sample counts must match",
            [](RenderPassSetup& pass, RenderPassValidationTest&, RenderSurface&, RenderSurface& multisampled) {
                pass.attachments.push_back(MakeAttachment(&multisampled));
            }},
        {"BeginRenderPass: Cannot use color surface as depth attachment",
            [](RenderPassSetup& pass, RenderPassValidationTest&, RenderSurface&, RenderSurface&) { pass.depthAttachment = 0; }},
        {"BeginRenderPass: Cannot use depth surface as color attachment",
            [](RenderPassSetup& pass, RenderPassValidationTest&, RenderSurface&, RenderSurface&) {
                // Index 1 is the depth attachment. It is in range, so the index check accepts it
                // and the kind check is the one that reports it.
                pass.subPasses[0].colorAttachments.push_back(1);
            }},
        {"BeginRenderPass: Attachment index out of range",
            [](RenderPassSetup& pass, RenderPassValidationTest&, RenderSurface&, RenderSurface&) {
                // The pass has two attachments, so 7 lies outside. The next row uses 2, the first
                // index past the end, for the depth.
                pass.subPasses[0].inputAttachments.push_back(7);
            }},
        {"BeginRenderPass: Attachment index out of range",
            [](RenderPassSetup& pass, RenderPassValidationTest&, RenderSurface&, RenderSurface&) { pass.depthAttachment = 2; }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.message);
        // A fresh pass for each row keeps one row's damage out of the next.
        RenderPassSetup pass = MakeSimplePass();
        row.breakRule(pass, *this, small, multisampled);
        LogCapture capture;
        BeginRenderPassValidate(m_Device, pass);
        // Exactly one entry is expected, since the validator returns at the first broken rule.
        EXPECT_EQ(1u, capture.CountContaining(row.message)) << capture.Messages().size() << " entries";
        // The index stays at -1 because a refused pass never reaches the assignment of sub-pass 0.
        // The device is shared by the rows, so this also shows that no earlier row opened a pass.
        EXPECT_EQ(-1, m_Device.GetCurrentSubPass());
        EXPECT_TRUE(m_Device.m_Begins.empty());
        EXPECT_TRUE(m_Device.m_Setups.empty());
    }
}

TEST_F(RenderPassValidationTest, AZeroSizedFirstAttachmentGivesWayToTheNextAsReference)
{
    // The reference starts as 0 x 0, becomes 64 x 32 at attachment 1, ignores the 0 x 16 surface
    // and is compared with attachment 3.
    RenderSurface unsized = MakeSurface(true, 0, 0);
    RenderSurface alsoUnsized = MakeSurface(true, 0, 16); // 0 wide: not compared
    RenderPassSetup pass;
    pass.attachments.push_back(MakeAttachment(&unsized));
    pass.attachments.push_back(MakeAttachment(&m_ColorA));
    pass.attachments.push_back(MakeAttachment(&alsoUnsized));
    pass.attachments.push_back(MakeAttachment(&m_ColorB));
    // The sub-pass draws only into the two sized colours. The unsized ones are listed in the pass
    // but not used by it.
    pass.subPasses.push_back(MakeSubPass({1, 3}));
    LogCapture capture;
    BeginRenderPassValidate(m_Device, pass);
    // The streamed part is evaluated only when the expectation fails, so the first message is not
    // read from an empty log.
    EXPECT_TRUE(capture.Empty()) << capture.Messages()[0];
    ASSERT_EQ(1u, m_Device.m_Begins.size());
    EXPECT_EQ(64, m_Device.m_Begins[0].width);
    EXPECT_EQ(32, m_Device.m_Begins[0].height);
    EXPECT_EQ(0, m_Device.GetCurrentSubPass());
    EndRenderPassValidate(m_Device);
}

TEST_F(RenderPassValidationTest, TargetSetsWithSurfacesOfTheWrongKindAreDropped)
{
    struct Row
    {
        const char* message; // "" for a valid set
        bool colorIsDepth;
        bool depthIsColor;
    };
    // The valid row has to come last. It changes the active mip level and cube face, while the
    // refused rows expect them still at 0 and -1.
    const Row rows[] = {
        {"SetRenderTargets: Cannot set a depth surface as a color render target", true, false},
        {"SetRenderTargets: Cannot set a color surface as a depth render target", false, true},
        {"", false, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.message);
        // The device is shared by the rows, so the recorded sets and the dirty flag are reset
        // before each one.
        m_Device.m_Setups.clear();
        m_Device.SetStateDirty(false);
        RenderTargetSetup setup;
        setup.color[0] = &m_ColorA;
        // The wrong surface goes into slot 1, behind a valid slot 0, so a check of the first slot
        // alone would not be enough.
        setup.color[1] = row.colorIsDepth ? &m_Depth : &m_ColorB;
        setup.colorCount = 2;
        setup.depth = row.depthIsColor ? &m_ColorB : &m_Depth;
        // The three values differ from each other and from the device's starting state, so a
        // swapped or missing store would show.
        setup.mipLevel = 2;
        setup.cubeFace = 4;
        setup.depthSlice = 9;
        LogCapture capture;
        SetRenderTargetsValidate(m_Device, setup);
        if (row.message[0] != '\0')
        {
            // A refused set must leave no trace: nothing recorded, the dirty flag still false and
            // the active place unchanged.
            EXPECT_TRUE(capture.Contains(row.message));
            EXPECT_TRUE(m_Device.m_Setups.empty());
            EXPECT_FALSE(m_Device.IsStateDirty());
            EXPECT_EQ(0, m_Device.GetActiveMipLevel());
            EXPECT_EQ(-1, m_Device.GetActiveCubeFace());
            continue;
        }
        EXPECT_TRUE(capture.Empty());
        ASSERT_EQ(1u, m_Device.m_Setups.size());
        EXPECT_TRUE(m_Device.IsStateDirty());
        EXPECT_EQ(2, m_Device.GetActiveMipLevel());
        EXPECT_EQ(4, m_Device.GetActiveCubeFace());
        EXPECT_EQ(9, m_Device.GetActiveDepthSlice());
    }
}

TEST_F(RenderPassValidationTest, SubPassStepsOutsideOrPastThePassAreLogged)
{
    {
        LogCapture capture;
        // No pass has begun, so the index is -1 and both calls return before they reach the
        // device.
        NextSubPassValidate(m_Device);
        EndRenderPassValidate(m_Device);
        EXPECT_TRUE(capture.Contains("NextSubPass: Not inside a renderpass"));
        EXPECT_TRUE(capture.Contains("EndRenderPass: Not inside a renderpass"));
        EXPECT_FALSE(m_Device.GetTrace().WasCalled(249));
        EXPECT_FALSE(m_Device.GetTrace().WasCalled(250));
    }
    // The argument is a temporary that is gone after this statement. The steps below work because
    // the device holds its own copy of the pass.
    BeginRenderPassValidate(m_Device, MakeSimplePass());
    ASSERT_EQ(0, m_Device.GetCurrentSubPass());
    {
        LogCapture capture;
        // The index goes from 0 to 1, and 1 is not below the sub-pass count of 1, so the step is
        // logged instead of forwarded.
        NextSubPassValidate(m_Device); // the pass has one sub-pass
        EXPECT_TRUE(capture.Contains("NextSubPass: Already at the last subpass"));
        EXPECT_EQ(1, m_Device.GetCurrentSubPass()) << "the index stays raised until the pass ends";
    }
    {
        LogCapture capture;
        // Ending works even though the index was raised past the last sub-pass, because the only
        // test is for -1.
        EndRenderPassValidate(m_Device);
        EXPECT_TRUE(capture.Empty());
        EXPECT_EQ(-1, m_Device.GetCurrentSubPass());
        EXPECT_EQ(1, m_Device.GetTrace().CountCalls(250));
        // The second end finds the index back at -1, so it logs an error and the device's call
        // count stays at one.
        EndRenderPassValidate(m_Device);
        EXPECT_EQ(1u, capture.CountContaining("EndRenderPass: Not inside a renderpass"));
        EXPECT_EQ(1, m_Device.GetTrace().CountCalls(250));
    }
}

TEST_F(RenderPassValidationTest, EmulationClearsAtFirstUseStoresInputsAndBindsThemAsGlobalTextures)
{
    // Sub-pass 0 draws into A and B (both cleared, B not meant to be kept); sub-pass 1 draws into
    // A again and reads B as its input attachment.
    RenderPassSetup pass;
    RenderPassAttachment a = MakeAttachment(&m_ColorA, kRenderLoadActionClear, kRenderStoreActionStore);
    a.clearColor[0] = 0.25f;
    RenderPassAttachment b = MakeAttachment(&m_ColorB, kRenderLoadActionClear, 2);
    b.clearColor[1] = 0.5f;
    RenderPassAttachment depth = MakeAttachment(&m_Depth, kRenderLoadActionClear, 2);
    // For a depth attachment the first clear colour component carries the depth to clear to. The
    // recorded clear below is expected to hold 0.75.
    depth.clearColor[0] = 0.75f;
    depth.SetClearStencil(3);
    pass.attachments.push_back(a);
    pass.attachments.push_back(b);
    pass.attachments.push_back(depth);
    pass.depthAttachment = 2;
    pass.subPasses.push_back(MakeSubPass({0, 1}));
    pass.subPasses.push_back(MakeSubPass({0}, {1}));
    // Only sub-pass 1 asks for read-only depth, so the flag must be absent from the first target
    // set and present in the second.
    pass.subPasses[1].readOnlyDepth = 1;

    LogCapture capture;
    BeginRenderPassValidate(m_Device, pass);
    ASSERT_EQ(1u, m_Device.m_Setups.size());
    // This reference points into the recording vector and must not be used after the next
    // sub-pass, whose recorded set may move the elements.
    const RenderTargetSetup& first = m_Device.m_Setups[0];
    EXPECT_EQ(2, first.colorCount);
    EXPECT_EQ(&m_ColorA, first.color[0]);
    EXPECT_EQ(&m_ColorB, first.color[1]);
    EXPECT_EQ(kRenderLoadActionClear, first.colorLoadAction[0]);
    EXPECT_EQ(kRenderLoadActionClear, first.colorLoadAction[1]);
    EXPECT_EQ(kRenderStoreActionStore, first.colorStoreAction[1]) << "B is read later, so it is stored";
    EXPECT_EQ(&m_Depth, first.depth);
    EXPECT_EQ(kRenderLoadActionClear, first.depthLoadAction);
    EXPECT_EQ(2, first.depthStoreAction);
    EXPECT_EQ(0u, first.flags);
    // One clear of colour and depth, with the last clearing colour attachment's colour (B's).
    ASSERT_EQ(1u, m_Device.m_Clears.size());
    EXPECT_EQ(7u, m_Device.m_Clears[0].flags);
    EXPECT_EQ(0.5f, m_Device.m_Clears[0].color.g);
    // A's red of 0.25 must not appear, since B's colour is the one used for the whole clear.
    EXPECT_EQ(0.0f, m_Device.m_Clears[0].color.r);
    EXPECT_EQ(0.75f, m_Device.m_Clears[0].depth);
    EXPECT_EQ(3u, m_Device.m_Clears[0].stencil);

    NextSubPassValidate(m_Device);
    ASSERT_EQ(2u, m_Device.m_Setups.size());
    const RenderTargetSetup& second = m_Device.m_Setups[1];
    EXPECT_EQ(1, second.colorCount);
    // A and the depth were first used in sub-pass 0, so their clear action turns into a load here.
    // Clearing them again would lose what that sub-pass drew.
    EXPECT_EQ(kRenderLoadActionLoad, second.colorLoadAction[0]) << "A was cleared in sub-pass 0";
    EXPECT_EQ(kRenderLoadActionLoad, second.depthLoadAction);
    EXPECT_EQ(kRenderTargetReadOnlyDepth, second.flags);
    EXPECT_EQ(1u, m_Device.m_Clears.size()) << "nothing clears in sub-pass 1";

    // The number in the name is the position in the sub-pass's input list, not the attachment
    // index: B is attachment 1 but input 0. Its texture ID of 102 proves which surface was bound.
    int32_t inputName = -1;
    InternPropertyName(inputName, "_QueltFBInput0");
    GlobalShaderTexture input;
    ASSERT_TRUE(GetGlobalShaderSheetServices().GetTextureProperty(inputName, input));
    EXPECT_EQ(102u, input.textureID);
    EXPECT_EQ(2, input.dimension);

    EndRenderPassValidate(m_Device);
    EXPECT_TRUE(capture.Empty()) << capture.Messages()[0];
}

// The device's stored pass is reused from one begin to the next. The long pass has three
// sub-passes, so if their count survived, the step in the short pass would be accepted instead of
// logged.
TEST_F(RenderPassValidationTest, AShorterPassAfterALongerOneUsesOnlyItsOwnSubPasses)
{
    RenderPassSetup longPass = MakeSimplePass();
    longPass.subPasses.push_back(MakeSubPass({0}));
    longPass.subPasses.push_back(MakeSubPass({0}));
    BeginRenderPassValidate(m_Device, longPass);
    EndRenderPassValidate(m_Device);
    // The capture starts after the long pass, so it can only hold messages from the short one.
    LogCapture capture;
    BeginRenderPassValidate(m_Device, MakeSimplePass());
    NextSubPassValidate(m_Device);
    EXPECT_TRUE(capture.Contains("NextSubPass: Already at the last subpass"));
    EndRenderPassValidate(m_Device);
}

TEST(PackedAttachmentTarget, EveryFieldRoundTripsIncludingItsSignedLimits)
{
    // Rows list depth slice, mip level and cube face, while PackAttachmentTarget takes mip level,
    // cube face and depth slice. The limits imply signed fields of 20, 8 and 4 bits, which fill
    // the 32-bit word exactly.
    const AttachmentTarget rows[] = {
        {0, 0, -1},
        {5, 3, 2},
        {1023, 12, 5},
        {524287, 127, 7},    // the largest of each field
        {-524288, -128, -8}, // the smallest of each field
        {-1, -1, -1},
    };
    for (const AttachmentTarget& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.depthSlice << ", " << row.mipLevel << ", " << row.cubeFace);
        // For slice 5, mip 3 and face 2 the word is 0x20300005. Negative values must come back
        // with their sign, so three times -1 sets all 32 bits.
        const uint32_t word = PackAttachmentTarget(row.mipLevel, row.cubeFace, row.depthSlice);
        EXPECT_EQ(row, UnpackAttachmentTarget(word));
    }
    // The fields sit where the render-pass key of a device reads them.
    EXPECT_EQ(0x00000007u, PackAttachmentTarget(0, 0, 7));
    // The slice takes the low 20 bits, the mip level starts at bit 20 and the cube face at bit 28.
    // Moving a field would still round-trip, so these fixed words are what pin the layout.
    EXPECT_EQ(0x00300000u, PackAttachmentTarget(3, 0, 0));
    EXPECT_EQ(0x50000000u, PackAttachmentTarget(0, 5, 0));
}

// The same word, written by the validation side's callers and read by the emulation; written by
// the render-pass description from targets and read back.
TEST_F(RenderPassValidationTest, ThePlaceOfAPassAndOfATargetSetRoundTripsThroughTheWord)
{
    // Slice, mip level and cube face again. The -1 values make sure that "none" survives the word
    // as a negative number.
    const AttachmentTarget places[] = {{0, 0, -1}, {17, 4, 5}, {2047, 11, 0}, {-1, 127, 3}};
    for (const AttachmentTarget& place : places)
    {
        SCOPED_TRACE(testing::Message() << place.depthSlice << ", " << place.mipLevel << ", " << place.cubeFace);
        m_Device.m_Setups.clear();
        RenderPassSetup pass = MakeSimplePass();
        // Only the colour attachment gets the place, and the depth keeps the helper's default. The
        // expected target set therefore takes its place from the colour.
        pass.attachments[0].target = PackAttachmentTarget(place.mipLevel, place.cubeFace, place.depthSlice);
        BeginRenderPassValidate(m_Device, pass);
        ASSERT_EQ(1u, m_Device.m_Setups.size());
        EXPECT_EQ(place.mipLevel, m_Device.m_Setups[0].mipLevel);
        EXPECT_EQ(place.cubeFace, m_Device.m_Setups[0].cubeFace);
        EXPECT_EQ(place.depthSlice, m_Device.m_Setups[0].depthSlice);
        // An emulated pass must also update the device's active place, just as a direct target set
        // does.
        EXPECT_EQ(place.cubeFace, m_Device.GetActiveCubeFace());
        // Closes the pass so that the next place starts with none open.
        EndRenderPassValidate(m_Device);

        RenderTargetSetup setup;
        setup.color[0] = &m_ColorA;
        setup.colorCount = 1;
        setup.depth = &m_Depth;
        setup.mipLevel = place.mipLevel;
        setup.cubeFace = place.cubeFace;
        setup.depthSlice = place.depthSlice;
        RenderPassSetup fromTargets;
        RenderPassSetupFromRenderTargets(fromTargets, setup);
        ASSERT_EQ(2u, fromTargets.attachments.size());
        // The colour and the depth must both carry the place, since a target set has a single
        // place for all its surfaces.
        for (const RenderPassAttachment& attachment : fromTargets.attachments)
            EXPECT_EQ(place, UnpackAttachmentTarget(attachment.target));
    }
}

TEST(RenderPassSetupFromRenderTargets, ATargetSetBecomesOneSubPass)
{
    RenderSurface color0 = MakeSurface(true, 8, 8);
    RenderSurface color1 = MakeSurface(true, 8, 8);
    RenderSurface multisampled = MakeSurface(true, 8, 8, 4);
    RenderSurface noMemory = MakeSurface(true, 8, 8);
    // The creation-failed flag is what marks a surface as having no memory, and the conversion is
    // expected to leave such a surface out.
    noMemory.m_Flags = kRenderSurfaceCreationFailed;
    RenderSurface depth = MakeSurface(false, 8, 8);
    RenderSurface depthNoMemory = MakeSurface(false, 8, 8);
    depthNoMemory.m_Flags = kRenderSurfaceCreationFailed;

    // The first four members after the label are inputs and the rest are expectations. A depth
    // index of -1 means the pass must have no depth attachment.
    struct Row
    {
        const char* what;
        std::vector<RenderSurface*> colors;
        RenderSurface* depth;
        uint8_t storeAction;
        uint32_t flags;
        int attachments;
        int32_t depthIndex;
        int colorList;
        int32_t firstStore;
        uint8_t readOnlyDepth;
    };
    // Store actions change only for multisampled colours: a plain store becomes a resolve,
    // store-and-resolve becomes resolve, and don't care stays. The single-sampled "no depth" row
    // keeps its 2. The 0x40 in the last row belongs to the target set's flags and is unrelated to
    // the surface flag of the same value.
    const Row rows[] = {
        {"two colours and depth", {&color0, &color1}, &depth, 0, 0, 3, 2, 2, 0, 0},
        {"a single colour without memory leaves only the depth", {&noMemory}, &depth, 0, 0, 1, 0, 0, 0, 0},
        {"a depth without memory is left out", {&color0}, &depthNoMemory, 0, 0, 1, -1, 1, 0, 0},
        {"no depth", {&color0}, nullptr, 2, 0, 1, -1, 1, 2, 0},
        {"multisampled colour is resolved", {&multisampled}, nullptr, 0, 0, 1, -1, 1, 1, 0},
        {"multisampled store-and-resolve is resolved", {&multisampled}, nullptr, kRenderStoreActionStoreAndResolve, 0, 1,
            -1, 1, kRenderStoreActionResolve, 0},
        {"multisampled colour keeps don't care", {&multisampled}, nullptr, kRenderStoreActionDontCare, 0, 1, -1, 1,
            kRenderStoreActionDontCare, 0},
        {"bit 6 of the flags makes the depth read-only", {&color0}, &depth, 0, 0x40, 2, 1, 1, 0, 1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        RenderTargetSetup setup;
        for (size_t i = 0; i < row.colors.size(); ++i)
        {
            setup.color[i] = row.colors[i];
            setup.colorLoadAction[i] = kRenderLoadActionClear;
            setup.colorStoreAction[i] = row.storeAction;
        }
        setup.colorCount = int32_t(row.colors.size());
        setup.depth = row.depth;
        // Differs from the colours' clear action, so a mix-up between colour and depth actions
        // would show.
        setup.depthLoadAction = kRenderLoadActionDontCare;
        setup.flags = row.flags;

        RenderPassSetup pass;
        // What an earlier description held must not survive.
        pass.attachments.push_back(RenderPassAttachment());
        pass.subPasses.resize_initialized(3);
        RenderPassSetupFromRenderTargets(pass, setup);

        ASSERT_EQ(1u, pass.subPasses.size());
        ASSERT_EQ(size_t(row.attachments), pass.attachments.size());
        // The depth comes after the colours that were kept. With two colours it is attachment 2,
        // and when the only colour is left out it moves up to 0.
        EXPECT_EQ(row.depthIndex, pass.depthAttachment);
        ASSERT_EQ(size_t(row.colorList), pass.subPasses[0].colorAttachments.size());
        // The kept colours must fill the first attachments in their original order, so that list
        // position and attachment index agree.
        for (int i = 0; i < row.colorList; ++i)
        {
            EXPECT_EQ(i, pass.subPasses[0].colorAttachments[size_t(i)]);
            EXPECT_EQ(row.colors[size_t(i)], pass.attachments[size_t(i)].surface);
            EXPECT_EQ(kRenderLoadActionClear, pass.attachments[size_t(i)].loadAction);
        }
        // The row whose colour is left out has no colour attachment, so there is no first colour
        // store action to compare.
        if (row.colorList > 0)
        {
            EXPECT_EQ(row.firstStore, pass.attachments[0].storeAction);
        }
        if (row.depthIndex >= 0)
        {
            EXPECT_EQ(row.depth, pass.attachments[size_t(row.depthIndex)].surface);
            EXPECT_EQ(kRenderLoadActionDontCare, pass.attachments[size_t(row.depthIndex)].loadAction);
        }
        EXPECT_EQ(row.readOnlyDepth, pass.subPasses[0].readOnlyDepth);
        EXPECT_TRUE(pass.subPasses[0].inputAttachments.empty());
    }
}

TEST(FlipRectVertically, ARectangleIsMirroredWithinItsTargetAndClamped)
{
    struct Row
    {
        RectInt rect;
        int32_t targetHeight;
        RectInt flipped;
    };
    // A rectangle at 0 with height 50 in a target of 200 moves to 200 - 0 - 50 = 150. Clamping
    // applies to both edges: for 250 + 20 they mirror to -50 and -70, both become 0, and the
    // height is 0. With height -20 they mirror to 200 and 220, which gives 200 with height 20.
    const Row rows[] = {
        {{0, 0, 100, 50}, 200, {0, 150, 100, 50}},
        {{10, 150, 20, 50}, 200, {10, 0, 20, 50}},   // touching the bottom
        {{0, 0, 10, 300}, 200, {0, 0, 10, 200}},     // taller than the target: clamped at 0
        {{0, 250, 10, 20}, 200, {0, 0, 10, 0}},      // wholly below the target
        {{0, 0, 10, -20}, 200, {0, 200, 10, 20}},    // a negative height is measured the other way
        {{5, 0, 0, 0}, 0, {5, 0, 0, 0}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(testing::Message() << row.rect.y << " + " << row.rect.height << " in " << row.targetHeight);
        EXPECT_EQ(row.flipped, FlipRectVertically(row.rect, row.targetHeight));
    }
}

TEST(RenderSurfaceCopies, ACopyHasTheSameDescriptionAndAnAliasCarriesTheNewTexture)
{
    TracingGfxDevice device;
    // A depth surface is used so that the copy's kind has to come from the source; the test below
    // expects false.
    RenderSurface* original = device.AllocRenderSurface(false);
    original->m_TextureID = 40;
    original->m_Width = 128;
    original->m_Height = 64;
    original->m_Samples = 2;

    RenderSurface* copy = CopyRenderSurface(device, original);
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(original, copy);
    EXPECT_FALSE(copy->m_ColorSurface);
    EXPECT_EQ(40u, copy->m_TextureID);
    EXPECT_EQ(128, copy->m_Width);
    EXPECT_EQ(2, copy->m_Samples);

    // The alias is made from the original, which keeps ID 40, so afterwards 40 and 41 name
    // different records with the same description.
    RenderSurface* alias = AliasRenderSurface(device, 41, original);
    ASSERT_NE(nullptr, alias);
    EXPECT_EQ(41u, alias->m_TextureID);
    EXPECT_EQ(64, alias->m_Height);
    const TracedGfxCall* aliasCall = device.GetTrace().FindLastCall(122);
    ASSERT_NE(nullptr, aliasCall);
    // The platform call must receive the source's ID of 40. The alias already carries 41 at that
    // point and could not supply it.
    EXPECT_NE(std::string::npos, aliasCall->arguments.find("40")) << aliasCall->arguments;

    // A null source gives null from both functions. The alias function returns before it reads the
    // source's texture ID.
    EXPECT_EQ(nullptr, CopyRenderSurface(device, nullptr));
    EXPECT_EQ(nullptr, AliasRenderSurface(device, 5, nullptr));
    // The records came from the device's allocator, so they are given back to the same device.
    device.DeallocRenderSurface(alias);
    device.DeallocRenderSurface(copy);
    device.DeallocRenderSurface(original);
}

TEST(GlobalShaderSheet, TheStandInSheetKeepsTheLatestTextureOfEachName)
{
    GlobalShaderSheetServices& sheet = GetGlobalShaderSheetServices();
    GlobalShaderTexture texture;
    // This name must not have been set earlier in the same process, because the sheet is shared by
    // everything that calls the global getter.
    EXPECT_FALSE(sheet.GetTextureProperty(0x1234567, texture));
    sheet.SetTextureProperty(0x1234567, 9, 2);
    sheet.SetTextureProperty(0x1234568, 10, 3);
    // The second value for the same name replaces ID 9 with 11 and dimension 2 with 4. The
    // neighbouring name set in between must keep its own texture.
    sheet.SetTextureProperty(0x1234567, 11, 4);
    ASSERT_TRUE(sheet.GetTextureProperty(0x1234567, texture));
    EXPECT_EQ(11u, texture.textureID);
    EXPECT_EQ(4, texture.dimension);
    ASSERT_TRUE(sheet.GetTextureProperty(0x1234568, texture));
    EXPECT_EQ(10u, texture.textureID);
}
// The callbacks are plain functions without captures, so they need a log they can reach from
// anywhere. The static list is built on first use and outlives a single test, which is why the
// test clears it first.
std::vector<std::string>& RenderTextureCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

TEST(RenderTextureServices, CallsReachTheInstalledFunctionsAndDoNothingWithoutThem)
{
    RenderTextureCalls().clear();
    CreateRenderTextureLookupTable(); // nothing installed: nothing happens
    DestroyRenderTextureLookupTable();
    SetBackBufferRenderTargetActive();
    // The middle member is left null on purpose, so one table covers both installed and absent
    // functions.
    const RenderTextureServices partial = {[]() { RenderTextureCalls().push_back("create"); }, nullptr,
        []() { RenderTextureCalls().push_back("back buffer"); }};
    SetRenderTextureServices(&partial);
    CreateRenderTextureLookupTable();
    DestroyRenderTextureLookupTable(); // a null member is skipped
    SetBackBufferRenderTargetActive();
    // Removes the table while `partial` is still in scope, so nothing can be called through it
    // after the test.
    SetRenderTextureServices(nullptr);
    CreateRenderTextureLookupTable();
    // "create" appears once although it was called three times: before the install and after the
    // removal it does nothing.
    EXPECT_EQ((std::vector<std::string> {"create", "back buffer"}), RenderTextureCalls());
}
} // namespace
