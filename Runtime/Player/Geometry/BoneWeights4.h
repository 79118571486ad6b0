#pragma once
// The skin of one vertex: up to four bones with their weights. Meshes store one record per
// vertex; a bone index names a bone of the renderer's bone list.
#include <cstdint>

struct BoneWeights4
{
    /// How strongly each bone moves the vertex.
    float weight[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    /// The bones the weights belong to, in the same order.
    int32_t boneIndex[4] = {0, 0, 0, 0};

    static const char* GetTypeString() { return "BoneWeights4"; }
    /// The stored form (the meshes define it, with the rest of a mesh's stored form).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
