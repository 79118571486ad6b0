#pragma once
// The height fields the physics module makes for the terrain: the opaque PhysicsHeightField the
// terrain holds is a kit height field. Main thread.
#include <cstdint>

struct PhysicsHeightField;
struct PhysicsHeightFieldDescription;
class KitHeightField;

/// A kit height field from the terrain's description; null (reported by the kit) for a format
/// other than 16-bit samples or a description the kit refuses.
PhysicsHeightField* CreatePhysicsHeightField(const PhysicsHeightFieldDescription& description);
/// Replaces the samples of `field` from (row, column) on with the description's block.
void ModifyPhysicsHeightFieldSamples(PhysicsHeightField* field, int32_t row, int32_t column,
    const PhysicsHeightFieldDescription& description);
/// Drops the terrain's reference; shapes built on the field keep it until they go.
void ReleasePhysicsHeightField(PhysicsHeightField* field);

inline KitHeightField* KitHeightFieldOf(PhysicsHeightField* field) { return reinterpret_cast<KitHeightField*>(field); }
