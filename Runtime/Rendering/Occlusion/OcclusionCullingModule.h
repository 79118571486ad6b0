#pragma once
// The occlusion culling module: it registers the occlusion settings class and publishes the
// project's own back end as the OcclusionCullingInterface from engine initialisation to clean-up.
// Main thread.

/// Registers the settings class, then the module's callbacks (after class registration, engine
/// initialise, engine clean-up). Called once by the module registration.
void RegisterOcclusionCullingModule();
/// Makes the back end ("Culling", alignment 16) and publishes it; nothing when it already is.
void InitializeOcclusionCullingModule();
/// Withdraws and frees the published back end; then the interface is the do-nothing stand-in.
void CleanupOcclusionCullingModule();
