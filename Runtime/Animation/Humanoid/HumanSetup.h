#pragma once
// Building a human from a bone mapping: the new records, the move of absent bones' masses onto
// present ones, and the set-up on the skeleton's reference pose in model space: the root
// transform (centre of mass and body orientation), the scale, the local reference pose, every
// mapped bone's and finger bone's axes, and one collider per mapped body bone. The builder calls
// HumanCreate, HandCreate per hand, fills the mapping and settings, then HumanRedistributeMass,
// HumanSetupAxes, HumanSetupColliders and HandSetupAxes. One thread per human.
#include <cstdint>

#include "Runtime/Animation/Blobs/BlobAllocator.h"
#include "Runtime/Animation/Blobs/Skeleton.h"

struct Human;
struct Hand;

/// New-record values (identity root, no hands, indices −1, normalised default masses, ...).
void HumanConstruct(Human& human);
/// A new human over `skeleton`, whose local reference pose the set-up writes into `pose`, with
/// `handleCount` new handles and `colliderCount` new colliders; null when the allocator has none.
Human* HumanCreate(Skeleton& skeleton, SkeletonPose& pose, uint32_t handleCount, uint32_t colliderCount,
    BlobAllocator& allocator);
/// The human, its handles and colliders (not the skeleton, pose or hands); null does nothing.
void HumanDestroy(Human* human, BlobAllocator& allocator);
void HandConstruct(Hand& hand);
Hand* HandCreate(BlobAllocator& allocator);
void HandDestroy(Hand* hand, BlobAllocator& allocator);

/// Each absent optional bone's mass onto the bone that carries it (Neck and shoulders onto
/// UpperChest, UpperChest onto Chest, Chest onto Spine, toes onto feet), chained.
void HumanRedistributeMass(Human& human);
void HumanSetupAxes(Human& human, const SkeletonPose& globalPose);
void HumanSetupColliders(Human& human, const SkeletonPose& globalPose);
void HandSetupAxes(const Hand& hand, const SkeletonPose& globalPose, Skeleton& skeleton, bool isLeft);
