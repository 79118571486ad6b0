#pragma once
// Builds the bindings of an animation set from its clips: the union of the clips' curve bindings,
// one value slot each, in one fixed order (varying transform bindings by kind and path, then the
// float and object-reference bindings, then the transform bindings every clip holds at one
// constant value, with those values), and per clip the map from each value slot to the curve that
// drives it. A quaternion and an Euler curve of one transform share one rotation value; two script
// bindings of one managed class are one binding; the custom binding kind takes no part in
// identity. Everything kept comes from the caller's allocator. Main thread (scripts and clips may
// load while they are resolved).
#include <cstddef>
#include <cstdint>

class AnimationClip;
class BlobAllocator;
struct AnimationSetBindings;
struct GenericBinding;

/// Null entries (missing clips) take no part and get empty maps. Null when the allocator fails.
AnimationSetBindings* BuildAnimationSetBindings(AnimationClip* const* clips, size_t count, BlobAllocator& allocator);
/// The clips given by instance ID (0 or a missing object: a null entry).
AnimationSetBindings* BuildAnimationSetBindingsFromReferences(const int32_t* clipIDs, size_t count, BlobAllocator& allocator);
/// Frees the set and everything it holds; null does nothing.
void DestroyAnimationSetBindings(AnimationSetBindings* set, BlobAllocator& allocator);
