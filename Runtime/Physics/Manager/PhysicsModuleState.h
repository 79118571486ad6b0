#pragma once
// Private to the module's spine: where the start-up keeps the kit objects.
class KitScene;

/// Stores the scene the accessors answer (null clears it).
void SetPhysicsSceneState(KitScene* scene);
