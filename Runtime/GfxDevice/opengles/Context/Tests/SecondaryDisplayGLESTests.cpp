// The GL device's secondary display windows over the display layer's real windows and contexts
// (SDL2's offscreen driver), with a fake display table of the platform layer standing in for a
// machine with more than one display.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/ForwardingGLDisplayServices.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLCallCounter.h"
#include "Runtime/GfxDevice/opengles/TestSupport/Tests/GLTestFixture.h"

namespace
{
// The display seam as the device uses it, each present and activation noted in order.
class PresentOrderDisplayServices final : public ForwardingGLDisplayServices
{
public:
    using ForwardingGLDisplayServices::ForwardingGLDisplayServices;

    // The note is taken before the call is forwarded, so an activation that fails is recorded too.
    // Only the main context is told apart; every other one, null included, reads as "activate
    // other".
    bool ActivateGLContext(GLDisplayContext* context, bool skipDeviceNotice) override
    {
        m_Calls.push_back(context == m_Inner.GetMainGLContext() ? "activate main" : "activate other");
        return m_Inner.ActivateGLContext(context, skipDeviceNotice);
    }
    void PresentMainWindow() override
    {
        m_Calls.push_back("present main");
        m_Inner.PresentMainWindow();
    }
    bool PresentDisplayWindow(GLDisplayWindow& output) override
    {
        // An output without a window is still forwarded but leaves no entry, so the list names
        // only displays that have a window.
        const bool presented = m_Inner.PresentDisplayWindow(output);
        if (output.window != nullptr)
            m_Calls.push_back("present display " + std::to_string(output.displayIndex));
        return presented;
    }

    std::vector<std::string> m_Calls;
};

// The window system's live windows (their ids are handed out in order).
int32_t CountLivePlatformWindows()
{
    int32_t count = 0;
    // SDL numbers windows from 1 and returns null for an id without a live window. Ids from 256 up
    // are not looked at. The tests compare against a count taken earlier, so windows that were
    // already open do not matter.
    for (Uint32 id = 1; id < 256; ++id)
        count += SDL_GetWindowFromID(id) != nullptr ? 1 : 0;
    return count;
}

// Width and height differ so that a swap of the two would fail the size checks.
constexpr int32_t kSecondaryDisplayWidth = 48;
constexpr int32_t kSecondaryDisplayHeight = 40;

class SecondaryDisplayGLESTest : public GLContextTest
{
protected:
    bool InitializesWrapper() const override { return false; }

    void TearDown() override
    {
        // A test that stops at a failed ASSERT can leave its local recorder installed after the
        // recorder is destroyed. The real display layer and working context creation therefore
        // come back before the device is deleted.
        SetGLDisplayServices(&m_Display);
        SetGLContextCreationFailsForTesting(false);
        // The pointer is null when a test has already deleted its device, and deleting null does
        // nothing.
        delete m_Device;
        m_Device = nullptr;
        SetFakeDisplayTableForTesting(0, 0, 0);
        GLContextTest::TearDown();
    }

    void MakeDevice(int32_t displayCount)
    {
        // The table is filled first, so the displays it lists are already there while the device
        // is created.
        SetFakeDisplayTableForTesting(displayCount, kSecondaryDisplayWidth, kSecondaryDisplayHeight);
        m_Device = CreateGfxDeviceGLES(17);
        ASSERT_NE(nullptr, m_Device);
        InstallDebugCallback(m_Device->GetApi());
    }

    // Gives 0 when the device has no record for the display, otherwise a handle that can be
    // compared with GetCurrentGLContext().
    uint64_t HandleOf(int32_t display)
    {
        const GLDisplayWindow* output = m_Device->GetDisplayWindow(display);
        return output != nullptr ? m_Display.GetContextHandle(output->context) : 0;
    }

    GfxDeviceGLES* m_Device = nullptr;
};
} // namespace

