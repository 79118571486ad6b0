#pragma once
// Test helper: records the console text printed while an instance lives, on any thread.
//
//     ConsoleCapture console;
//     EchoCommandLine();
//     EXPECT_NE(console.Text().find("-a\n"), std::string::npos);
//
// It installs the console print hook, so it sees each text as printing formats it, whatever the
// log file is; by default the text is then kept off the console, `kLetThrough` prints it as
// usual. The hook installed before comes back when the capture ends. Captures may nest; only the
// innermost records. Create and destroy captures on the main thread. BeginConsoleCapture and
// EndConsoleCapture serve captures that do not follow a scope.
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "Runtime/Core/Logging/PrintConsole.h"

/// Records the console text printed during its lifetime.
class ConsoleCapture
{
public:
    /// Whether captured text still reaches the console.
    enum Mode
    {
        kKeepOffTheConsole,
        kLetThrough,
    };

    explicit ConsoleCapture(Mode mode = kKeepOffTheConsole) : m_Mode(mode)
    {
        std::lock_guard<std::recursive_mutex> lock(GetLock());
        m_PreviousCapture = Current();
        m_PreviousHook = GetConsolePrintHook();
        Current() = this;
        SetConsolePrintHook(&ConsoleCapture::OnPrint);
    }

    ~ConsoleCapture()
    {
        std::lock_guard<std::recursive_mutex> lock(GetLock());
        Current() = m_PreviousCapture;
        SetConsolePrintHook(m_PreviousHook);
    }

    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    /// Everything recorded so far, in printing order.
    std::string Text() const
    {
        std::lock_guard<std::recursive_mutex> lock(GetLock());
        return m_Text;
    }

    /// Forgets what was recorded so far.
    void Clear()
    {
        std::lock_guard<std::recursive_mutex> lock(GetLock());
        m_Text.clear();
    }

private:
    static bool OnPrint(int /*type*/, const char* format, va_list arguments)
    {
        char buffer[1024];
        va_list copy;
        va_copy(copy, arguments);
        const int length = std::vsnprintf(buffer, sizeof(buffer), format, copy);
        va_end(copy);
        std::string text;
        if (length >= static_cast<int>(sizeof(buffer)))
        {
            text.resize(static_cast<size_t>(length) + 1);
            std::vsnprintf(text.data(), text.size(), format, arguments);
            text.resize(static_cast<size_t>(length));
        }
        else if (length > 0)
        {
            text.assign(buffer, static_cast<size_t>(length));
        }
        // Recursive: appending may allocate, and an allocator may report in turn.
        std::lock_guard<std::recursive_mutex> lock(GetLock());
        ConsoleCapture* capture = Current();
        if (capture == nullptr)
            return true;
        capture->m_Text += text;
        return capture->m_Mode == kLetThrough;
    }

    static std::recursive_mutex& GetLock()
    {
        static std::recursive_mutex s_Lock;
        return s_Lock;
    }

    static ConsoleCapture*& Current()
    {
        static ConsoleCapture* s_Current = nullptr;
        return s_Current;
    }

    Mode m_Mode;
    ConsoleCapture* m_PreviousCapture = nullptr;
    ConsolePrintHook m_PreviousHook = nullptr;
    std::string m_Text;
};

/// The capture between BeginConsoleCapture and EndConsoleCapture.
inline std::optional<ConsoleCapture>& ConsoleCaptureInProgress()
{
    static std::optional<ConsoleCapture> s_Capture;
    return s_Capture;
}

/// Starts recording console text (a capture begun before is ended first). Main thread.
inline void BeginConsoleCapture(ConsoleCapture::Mode mode = ConsoleCapture::kKeepOffTheConsole)
{
    ConsoleCaptureInProgress().reset();
    ConsoleCaptureInProgress().emplace(mode);
}

/// Ends the capture begun last and returns its text ("" when none is running). Main thread.
inline std::string EndConsoleCapture()
{
    std::optional<ConsoleCapture>& capture = ConsoleCaptureInProgress();
    if (!capture.has_value())
        return std::string();
    std::string text = capture->Text();
    capture.reset();
    return text;
}
