#pragma once
// Blend trees: a state's motion as a tree of nodes stored in one array (node 0 the root, every
// child after its parent). Leaves name one clip of the controller's clip table; blend nodes share
// their weight among their children by one or two float parameters (1D thresholds, 2D child
// positions) or by one parameter per child (direct). An evaluation turns the parameter values into
// weighted leaves and the tree's duration; it allocates nothing, its scratch space lives in the
// workspace made for the tree's node count. Records are made and freed through the caller's
// allocator; one thread per set of records.
#include <cstdint>

#include "Runtime/Animation/Blobs/BlobArray.h"
#include "Runtime/Animation/Blobs/OffsetPtr.h"

class BlobAllocator;
struct AnimationSet;
struct ValueArray;
struct ValueArrayConstant;

enum BlendTreeType : uint32_t
{
    kBlendTree1D = 0,
    kBlendTreeSimpleDirectional2D = 1,
    kBlendTreeFreeformDirectional2D = 2,
    kBlendTreeFreeformCartesian2D = 3,
    kBlendTreeDirect = 4,
};

constexpr uint32_t kBlendTreeNoParameter = 0xFFFFFFFFu;
constexpr uint32_t kBlendTreeNoClip = 0xFFFFFFFFu;

struct BlendPoint
{
    float x = 0.0f;
    float y = 0.0f;
};

struct Blend1dDataConstant
{
    /// One threshold per child, ascending.
    BlobArray<float> m_ChildThresholdArray;
};

struct MotionNeighborList
{
    BlobArray<uint32_t> m_NeighborArray;
};

/// Pairs (i, j) of the two n × n arrays sit at i + j·n.
struct Blend2dDataConstant
{
    BlobArray<BlendPoint> m_ChildPositionArray;
    BlobArray<float> m_ChildMagnitudeArray;
    BlobArray<BlendPoint> m_ChildPairVectorArray;
    BlobArray<float> m_ChildPairAvgMagInvArray;
    BlobArray<MotionNeighborList> m_ChildNeighborListArray;
};

struct BlendDirectDataConstant
{
    BlobArray<uint32_t> m_ChildBlendEventIDArray;
    bool m_NormalizedBlendValues = false;
};

struct BlendTreeNodeConstant
{
    uint32_t m_BlendType = kBlendTree1D;
    uint32_t m_BlendEventID = kBlendTreeNoParameter;
    uint32_t m_BlendEventYID = kBlendTreeNoParameter;
    // The child array's count sits right after the ids (not in a padded array record), so that
    // the node stays 64 bytes.
    uint32_t m_ChildCount = 0;
    OffsetPtr<uint32_t> m_ChildIndices;
    OffsetPtr<Blend1dDataConstant> m_Blend1dData;
    OffsetPtr<Blend2dDataConstant> m_Blend2dData;
    OffsetPtr<BlendDirectDataConstant> m_BlendDirectData;
    uint32_t m_ClipID = kBlendTreeNoClip;
    float m_Duration = 0.0f;
    float m_CycleOffset = 0.0f;
    bool m_Mirror = false;

    bool IsLeaf() const { return m_ClipID != kBlendTreeNoClip; }
};

struct BlendTreeConstant
{
    uint32_t m_NodeCount = 0;
    OffsetPtr<OffsetPtr<BlendTreeNodeConstant>> m_NodeArray;

    const BlendTreeNodeConstant* GetNode(uint32_t index) const { return m_NodeArray.Get()[index].Get(); }
};

struct BlendTreeInput
{
    const ValueArrayConstant* m_ValueConstant = nullptr;
    const ValueArray* m_Values = nullptr;
};

struct BlendTreeOutputClip
{
    float m_Weight = 0.0f;
    /// −1: an empty entry; the first one ends the list.
    int32_t m_ClipIndex = 0;
    float m_ReciprocalDuration = 1.0f;
    bool m_Mirror = false;
    float m_CycleOffset = 0.0f;
    /// The leaf's place among all leaves of the tree in node order, unweighted ones counted.
    uint32_t m_LeafOrdinal = 0;
};

struct BlendTreeOutput
{
    BlendTreeOutputClip* m_Clips = nullptr;
    uint32_t m_ClipCount = 0;
    float m_Duration = 0.0f;
};

struct BlendTreeWorkspace
{
    float* m_NodeWeights = nullptr;
    float* m_ChildWeights = nullptr;
    int32_t* m_NeighborIndices = nullptr;
    BlendPoint* m_WorkPoints = nullptr;
};

