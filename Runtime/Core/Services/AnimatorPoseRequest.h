#pragma once
// What a skinned renderer hands the animation module when its bones come from an Animator's
// skeleton instead of Transforms: the record the module's pose job reads and writes.
// Threads: built on the main thread, read and written by the pose job on a worker.
#include <cstdint>

class Object;

/// One pose read of an Animator's skeleton into skin matrices (label "TempJobAlloc").
struct AnimatorPoseRequest
{
    Object* animator = nullptr;
    /// One skeleton index per bone, in bone order; owned by the renderer.
    const uint16_t* skeletonIndices = nullptr;
    int32_t rootSkeletonIndex = 0;
    int32_t boneCount = 0;
    /// A counted reference to the mesh's shared geometry, or null; the job's runner releases it.
    void* sharedGeometry = nullptr;
    uint8_t flags = 0;
    /// boneCount column-major 4x4 float matrices.
    float* outputMatrices = nullptr;
};

/// The animation module's pose job: writes one skin matrix per bone into the request's output.
using AnimatorPoseJobFunction = void (*)(AnimatorPoseRequest* request);
