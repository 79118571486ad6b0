// The mask interaction stencil states as the device receives them: one description per mode, no
// state for other modes, and the reference 1 they are applied with.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceStates.h"
#include "Runtime/GfxDevice/TestSupport/Tests/TracingGfxDevice.h"
#include "Runtime/Rendering/Sprites/MaskInteractionStencilStates.h"

namespace
{
// These numbers pick device calls out of the trace and must match the tracing device's numbering.
// With a wrong create slot, the check that nothing was created would pass without testing
// anything.
constexpr int32_t kMaskTestCreateStencilStateSlot = 15;
constexpr int32_t kMaskTestSetStencilStateSlot = 20;

// Each test gets its own tracing device, so states and calls from one test cannot show up in
// another.
class MaskInteractionStencilStatesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_PreviousDevice = GetGfxDevice();
        SetGfxDevice(&m_Device);
    }
    // Runs before the fixture's members are destroyed, so the registry never keeps a pointer to
    // the dead device.
    void TearDown() override { SetGfxDevice(m_PreviousDevice); }

    TracingGfxDevice m_Device;
    GfxDevice* m_PreviousDevice = nullptr;
};
} // namespace

TEST_F(MaskInteractionStencilStatesTest, EachModeGetsItsRowAndTheMaskedModesWriteNothing)
{
    struct Row
    {
        int32_t mode;
        bool enabled;
        uint8_t writeMask;
        int32_t compare;
    };
    // Compare values are written as literals, so a changed constant in the implementation fails
    // here.
    const Row rows[] = {
        {kSpriteMaskInteractionNone, false, 255, 8},               // masks ignored: always passes
        {kSpriteMaskInteractionVisibleInsideMask, true, 0, 4},     // 1 <= stored: under a mask
        {kSpriteMaskInteractionVisibleOutsideMask, true, 0, 5},    // 1 > stored: where none drew
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.mode);
        const DeviceStencilState* state = GetMaskInteractionStencilState(row.mode);
        ASSERT_NE(state, nullptr);
        const GfxStencilState& description = state->sourceState;
        EXPECT_EQ(description.stencilEnable, row.enabled);
        EXPECT_EQ(description.readMask, 255);
        EXPECT_EQ(description.writeMask, row.writeMask);
        for (const GfxStencilFaceState* face : {&description.front, &description.back})
        {
            EXPECT_EQ(face->compareFunction, row.compare);
            EXPECT_EQ(face->passOperation, 0);
            EXPECT_EQ(face->failOperation, 0);
            EXPECT_EQ(face->depthFailOperation, 0);
        }
        // The table depends on this: a state fetched before Create and the one Create stores later
        // are the same pointer.
        EXPECT_EQ(GetMaskInteractionStencilState(row.mode), state) << "the device makes each state once";
    }
}

TEST_F(MaskInteractionStencilStatesTest, ModesOutsideTheThreeGiveNoStateAndCreateNothing)
{
    // -1 and 3 lie directly beside the valid range 0 to 2, so an off-by-one in either bound is
    // caught.
    for (int32_t mode : {-1, 3, 255})
    {
        SCOPED_TRACE(mode);
        m_Device.GetTrace().Clear();
        EXPECT_EQ(GetMaskInteractionStencilState(mode), nullptr);
        EXPECT_FALSE(m_Device.GetTrace().WasCalled(kMaskTestCreateStencilStateSlot));
    }
}

TEST_F(MaskInteractionStencilStatesTest, AStateIsAppliedWithTheReferenceOne)
{
    const DeviceStencilState* inside = GetMaskInteractionStencilState(kSpriteMaskInteractionVisibleInsideMask);
    // Drops the creation call from the trace, leaving only what applying the state does.
    m_Device.GetTrace().Clear();
    ApplyStencilState(inside);
    const std::vector<std::string> calls = m_Device.GetTrace().ArgumentsOf(kMaskTestSetStencilStateSlot);
    // Stops the test here if nothing was recorded, since the next line reads the first element.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], "set, 1");
}
