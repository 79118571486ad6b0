#pragma once
// The command-line option that wins over the stored graphics-job switches, "-force-gfx-jobs"
// ("native", "legacy" or "off"). (The stack-trace option, "-stackTraceLogType", is applied by the
// command-line store's ApplyStackTraceLogTypeOption: once when the command line is stored and
// again by PlayerSettings::ApplyLoadedState after the stored modes, so the command line wins.)
// Main thread, during start-up.
class PlayerSettings;

/// With "-force-gfx-jobs": "native" sets graphicsJobs and mode 0, "legacy" graphicsJobs and
/// mode 1, "off" clears graphicsJobs; any other value (or none) sets graphicsJobs and keeps the
/// mode. Without the option nothing changes. `main` calls it before creating the device.
void ApplyForceGfxJobsOption(PlayerSettings& settings);
