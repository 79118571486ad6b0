#pragma once
// The cloth module: the Cloth class's service to the skinned renderers and the physics module, and
// the cloth frame around the player loop. Entry 114 (after the scripts' late update) collects the
// renderers that own a cloth and schedules one job that skins them, exchanges each stream with its
// cloth, steps every cloth of the scene by the smoothed frame time and reads the results back into
// the streams; entry 115 (just before rendering) waits for the job and uploads the streams. Both do
// nothing while rendering is off or the device is not in a valid state. Main thread, apart from
// the job.

/// Registers the service's creation and release with the module callbacks.
void RegisterClothModule();
/// Publishes the service (under "Physics"); a second call changes nothing.
void CreateClothModuleInterface();
/// Waits for a running cloth job, takes the frame out of the player loop and frees the service.
void DestroyClothModuleInterface();

class ClothScene;

/// The cloth job's step: every cloth of the scene steps by `step` (when `advance`: the world
/// plays and the frame took time), then each is read back into its renderer's stream, in the
/// scene's order. Any one thread at a time.
void SimulateClothScene(ClothScene& scene, float step, bool advance);

/// Player-loop entries 114 and 115.
void BeginClothFrame();
void EndClothFrame();
/// The cloth scene's step: the new frame time alone at first, then 0.7 of it plus 0.3 of the
/// previous step.
float SmoothClothDeltaTime(float previousStep, float frameTime);
/// The step the cloths took (or will take) this frame.
float GetClothSmoothedDeltaTime();
