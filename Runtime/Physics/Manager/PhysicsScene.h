#pragma once
// The one kit scene: made from a fixed description with the engine's pair filter, released, and
// made again after an unload that left it empty. Main thread (the filter runs on the stepping job).
#include <cstdint>

#include "Runtime/Physics/Kit/KitTypes.h"

class KitMaterial;
class KitScene;

/// Makes the scene (adaptive force and the persistent contact manifold are stored flags) and its
/// default material; the scene is null when the kit physics object is.
void CreatePhysicsScene(bool adaptiveForce, bool persistentContactManifold);
void ReleasePhysicsScene();
/// After a scene unload: when the kit scene holds no actor any more, releases it and makes it
/// again with the manager's current settings. Nothing without the kit.
void RecreatePhysicsSceneIfEmpty();

/// While a loaded scene's objects come up, their actors are held out of the kit's world (added,
/// then changed again as each object's components wake), and enter it together afterwards in the
/// order of their GameObjects, as a scene built object by object would have them; whatever reads
/// the world meanwhile lets them in first. Nothing without a scene.
void HoldPhysicsSceneInsertions();
void InsertHeldPhysicsActors();

/// The transform-change systems of the scene (-1 without one): colliders whose world scale or
/// whose world pose changed.
int32_t GetColliderScaleSystem();
int32_t GetColliderPoseSystem();
/// The body systems (-1 without a scene): rigid bodies whose Transform's pose or scale changed, and
/// those whose Transform animation moved in the physics step (that kind of change alone).
int32_t GetBodySystem();
int32_t GetBodyAnimatedSystem();
/// The hierarchy systems: colliders whose parent chain changed look for their body again, and
/// bodies are filed under their new depth.
int32_t GetColliderHierarchySystem();
int32_t GetBodyHierarchySystem();

/// The kit physics object's first material (what shapes without a material use), or null.
KitMaterial* GetKitDefaultMaterial();
/// Sets the first material to friction 0.6, 0.6 and restitution 0.
void ResetKitDefaultMaterial();

/// The pair filter: suppresses pairs whose layers do not collide, whose first collider ignores the
/// second (the filter records name them) or whose word 2 has bit 4 (16),
/// keeps the others with the OR of both shapes' requested report flags and 0x414 (a trigger is in
/// the pair) or 0x401, plus 0x801 when one shape's continuous-detection bits meet the other's kind.
KitFilterResult LayerCollisionFilterShader(uint32_t attributes0, const KitFilterData& data0, uint32_t attributes1,
    const KitFilterData& data1, uint16_t& pairFlags);

/// There is no kit debugger: the hook opens nothing and the connection question answers false.
void ConnectVisualDebugger();
void DisconnectVisualDebugger();
bool IsVisualDebuggerConnected();