TEST_F(SecondaryDisplayGLESTest, WithOneDisplayNothingIsActivatedOrSelected)
{
    MakeDevice(1);
    EXPECT_EQ(1u, m_Device->GetDisplayOutputCount());
    // Four different values make the viewport recognisable: a width of 3 at the end shows that no
    // refused selection replaced it.
    const RectInt viewport {1, 2, 3, 4};
    m_Device->SetViewport(viewport);
    // glFinish calls serve as the sign of a context switch, and a count of zero covers all the
    // refused calls below.
    GLCallCounter<&GLApiWrapper::glFinish> switches(m_Device->GetApi());
    EXPECT_FALSE(m_Device->ActivateDisplay(0));
    EXPECT_EQ(0, m_Device->InitDisplayContext(0));
    EXPECT_EQ(0, m_Device->SetActiveDisplay(0));
    EXPECT_EQ(0, m_Device->SetActiveDisplay(1));
    EXPECT_EQ(0, m_Device->SetActiveDisplay(-1));
    EXPECT_EQ(0, switches.Count());
    EXPECT_EQ(GetMasterHandle(), GetCurrentGLContext());
    EXPECT_EQ(3, m_Device->GetViewport().width);
    // The main display has an entry in the table, but that entry holds no window.
    EXPECT_EQ(nullptr, m_Device->GetDisplayWindow(0)->window);
}

TEST_F(SecondaryDisplayGLESTest, ASecondDisplayGetsItsOwnWindowAndContextAndIsPresentedBeforeTheMainWindow)
{
    MakeDevice(2);
    ASSERT_EQ(2u, m_Device->GetDisplayOutputCount());
    ASSERT_TRUE(m_Device->ActivateDisplay(1));
    // Copied by value, so the second activation is compared with the old window and context and
    // not with the same record.
    const GLDisplayWindow first = *m_Device->GetDisplayWindow(1);
    EXPECT_EQ(1, m_Device->InitDisplayContext(1)) << "activating again succeeds at once";
    EXPECT_EQ(first.window, m_Device->GetDisplayWindow(1)->window) << "one window";
    EXPECT_EQ(first.context, m_Device->GetDisplayWindow(1)->context);
    EXPECT_EQ(1, first.displayIndex);
    EXPECT_EQ(kSecondaryDisplayWidth, first.width);
    EXPECT_EQ(kSecondaryDisplayHeight, first.height);
    // HandleOf() gives 0 for a missing record, which would also differ from the main handle, so
    // zero is ruled out first.
    ASSERT_NE(0u, HandleOf(1));
    EXPECT_NE(GetMasterHandle(), HandleOf(1));
    EXPECT_EQ(GetMasterHandle(), GetCurrentGLContext()) << "making the window leaves the main context current";

    EXPECT_EQ(1, m_Device->SetActiveDisplay(1));
    EXPECT_EQ(HandleOf(1), GetCurrentGLContext());
    EXPECT_EQ(HandleOf(1), m_Device->GetApi().GetContext()) << "the device's cache follows the context";
    // Selecting the display sets the viewport to its whole area, here 0, 0, 48, 40.
    const RectInt viewport = m_Device->GetViewport();
    EXPECT_EQ(0, viewport.x);
    EXPECT_EQ(0, viewport.y);
    EXPECT_EQ(kSecondaryDisplayWidth, viewport.width);
    EXPECT_EQ(kSecondaryDisplayHeight, viewport.height);
    // Rendering into the display's own framebuffer makes no error.
    const float red[4] = {1.0f, 0.0f, 0.0f, 1.0f};
    m_Device->GetApi().Clear(GL_COLOR_BUFFER_BIT, red, false, 1.0f, 0);

    // Installed only around the present, so the activations made by the selection above stay out
    // of the list.
    PresentOrderDisplayServices recorder(m_Display);
    SetGLDisplayServices(&recorder);
    m_Device->PresentFrame();
    SetGLDisplayServices(&m_Display);
    // The secondary window goes first and leaves another context current, so the main context has
    // to be activated before the main window is presented.
    EXPECT_EQ((std::vector<std::string> {"present display 1", "activate main", "present main"}), recorder.m_Calls);
    EXPECT_EQ(GetMasterHandle(), GetCurrentGLContext());
    EXPECT_EQ(GetMasterHandle(), m_Device->GetApi().GetContext());
    EXPECT_EQ(GLenum(GL_NO_ERROR), m_Device->GetApi().glGetError());
}

