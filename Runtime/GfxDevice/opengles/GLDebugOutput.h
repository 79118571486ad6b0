#pragma once
// The GL debug-output record of the wrapper: the call site the last GL error check named, and the
// application messages the device inserts into GL's debug stream when debug output is on.
// Device thread.
#include <cstdint>

class GLApiWrapper;

class GLDebugOutput
{
public:
    GLDebugOutput() = default;

    /// Inserts the text into GL's debug stream as an application marker; nothing without debug
    /// output.
    void InsertMessage(GLApiWrapper& api, const char* message);
    /// Whether the device has switched GL debug output on for its context.
    bool IsEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }

    /// The place of the last GL error check.
    const char* m_File = "";
    int32_t m_Line = 0;

private:
    bool m_Enabled = false;
};
