// The player on the text and UI game in a window of the test X server, on each device, with the
// user's input injected through the server's XTest: a click on the window's button, a click into
// its text field and the keys a, b, c, a drag of the window's title by (30, 20), then F12, on
// which the script quits. The script's OnGUI runs on the real managed runtime through the GUI
// module; what it saw comes back in its log lines (Managed/TextUIGameWindow.cs).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Linux/Tests/TestXServer.h"
#include "Tests/GfxScene/Tests/PlayerFrameRun.h"
#include "Tests/TestPaths.h"
#include "Tests/TextUIGame/TextUIGameLayout.h"

namespace
{
using Clock = std::chrono::steady_clock;

// X11 keysyms of the keys typed.
constexpr unsigned long kKeysymA = 0x61, kKeysymB = 0x62, kKeysymC = 0x63, kKeysymF12 = 0xffc9;
constexpr int kDragX = 30, kDragY = 20;

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// The user's input as a list of steps, one tried per look at the running player: a step that
// waits answers false until what it waits for happened. Each action goes out once.
class InjectedInput
{
public:
    InjectedInput(TestXServer& server, std::string logPath) : m_Server(server), m_LogPath(std::move(logPath)) {}

    void WaitForLog(const std::string& line)
    {
        m_Steps.push_back([this, line](pid_t) { return ReadWindowedPlayerFile(m_LogPath).find(line) != std::string::npos; });
    }
    void FindWindow()
    {
        m_Steps.push_back([this](pid_t pid) { return (m_Window = m_Server.FindWindowOfProcess(pid)) != 0; });
    }
    /// A pause that lets the player run a few frames between two parts of a gesture.
    void Pause(int milliseconds)
    {
        m_Steps.push_back([this, milliseconds](pid_t) {
            if (m_PauseEnd == Clock::time_point())
                m_PauseEnd = Clock::now() + std::chrono::milliseconds(milliseconds);
            if (Clock::now() < m_PauseEnd)
                return false;
            m_PauseEnd = Clock::time_point();
            return true;
        });
    }
    void Move(float x, float y)
    {
        m_Steps.push_back([this, x, y](pid_t) { return Check(m_Server.MovePointer(m_Window, int(x), int(y)), "pointer move"); });
    }
    void Button(bool pressed)
    {
        m_Steps.push_back([this, pressed](pid_t) { return Check(m_Server.SetButton(1, pressed), "button"); });
    }
    void Click(float x, float y)
    {
        Move(x, y);
        Pause(60);
        Button(true);
        Pause(60);
        Button(false);
    }
    void Key(unsigned long keysym)
    {
        m_Steps.push_back([this, keysym](pid_t) { return Check(m_Server.TypeKey(keysym), "key " + std::to_string(keysym)); });
        Pause(60);
    }

    void operator()(pid_t pid)
    {
        if (m_Next < m_Steps.size() && m_Steps[m_Next](pid))
            ++m_Next;
    }
    /// How far the input got, for failure messages.
    size_t Done() const { return m_Next; }
    size_t Count() const { return m_Steps.size(); }

private:
    bool Check(bool done, const std::string& what)
    {
        EXPECT_TRUE(done) << "the X server took no " << what;
        return true;
    }

    TestXServer& m_Server;
    std::string m_LogPath;
    unsigned long m_Window = 0;
    Clock::time_point m_PauseEnd;
    std::vector<std::function<bool(pid_t)>> m_Steps;
    size_t m_Next = 0;
};

struct TextUIGameDevice
{
    const char* name;
    const char* argument;
    bool vulkan;
};

const TextUIGameDevice kTextUIGameDevices[] = {
    {"glcore", "-force-glcore", false},
    {"vulkan", "-force-vulkan", true},
};

class TextUIGameRunTest : public ::testing::TestWithParam<TextUIGameDevice>
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(m_Frames.Open("QueltTextUIGame")); }

    PlayerFrameFolder m_Frames;
};

TEST_P(TextUIGameRunTest, TheWindowsButtonFieldAndTitleAnswerTheInjectedClicksKeysAndDrag)
{
    const TextUIGameDevice& device = GetParam();
    TestXServer server(m_Frames.Display().c_str());
    ASSERT_TRUE(server.IsOpen());
    ASSERT_TRUE(server.CanInjectInput()) << "the test X server has no XTest extension";

    InjectedInput input(server, m_Frames.RunFolder(device.name) + "/Player.log");
    input.WaitForLog("TextUIGame|ready");
    input.FindWindow();
    const TextUIGameRect& window = kTextUIGameWindow;
    input.Click(window.x + kTextUIGameButton.CentreX(), window.y + kTextUIGameButton.CentreY());
    input.WaitForLog("TextUIGame|clicked");
    input.Click(window.x + kTextUIGameField.CentreX(), window.y + kTextUIGameField.CentreY());
    for (unsigned long key : {kKeysymA, kKeysymB, kKeysymC})
        input.Key(key);
    input.WaitForLog("TextUIGame|field abc caret 3");
    // The drag goes in steps, frames apart, as a hand's would.
    const float titleX = window.x + kTextUIGameTitle.CentreX(), titleY = window.y + kTextUIGameTitle.CentreY();
    input.Move(titleX, titleY);
    input.Pause(60);
    input.Button(true);
    for (int step = 1; step <= 3; ++step)
    {
        input.Pause(60);
        input.Move(titleX + kDragX * step / 3.0f, titleY + kDragY * step / 3.0f);
    }
    input.Pause(60);
    input.Button(false);
    char moved[96];
    std::snprintf(moved, sizeof(moved), "TextUIGame|window %g %g %g %g", window.x + kDragX, window.y + kDragY, window.width, window.height);
    input.WaitForLog(moved);
    input.Key(kKeysymF12);

    WindowedPlayerOptions options;
    options.deviceArguments = {device.argument};
    options.vulkan = device.vulkan;
    options.seconds = 90.0;
    options.whileRunning = std::ref(input);
    const PlayerFrameRun run = m_Frames.RunPlayer(device.name, TestProgramPath("TextUIGame/QueltPlayer_Data"), options);

    ASSERT_EQ(run.status, 0) << "the input got to step " << input.Done() << " of " << input.Count() << "\n" << run.Report();
    EXPECT_EQ(CountOf(run.log, "TextUIGame|clicked"), 1u) << run.Report();
    EXPECT_NE(run.log.find("TextUIGame|field abc caret 3"), std::string::npos) << run.Report();
    EXPECT_NE(run.log.find(moved), std::string::npos) << run.Report();
    EXPECT_NE(run.log.find("TextUIGame|quit"), std::string::npos) << run.Report();
    for (const char* failure : {"Exception", "Callback registration failed", "GUI Error", "DrawGUITexture: texture is null"})
        EXPECT_EQ(run.log.find(failure), std::string::npos) << failure << "\n" << run.Report();
}

INSTANTIATE_TEST_SUITE_P(Devices, TextUIGameRunTest, ::testing::ValuesIn(kTextUIGameDevices),
    [](const ::testing::TestParamInfo<TextUIGameDevice>& info) { return std::string(info.param.name); });
} // namespace
