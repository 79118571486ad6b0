#pragma once
// Evaluates a graph's nodes into float RGBA images of one size: each node's image is computed
// once, the first time a node or output needs it, in scratch from the context's allocator, and
// freed with the evaluator. The closed forms are README.md's. The calling thread only.
#include <cstddef>
#include <cstdint>

#include "Runtime/Procedural/Kit/KitGraph.h"
#include "Runtime/Procedural/Kit/KitInterface.h"

/// Answers an image node: the texture of graph input `inputIndex`, asked for in `format` at the
/// evaluation's size; null when there is none.
using KitImageFetchFunction = const SubstanceTexture* (*)(void* user, uint32_t inputIndex, uint8_t format,
    uint32_t width, uint32_t height);

struct KitEvaluationSettings
{
    KitImageFetchFunction fetchImage = nullptr;
    void* fetchUser = nullptr;
    uint32_t width = 256;
    uint32_t height = 256;
    uint32_t randomSeed = 0;
    /// 0: green up (OpenGL), 1: green down (DirectX).
    int32_t normalFormat = 0;
};

/// The 32-bit lattice hash of the value noise (README.md), exposed for its tests.
uint32_t KitNoiseHash(int32_t x, int32_t y, uint32_t seed);

/// Scratch images kept between computations of one handle, so a handle computed again does not
/// map fresh pages for every image. Blocks are of one size at a time. The handle's thread only.
class KitImagePool
{
public:
    KitImagePool() = default;
    ~KitImagePool() { Trim(); }
    KitImagePool(const KitImagePool&) = delete;
    KitImagePool& operator=(const KitImagePool&) = delete;

    /// Uses these functions from now on (blocks of other functions are freed first).
    void SetFunctions(KitMallocFunction allocate, KitFreeFunction release);
    /// A block of `bytes`: a kept one when the size matches, else a new one; null when out of memory.
    void* Take(size_t bytes);
    /// Keeps a block taken from the pool for the next Take.
    void Give(void* block, size_t bytes);
    /// Frees every kept block.
    void Trim();
    size_t KeptBytes() const { return m_Blocks.size() * m_BlockBytes; }

private:
    KitMallocFunction m_Allocate = nullptr;
    KitFreeFunction m_Release = nullptr;
    size_t m_BlockBytes = 0;
    dynamic_array<void*> m_Blocks{kMemSubstance};
};

class KitEvaluator
{
public:
    /// `values` holds the current value of each of `graph.inputs`, in the same order.
    KitEvaluator(const KitGraph& graph, const KitValue* values, const KitEvaluationSettings& settings,
        KitMallocFunction allocate, KitFreeFunction release, KitImagePool* pool = nullptr);
    ~KitEvaluator();
    KitEvaluator(const KitEvaluator&) = delete;
    KitEvaluator& operator=(const KitEvaluator&) = delete;

    /// width × height × 4 floats, rows top first, or the 4 floats of a uniform node (see Stride);
    /// null when the node is unknown or memory ran out.
    const float* Evaluate(uint32_t nodeUid);
    /// Floats from one texel of a node's image to the next: 4, or 0 for a node of one colour
    /// (a constant), whose image is a single texel.
    size_t Stride(uint32_t nodeUid) const;
    /// The scratch one image takes.
    size_t ImageBytes() const { return size_t(m_Settings.width) * m_Settings.height * 4 * sizeof(float); }

private:
    float Parameter(const KitNode& node, int index) const;
    bool Compute(const KitNode& node, float* image);
    void ReadImage(const KitNode& node, uint8_t format, float* image) const;

    const KitGraph& m_Graph;
    const KitValue* m_Values;
    KitEvaluationSettings m_Settings;
    KitMallocFunction m_Allocate;
    KitFreeFunction m_Release;
    /// Where full-size images come from and go back to; null: allocated and freed each time.
    KitImagePool* m_Pool;
    /// One image per node, in the graph's order; null until computed.
    dynamic_array<float*> m_Images{kMemSubstance};
    dynamic_array<uint8_t> m_Uniform{kMemSubstance};
};