static_assert(sizeof(BlendTreeNodeConstant) == 64 && sizeof(Blend2dDataConstant) == 80 &&
                  sizeof(BlendDirectDataConstant) == 24 && sizeof(BlendTreeConstant) == 16 && sizeof(BlendTreeInput) == 16 &&
                  sizeof(BlendTreeOutputClip) == 24 && sizeof(BlendTreeOutput) == 16 && sizeof(BlendTreeWorkspace) == 32,
    "the blend tree records' sizes");

BlendTreeInput* CreateBlendTreeInput(BlobAllocator& allocator);
void DestroyBlendTreeInput(BlendTreeInput* input, BlobAllocator& allocator);
/// `capacity` entries, each {0, 0, 1, false, 0, 0}; no entry array for 0.
BlendTreeOutput* CreateBlendTreeOutput(uint32_t capacity, BlobAllocator& allocator);
void DestroyBlendTreeOutput(BlendTreeOutput* output, BlobAllocator& allocator);
/// Scratch arrays for `nodeCount` nodes, zeroed.
BlendTreeWorkspace* CreateBlendTreeWorkspace(uint32_t nodeCount, BlobAllocator& allocator);
void DestroyBlendTreeWorkspace(BlendTreeWorkspace* workspace, BlobAllocator& allocator);

/// Fills `output` from the parameter values of `input`: leaves weighted by the product of the
/// weights down the tree, one entry per leaf of weight > 0 in leaf order (never more than the
/// output holds), and the weight-averaged duration. `clips` may be null (no lengths).
void EvaluateBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
    BlendTreeWorkspace& workspace, const AnimationSet* clips);

/// The weight functions write one weight per child, in child order.
float Blend1DChildWeight(const float* thresholds, uint32_t count, uint32_t child, float value);
void ComputeBlend1DWeights(const Blend1dDataConstant& data, float* weights, float value);
void ComputeSimpleDirectional2DWeights(const Blend2dDataConstant& data, float* weights, int32_t* neighbors,
    BlendPoint* workPoints, bool neighborSearch, float x, float y);
void ComputeFreeformDirectional2DWeights(const Blend2dDataConstant& data, float* weights, int32_t* neighbors,
    BlendPoint* workPoints, bool neighborSearch, float x, float y);
void ComputeFreeformCartesian2DWeights(const Blend2dDataConstant& data, float* weights, int32_t* neighbors,
    BlendPoint* workPoints, bool neighborSearch, float x, float y);
void ComputeBlend2DWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* weights, float x, float y);
void ComputeBlendChildWeights(const BlendTreeNodeConstant& node, BlendTreeWorkspace& workspace, float* weights, float x, float y);

/// The most leaves one evaluation can weight (1D nodes blend at most two neighbouring children).
uint32_t GetMaxBlendedClipCount(const BlendTreeConstant& tree);
/// Appends every parameter id the tree reads that `ids` does not hold yet; `count` is updated and
/// never passes `capacity`.
void CollectBlendTreeParameters(const BlendTreeConstant& tree, uint32_t* ids, uint32_t& count, uint32_t capacity);

BlendTreeNodeConstant* CreateLeafNodeConstant(uint32_t clipIndex, float duration, float cycleOffset, bool mirror,
    BlobAllocator& allocator);
BlendTreeNodeConstant* CreateBlend1DNodeConstant(uint32_t parameterId, uint32_t count, const uint32_t* childIndices,
    const float* thresholds, BlobAllocator& allocator);
BlendTreeNodeConstant* CreateDirectNodeConstant(uint32_t count, const uint32_t* childIndices, const uint32_t* parameterIds,
    bool normalized, BlobAllocator& allocator);
/// Types 1 to 3; freeform nodes get their pair arrays and neighbour lists computed here.
BlendTreeNodeConstant* CreateBlend2DNodeConstant(uint32_t xParameterId, uint32_t yParameterId, uint32_t type, uint32_t count,
    const uint32_t* childIndices, const BlendPoint* positions, BlobAllocator& allocator);
BlendTreeConstant* CreateBlendTreeConstant(BlendTreeNodeConstant* const* nodes, uint32_t count, BlobAllocator& allocator);
BlendTreeConstant* CreateSingleClipBlendTree(uint32_t clipIndex, BlobAllocator& allocator);
void DestroyBlendTreeNodeConstant(BlendTreeNodeConstant* node, BlobAllocator& allocator);
/// Destroys every node, then the pointer array and the record; null does nothing.
void DestroyBlendTreeConstant(BlendTreeConstant* tree, BlobAllocator& allocator);
