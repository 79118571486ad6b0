#pragma once
// A render manager of a test's own. The rendering services make one when the runtime starts, and
// a test may find one that another test made: the one there is shut down for the test (so that no
// test sees another's cameras, projectors, listeners or halos) and made again afterwards, so that
// each test leaves the process with a render manager exactly when it found one.
#include "Runtime/Rendering/Camera/RenderManager.h"

class RenderManagerTestScope
{
public:
    /// Shuts down the manager there is, if any, and makes a new one. Test set-up.
    void Begin()
    {
        m_HadManager = GetRenderManager() != nullptr;
        RenderManager::Shutdown();
        CreateRenderManager();
    }
    /// Shuts the test's manager down and makes one again when the test found one. Test tear-down.
    void End()
    {
        RenderManager::Shutdown();
        if (m_HadManager)
            CreateRenderManager();
        m_HadManager = false;
    }

private:
    bool m_HadManager = false;
};
