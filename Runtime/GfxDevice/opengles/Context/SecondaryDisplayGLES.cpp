// Secondary display windows: display 0 is the main window; every other display a game activates
// gets a full-screen window and GL context of its own from the display layer. The device renders
// every display with the same GL objects and presents the secondary windows before the main one.
// The list is sized once, at Init; index i describes display i, and display 0's entry stays empty.
#include "Runtime/GfxDevice/opengles/Context/GLDisplayServices.h"
#include "Runtime/GfxDevice/opengles/Device/GfxDeviceGLES.h"

bool GfxDeviceGLES::ActivateDisplay(int32_t displayIndex)
{
    GLDisplayServices& display = GetGLDisplayServices();
    if (displayIndex < 0 || size_t(displayIndex) >= m_DisplayOutputs.size() || !display.IsSecondaryDisplayPresent(displayIndex))
        return false;
    return display.CreateDisplayWindow(m_DisplayOutputs[displayIndex], displayIndex);
}

int32_t GfxDeviceGLES::InitDisplayContext(int32_t displayIndex)
{
    return ActivateDisplay(displayIndex) ? 1 : 0;
}

int32_t GfxDeviceGLES::SetActiveDisplay(int32_t displayIndex)
{
    if (displayIndex < 0 || size_t(displayIndex) >= m_DisplayOutputs.size())
        return 0;
    const GLDisplayWindow& output = m_DisplayOutputs[displayIndex];
    if (output.window == nullptr)
        return 0;
    SetActiveContext(output.context);
    SetViewport(RectInt {0, 0, output.width, output.height});
    return 1;
}

bool GfxDeviceGLES::PresentDisplayWindows()
{
    GLDisplayServices& display = GetGLDisplayServices();
    bool presented = false;
    for (GLDisplayWindow& output : m_DisplayOutputs)
        presented |= display.PresentDisplayWindow(output);
    // The main window's swap and the next frame's display 0 use the main context; the device
    // switches to it itself, whether or not the display layer's notice reaches it.
    if (presented)
        SetActiveContext(display.GetMainGLContext());
    return presented;
}