TEST_F(SecondaryDisplayGLESTest, ADisplayWhoseContextFailsKeepsNoWindowAndActivatesLaterWithOne)
{
    MakeDevice(2);
    // Counted after the device exists, so that only windows made by the activations below change
    // the number.
    const int32_t windowsBefore = CountLivePlatformWindows();
    SetGLContextCreationFailsForTesting(true);
    EXPECT_FALSE(m_Device->ActivateDisplay(1));
    SetGLContextCreationFailsForTesting(false);
    EXPECT_EQ(nullptr, m_Device->GetDisplayWindow(1)->window);
    EXPECT_EQ(nullptr, m_Device->GetDisplayWindow(1)->context);
    EXPECT_EQ(windowsBefore, CountLivePlatformWindows()) << "the window made for the failed context is gone";
    // A display without a window cannot be selected, and the refusal leaves the main context
    // current.
    EXPECT_EQ(0, m_Device->SetActiveDisplay(1));
    EXPECT_EQ(GetMasterHandle(), GetCurrentGLContext());

    ASSERT_TRUE(m_Device->ActivateDisplay(1)) << "a later activation tries again";
    EXPECT_EQ(windowsBefore + 1, CountLivePlatformWindows());
    EXPECT_EQ(1, m_Device->SetActiveDisplay(1));
    EXPECT_NE(kNoGLContext, GetCurrentGLContext());
    EXPECT_EQ(HandleOf(1), GetCurrentGLContext());
}

TEST_F(SecondaryDisplayGLESTest, PresentingMakesTheMainContextCurrentAgainOnlyAfterAWindowWasPresented)
{
    MakeDevice(3);
    PresentOrderDisplayServices recorder(m_Display);
    SetGLDisplayServices(&recorder);
    // Displays that are known but not activated have nothing to present, so not even the main
    // context is activated.
    EXPECT_FALSE(m_Device->PresentDisplayWindows());
    EXPECT_TRUE(recorder.m_Calls.empty());

    ASSERT_TRUE(m_Device->ActivateDisplay(1));
    ASSERT_TRUE(m_Device->ActivateDisplay(2));
    // Three displays have the indices 0 to 2, so 3 is the first one out of range.
    EXPECT_FALSE(m_Device->ActivateDisplay(3)) << "beyond the display table";
    EXPECT_EQ(1, m_Device->SetActiveDisplay(2));
    // Drops what the activations and the selection recorded, leaving only the calls of the
    // present.
    recorder.m_Calls.clear();
    EXPECT_TRUE(m_Device->PresentDisplayWindows());
    SetGLDisplayServices(&m_Display);
    // Windows are presented in index order although display 2 was the current one, and the main
    // context is activated once after the last. The main window is not presented by this call.
    EXPECT_EQ((std::vector<std::string> {"present display 1", "present display 2", "activate main"}), recorder.m_Calls);
    EXPECT_EQ(GetMasterHandle(), GetCurrentGLContext());
}

TEST_F(SecondaryDisplayGLESTest, TheDevicesTeardownDestroysTheDisplayWindowsItMade)
{
    // Counted before the device is made, so the final comparison also covers any window its
    // creation might leave behind.
    const int32_t windowsBefore = CountLivePlatformWindows();
    MakeDevice(3);
    ASSERT_TRUE(m_Device->ActivateDisplay(1));
    ASSERT_TRUE(m_Device->ActivateDisplay(2));
    EXPECT_EQ(windowsBefore + 2, CountLivePlatformWindows());
    delete m_Device;
    // Cleared so that TearDown() does not delete the device a second time.
    m_Device = nullptr;
    EXPECT_EQ(windowsBefore, CountLivePlatformWindows()) << "no display window outlives the device";
}
