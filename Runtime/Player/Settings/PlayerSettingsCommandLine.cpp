/*
 * Turns the graphics-job option into writes on the settings record passed in.
 */
#include "Runtime/Player/Settings/PlayerSettingsCommandLine.h"

#include <cstring>

#include "Runtime/Memory/Startup/CommandLine.h"
#include "Runtime/Player/Settings/PlayerSettings.h"

void ApplyForceGfxJobsOption(PlayerSettings& settings)
{
    if (!HasARGV("force-gfx-jobs"))
        return;
    const char* value = FindFirstValueForARGV("force-gfx-jobs");
    // The match is case-sensitive: "Off" falls through and switches the jobs on.
    if (value != nullptr && std::strcmp(value, "off") == 0)
    {
        settings.m_GraphicsJobs = false;
        return;
    }
    settings.m_GraphicsJobs = true;
    // strcmp needs a real string, so a missing value leaves before the mode comparisons.
    if (value == nullptr)
        return;
    if (std::strcmp(value, "native") == 0)
        settings.m_GraphicsJobMode = 0;
    else if (std::strcmp(value, "legacy") == 0)
        settings.m_GraphicsJobMode = 1;
}
