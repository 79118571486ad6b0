#pragma once
// The GI module's life: started once at runtime initialisation, stopped by the quit callback (or,
// when the process ends without quitting, by the runtime clean-up). Main thread.
//
// Start: the kit's allocator installed, the runtime manager created under the label GI and
// published through the core GI slot, the quit callback, the player loop's GI entry and the
// device-created callback registered, and the GI's scene-loading hooks installed. Shutdown undoes
// all of it in reverse, the manager destroyed before the kit's allocator goes.
#include <cstdint>

/// The player-loop entry the GI step runs in: after the scripts' update and late update, beside
/// the steps that feed the frame's rendering, before skinning and the cameras.
constexpr int32_t kGIPlayerLoopEntry = 89;

/// Starting twice does nothing.
void GIModuleStart();
/// Stopping a stopped module does nothing.
void GIModuleShutdown();
