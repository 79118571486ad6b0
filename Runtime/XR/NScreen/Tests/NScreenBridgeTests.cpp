/*
 * Drives a real bridge against a test host in the same process, with the two sides meeting in a
 * shared-memory segment. A test writes the header as the host would, calls Update, then checks the
 * input manager, the event queue, the recorded resolution requests or the header fields the player
 * answers in. The fixture supplies a connected bridge and an emptied event queue. The two
 * connection tests outside it build their own, because there Connect has to fail.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Logging/Tests/ConsoleCapture.h"
#include "Runtime/Player/Input/InputEventQueue.h"
#include "Runtime/XR/NScreen/NScreenBridge.h"
#include "Runtime/XR/NScreen/Tests/NScreenTestHost.h"

namespace
{
// A bridge connected to a host of the test's own screen number, over a 64 x 64 window.
class NScreenBridgeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Host.IsOpen());
        m_Bridge = static_cast<NScreenBridge*>(CreateObjectOfType(NScreenBridge::GetClassTypeRecord()));
        ASSERT_NE(m_Bridge, nullptr);
        ASSERT_TRUE(m_Bridge->Connect(NScreenTestScreenId()));
        // Events left in the queue from earlier would otherwise be counted by the test's first
        // QueuedTypes call.
        if (InputEventQueue* queue = GetInputEventQueue())
            queue->EndFrame();
    }
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so the bridge unmaps the segment while
        // the host still exists.
        DestroyObjectInstance(m_Bridge);
        if (InputEventQueue* queue = GetInputEventQueue())
            queue->EndFrame();
    }
    /// The events the update queued, oldest first.
    static std::vector<InputEventType> QueuedTypes()
    {
        std::vector<InputEventType> types;
        InputEventQueue* queue = GetInputEventQueue();
        for (int i = 0; queue != nullptr && i < queue->GetEventCount(); ++i)
            types.push_back(queue->GetEvent(i)->type);
        // Emptying the queue here makes each call return only what was queued since the previous
        // one.
        if (queue != nullptr)
            queue->EndFrame();
        return types;
    }
    // Writes through this reference go to the shared header, and the bridge sees them at its next
    // Update.
    NScreenSegmentHeader& Host() { return m_Host.Header(); }

    NScreenTestEnvironment m_Environment;
    NScreenTestHost m_Host{NScreenTestScreenId()};
    NScreenBridge* m_Bridge = nullptr;
};
} // namespace

TEST(NScreenBridgeConnection, WithoutAHostTheBridgeSaysSoAndStaysDisconnected)
{
    NScreenTestEnvironment environment;
    NScreenBridge* bridge = static_cast<NScreenBridge*>(CreateObjectOfType(NScreenBridge::GetClassTypeRecord()));
    ASSERT_NE(bridge, nullptr);
    {
        ConsoleCapture console;
        // No host was made for this screen number, so shm_open fails and the -1 in the expected
        // message is its result.
        EXPECT_FALSE(bridge->Connect(NScreenTestScreenId(1)));
        EXPECT_NE(console.Text().find("NScreenSharedMem: Unable to open shared memory: -1, errno: "), std::string::npos)
            << console.Text();
    }
    EXPECT_EQ(bridge->GetScreenId(), -1);
    EXPECT_FALSE(bridge->IsConnected());
    bridge->Update(); // nothing to do
    DestroyObjectInstance(bridge);
}

TEST(NScreenBridgeConnection, ASegmentTooSmallForTheWindowIsRefused)
{
    NScreenTestEnvironment environment;
    // The segment holds the 336-byte header and 1024 bytes of pixels, 1360 in all, while Connect
    // expects 336 + 3686400 = 3686736.
    NScreenTestHost host(NScreenTestScreenId(2), 1024);
    ASSERT_TRUE(host.IsOpen());
    NScreenBridge* bridge = static_cast<NScreenBridge*>(CreateObjectOfType(NScreenBridge::GetClassTypeRecord()));
    {
        ConsoleCapture console;
        EXPECT_FALSE(bridge->Connect(NScreenTestScreenId(2)));
        EXPECT_NE(console.Text().find("NScreenSharedMem: Shared memory is too small: 1360 bytes, 3686736 expected"),
            std::string::npos)
            << console.Text();
    }
    EXPECT_FALSE(bridge->IsConnected());
    DestroyObjectInstance(bridge);
}

TEST_F(NScreenBridgeTest, AHostOfTheWindowsSizeGetsItsPixelsOpaque)
{
    Host().width = 64;
    Host().height = 64;
    uint8_t* pixels = m_Host.Pixels();
    // A known fill shows which bytes the update touches: the alpha pass turns each fourth byte
    // into 255 and leaves the other three at 7.
    std::memset(pixels, 7, kNScreenPixelAreaSize);
    m_Bridge->Update();
    // The null device reads back nothing: only the alpha bytes of the window's pixels change.
    const size_t bytes = 64 * 64 * 4;
    for (size_t i = 0; i < bytes; ++i)
        ASSERT_EQ(pixels[i], (i % 4) == 3 ? 255 : 7) << i;
    // Byte 16384 is the first one past the 64 x 64 window, so a loop that ran too far would show
    // here.
    EXPECT_EQ(pixels[bytes], 7);
    EXPECT_TRUE(m_Environment.platform.requests.empty());
}

TEST_F(NScreenBridgeTest, AnotherHostSizeIsAskedOfTheWindowOnceAndHeldToTheMapping)
{
    struct Case
    {
        const char* name;
        int32_t width;
        int32_t height;
        std::vector<std::pair<int32_t, int32_t>> requests; // after two updates
    };
    // The height limit is the 3686400-byte area divided by the bytes in a row. For 1920 that is
    // 3686400 / 7680 = 480. A width cut to 16384 gives 3686400 / 65536 = 56 after rounding down,
    // which is why the last oversized case ends at 56 while a height of 1 stays 1.
    const std::vector<Case> cases = {
        {"a size that fits", 800, 600, {{800, 600}}},
        {"the largest that fits", 1280, 720, {{1280, 720}}},
        {"too many pixels: as wide, less high", 1920, 1080, {{1920, 480}}},
        {"too wide for any window", 100000, 1, {{16384, 1}}},
        {"a product past 32 bits", 0x40000000, 0x40000000, {{16384, 56}}},
        {"no size yet", 0, 0, {}},
        {"a negative size", -64, 64, {}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // Connecting again clears the remembered request size, so no case is silenced by the one
        // before it.
        ASSERT_TRUE(m_Bridge->Connect(NScreenTestScreenId()));
        m_Environment.platform.requests.clear();
        std::memset(m_Host.Pixels(), 7, 16);
        Host().width = test.width;
        Host().height = test.height;
        m_Bridge->Update();
        // The second update sees the same size and must not ask again, so the expected lists hold
        // one request at most.
        m_Bridge->Update();
        EXPECT_EQ(m_Environment.platform.requests, test.requests);
        // Byte 3 is the alpha of the first pixel and would read 255 had the window been copied.
        EXPECT_EQ(m_Host.Pixels()[3], 7) << "no pixels are written while the sizes differ";
        if (!test.requests.empty())
        {
            EXPECT_FALSE(m_Environment.platform.lastFullscreen);
            EXPECT_EQ(m_Environment.platform.lastRefreshRate, 0);
        }
    }
}

TEST_F(NScreenBridgeTest, KeysAndButtonsOutsideTheTablesAreDropped)
{
    InputManager& input = *m_Environment.input;
    Host().mouseButtonState = NScreenSegmentHeader::kButtonNothing;
    // 40 events claimed: the table holds 32, and only valid codes of kind 4 or 5 count.
    Host().keyEventCount = 40;
    // Codes 0 and -1 fail the lower bound and 5000 is meant to fail the upper one. Code 98 is
    // released, 99 carries a kind that is neither down nor up, and 323 shows that a mouse button
    // can also arrive as a key.
    const int32_t codes[] = {97, 0, -1, 670, 5000, 98, 99, 323};
    const int32_t kinds[] = {4, 4, 4, 4, 4, 5, 6, 4};
    for (int32_t i = 0; i < NScreenSegmentHeader::kMaxKeyEvents; ++i)
    {
        Host().keyCodes[i] = i < 8 ? codes[i] : 97;
        Host().keyKinds[i] = i < 8 ? kinds[i] : 4;
    }
    // Both keys start held, so that a release of 98 and the lack of one for 99 can be seen.
    input.SetKeyState(98, true);
    input.SetKeyState(99, true);
    m_Bridge->Update();
    EXPECT_TRUE(input.GetKey(97));
    EXPECT_FALSE(input.GetKey(98) && !input.GetKeyUp(98)) << "kind 5 releases";
    EXPECT_TRUE(input.GetKeyUp(98));
    EXPECT_TRUE(input.GetKey(99)) << "an unknown kind changes nothing";
    EXPECT_TRUE(input.GetKey(323));
    // Past the 32 codes lie the kinds (4, 4, 4, 4, 4, 5, 6, 4): read as codes they would press keys.
    for (KeyCode past : {4, 5, 6})
        EXPECT_FALSE(input.GetKey(past)) << past;
    EXPECT_EQ(Host().keyEventCount, 0);

    struct ButtonCase
    {
        int32_t button;
        int32_t state;
        KeyCode key;
        bool held;
    };
    // The key is 323 plus the button: 6 gives 329, the last one accepted. Buttons 7 and -1 would
    // land on 330 and 322, just outside the range, and must leave those keys alone.
    const std::vector<ButtonCase> buttons = {
        {1, NScreenSegmentHeader::kButtonPressed, 324, true},
        {1, NScreenSegmentHeader::kButtonReleased, 324, false},
        {6, NScreenSegmentHeader::kButtonPressed, 329, true},
        {7, NScreenSegmentHeader::kButtonPressed, 330, false},
        {-1, NScreenSegmentHeader::kButtonPressed, 322, false},
    };
    for (const ButtonCase& test : buttons)
    {
        // The first update set the key count to 0, so from here only the button fields can change
        // a key.
        Host().mouseButton = test.button;
        Host().mouseButtonState = test.state;
        input.EndFrame();
        m_Bridge->Update();
        EXPECT_EQ(input.GetKey(test.key), test.held) << test.button;
    }
}

TEST_F(NScreenBridgeTest, NothingToReportChangesNoInput)
{
    InputManager& input = *m_Environment.input;
    input.SetKeyState(50, true);
    // Ends the frame in which key 50 went down, so that GetAnyKeyDown below can report only what
    // the update does.
    input.EndFrame();
    // Needed because pressed is state 0 and the first button is 0: a header left at zero would
    // press key 323.
    Host().mouseButtonState = NScreenSegmentHeader::kButtonNothing;
    Host().keyEventCount = 0;
    m_Bridge->Update();
    EXPECT_TRUE(input.GetKey(50));
    EXPECT_FALSE(input.GetAnyKeyDown());
}

TEST_F(NScreenBridgeTest, AResetRequestLetsGoOfEverythingAndIsAnswered)
{
    InputManager& input = *m_Environment.input;
    input.SetKeyState(50, true);
    Host().mouseButtonState = NScreenSegmentHeader::kButtonPressed;
    Host().mouseButton = 0;
    Host().keyEventCount = 1;
    Host().keyCodes[0] = 97;
    Host().keyKinds[0] = 4;
    Host().resetInput = 1;
    // The update first presses 323 and 97 from the header and only then resets, so the keys of the
    // same frame are let go along with key 50.
    m_Bridge->Update();
    EXPECT_FALSE(input.GetAnyKey());
    EXPECT_EQ(Host().resetInput, 0);
    EXPECT_EQ(Host().keyEventCount, 0);
    // Left at pressed, the state would press the button again at the next update.
    EXPECT_EQ(Host().mouseButtonState, NScreenSegmentHeader::kButtonNothing);
}

TEST_F(NScreenBridgeTest, TheMouseMovesTheInputAndPostsItsEvents)
{
    InputManager& input = *m_Environment.input;
    Host().mouseButtonState = NScreenSegmentHeader::kButtonNothing;
    Host().mouseX = 10;
    Host().mouseY = 20;
    m_Bridge->Update();
    EXPECT_EQ(input.mousePosition, Vector2f(10.0f, 20.0f));
    EXPECT_EQ(input.mouseDelta, Vector2f(10.0f, 20.0f)) << "the first update measures from (0, 0)";
    EXPECT_EQ(QueuedTypes(), std::vector<InputEventType>({InputEventType::MouseMove}));

    // Pressed without moving: one button-down event.
    Host().mouseButton = 0;
    Host().mouseButtonState = NScreenSegmentHeader::kButtonPressed;
    // The position is unchanged, so the delta is zero and no move event precedes the button event.
    m_Bridge->Update();
    EXPECT_EQ(input.mouseDelta, Vector2f(0.0f, 0.0f));
    EXPECT_EQ(QueuedTypes(), std::vector<InputEventType>({InputEventType::MouseDown}));

    // Moved while held: a drag.
    Host().mouseX = 15;
    // The delta is (5, 0) with the first button still down. The button state equals the remembered
    // one, so no second MouseDown is queued.
    m_Bridge->Update();
    EXPECT_EQ(QueuedTypes(), std::vector<InputEventType>({InputEventType::MouseDrag}));

    Host().mouseButtonState = NScreenSegmentHeader::kButtonReleased;
    input.EndFrame();
    m_Bridge->Update();
    EXPECT_EQ(QueuedTypes(), std::vector<InputEventType>({InputEventType::MouseUp}));
    EXPECT_EQ(input.mouseScrollDelta, Vector2f(0.0f, 0.0f));
}

TEST_F(NScreenBridgeTest, AHostThatHoldsTheSegmentIsLeftAlone)
{
    Host().keyEventCount = 1;
    Host().keyCodes[0] = 97;
    Host().keyKinds[0] = 4;
    ASSERT_TRUE(m_Host.Memory().Lock());
    // The lock wait runs out after 50 ms and Update returns before reading the header. The key
    // event and its count stay in place, and the update after Unlock delivers them.
    m_Bridge->Update();
    m_Host.Memory().Unlock();
    EXPECT_FALSE(m_Environment.input->GetKey(97));
    EXPECT_EQ(Host().keyEventCount, 1);
    m_Bridge->Update();
    EXPECT_TRUE(m_Environment.input->GetKey(97));
}

TEST_F(NScreenBridgeTest, AHostThatShrinksTheSegmentIsLetGo)
{
    // Touching the mapping past the object's new end would stop the player with SIGBUS.
    const std::string path = "/" + std::string(m_Host.Memory().GetName().c_str());
    struct Case
    {
        const char* name;
        off_t size;
    };
    // Lock compares the object's size with the whole mapping, so even one missing byte counts as
    // shrunk, although the header is still complete.
    const Case cases[] = {
        {"to nothing", 0},
        {"to the header alone", static_cast<off_t>(kNScreenHeaderSize)},
        {"one byte short", static_cast<off_t>(kNScreenSegmentSize - 1)},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // The previous case ended with the bridge disconnected, so each one needs a new mapping
        // made at full size.
        ASSERT_TRUE(m_Bridge->Connect(NScreenTestScreenId()));
        const int fd = shm_open(path.c_str(), O_RDWR, 0);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, test.size), 0);
        {
            ConsoleCapture console;
            // Lock finds the smaller size, closes the mapping and returns false. Update tells this
            // from a busy host by IsMapped being false, and disconnects.
            m_Bridge->Update();
            EXPECT_NE(console.Text().find("NScreenSharedMem: Shared memory shrank"), std::string::npos) << console.Text();
        }
        EXPECT_FALSE(m_Bridge->IsConnected());
        m_Bridge->Update(); // nothing to do
        // Connect in the next case refuses a short segment, so the full size is restored. The
        // regrown bytes are zero, the mutex among them, but the later cases never reach it because
        // Lock checks the size first.
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kNScreenSegmentSize)), 0);
        close(fd);
    }
}
