/*
 * Evaluates small hand-built blend trees and checks which leaves get an output entry, what each
 * one weighs and what duration the tree reports. A test makes its nodes with the fixture's
 * allocator, hands them to Build, sets parameters, then calls Evaluate and reads the output. Nodes
 * name their children by index into the node array, where node 0 is the root. The used part of the
 * output ends at its capacity or at the first entry with clip index -1, so the code that reads
 * weights stops at whichever comes first. The fixture's destructor compares block counts, which
 * adds a leak check to the tests that use it.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Animation/Blobs/Tests/CountingBlobAllocator.h"
#include "Runtime/Animation/StateMachine/BlendTree.h"
#include "Runtime/Animation/StateMachine/Tests/StateMachineTestKit.h"

namespace
{
// Ids of the parameters that place the blend point. The fixture also declares 21 to 23, which the
// direct-node tests use as weights.
constexpr uint32_t kTreeX = 11, kTreeY = 12;

// A tree built from nodes, its evaluation records, and the parameters it reads.
struct TreeFixture
{
    // Members are constructed in declaration order, so the parameters' blocks already exist when
    // liveBefore is taken. They are destroyed in reverse after the destructor body, so the
    // allocator outlives everything that was made with it.
    CountingBlobAllocator blobs;
    TestParameters parameters{blobs, {{kTreeX, kValueTypeFloat}, {kTreeY, kValueTypeFloat}, {21, kValueTypeFloat}, {22, kValueTypeFloat},
                                         {23, kValueTypeFloat}}};
    TreeFixture() : liveBefore(blobs.GetLiveBlocks()) {}
    size_t liveBefore = 0;
    BlendTreeConstant* tree = nullptr;
    BlendTreeInput* input = nullptr;
    BlendTreeOutput* output = nullptr;
    BlendTreeWorkspace* workspace = nullptr;

    // The nodes are built before this is called, so only blocks made before them count as before.
    void Build(std::vector<BlendTreeNodeConstant*> nodes, int32_t capacity = -1)
    {
        tree = CreateBlendTreeConstant(nodes.data(), static_cast<uint32_t>(nodes.size()), blobs);
        input = CreateBlendTreeInput(blobs);
        // The input refers to the fixture's own values, so a SetFloat after Build is seen by the
        // next Evaluate and one tree can be tried at many points.
        input->m_ValueConstant = parameters.layout;
        input->m_Values = parameters.values;
        // A negative capacity sizes the output for the most clips the tree can blend at once, for
        // example 2 for a single 1D node. Tests pass a number when they want a different amount of
        // room.
        output = CreateBlendTreeOutput(capacity < 0 ? GetMaxBlendedClipCount(*tree) : static_cast<uint32_t>(capacity), blobs);
        workspace = CreateBlendTreeWorkspace(tree->m_NodeCount, blobs);
    }
    void Evaluate(const AnimationSet* clips = nullptr) { EvaluateBlendTree(*tree, *input, *output, *workspace, clips); }
    // Gives the weights in output order and leaves out leaves without an entry, so a position here
    // is not a leaf number. LeafWeights below keeps that link.
    std::vector<float> Weights() const
    {
        std::vector<float> weights;
        for (uint32_t i = 0; i < output->m_ClipCount && output->m_Clips[i].m_ClipIndex != -1; ++i)
            weights.push_back(output->m_Clips[i].m_Weight);
        return weights;
    }
    ~TreeFixture()
    {
        // Destroying the tree also releases its nodes, which is why they are not destroyed one by
        // one. All of this must come before the count below, which expects only the parameters'
        // blocks to remain.
        DestroyBlendTreeWorkspace(workspace, blobs);
        DestroyBlendTreeOutput(output, blobs);
        DestroyBlendTreeInput(input, blobs);
        DestroyBlendTreeConstant(tree, blobs);
        EXPECT_EQ(blobs.GetLiveBlocks(), liveBefore) << "the tree and its records are freed";
    }
};

// Node 0 blends on kTreeX and leaf i is stored at array index i + 1, so three thresholds give the
// child indices 1, 2 and 3. Threshold index, clip id and leaf ordinal are then the same number,
// and results can be looked up by threshold.
std::vector<BlendTreeNodeConstant*> OneDimensionalTree(CountingBlobAllocator& blobs, std::vector<float> thresholds)
{
    std::vector<uint32_t> children;
    for (uint32_t i = 0; i < thresholds.size(); ++i)
        children.push_back(i + 1);
    std::vector<BlendTreeNodeConstant*> nodes{
        CreateBlend1DNodeConstant(kTreeX, static_cast<uint32_t>(thresholds.size()), children.data(), thresholds.data(), blobs)};
    for (uint32_t i = 0; i < thresholds.size(); ++i)
        nodes.push_back(CreateLeafNodeConstant(i, 1.0f, 0.0f, false, blobs));
    return nodes;
}

// Uses the same layout as the 1D trees: the blend node first, then one leaf per position, with the
// position index as clip id.
std::vector<BlendTreeNodeConstant*> TwoDimensionalTree(CountingBlobAllocator& blobs, uint32_t type, std::vector<BlendPoint> positions)
{
    std::vector<uint32_t> children;
    for (uint32_t i = 0; i < positions.size(); ++i)
        children.push_back(i + 1);
    std::vector<BlendTreeNodeConstant*> nodes{
        CreateBlend2DNodeConstant(kTreeX, kTreeY, type, static_cast<uint32_t>(positions.size()), children.data(), positions.data(), blobs)};
    for (uint32_t i = 0; i < positions.size(); ++i)
        nodes.push_back(CreateLeafNodeConstant(i, 1.0f, 0.0f, false, blobs));
    return nodes;
}

// Leaf weights by leaf (0 for leaves without an entry).
std::vector<float> LeafWeights(const TreeFixture& fixture, uint32_t leaves)
{
    std::vector<float> weights(leaves, 0.0f);
    // The ordinal is used as an index without a check, so `leaves` has to be at least the number
    // of leaves in the tree.
    for (uint32_t i = 0; i < fixture.output->m_ClipCount && fixture.output->m_Clips[i].m_ClipIndex != -1; ++i)
        weights[fixture.output->m_Clips[i].m_LeafOrdinal] = fixture.output->m_Clips[i].m_Weight;
    return weights;
}
}

TEST(BlendTree, EmptyTreeListsNothingAndLastsOneSecond)
{
    TreeFixture fixture;
    fixture.Build({}, 2);
    // A value the evaluation would not produce here, so the 1 expected below must have been
    // written by Evaluate.
    fixture.output->m_Duration = 7.0f;
    fixture.Evaluate();
    EXPECT_TRUE(fixture.Weights().empty());
    EXPECT_EQ(fixture.output->m_Duration, 1.0f);
}

TEST(BlendTree, OneDimensionalWeightsAreNotNormalised)
{
    struct Case
    {
        std::vector<float> thresholds;
        float value;
        std::vector<float> weights;
    };
    // A value outside the thresholds gives the nearest end leaf full weight. Between 0 and 1, the
    // value 0.25 gives 1 - 0.25 = 0.75 and 0.25. NaN ends on the first leaf.
    const Case cases[] = {
        {{0.0f, 1.0f, 2.0f}, -5.0f, {1.0f, 0.0f, 0.0f}},
        {{0.0f, 1.0f, 2.0f}, 9.0f, {0.0f, 0.0f, 1.0f}},
        {{0.0f, 1.0f, 2.0f}, 0.25f, {0.75f, 0.25f, 0.0f}},
        {{0.0f, 1.0f, 2.0f}, NAN, {1.0f, 0.0f, 0.0f}},
        // Equal neighbouring thresholds both give 1.
        {{0.0f, 0.0f, 1.0f}, 0.0f, {1.0f, 1.0f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        TreeFixture fixture;
        // Room for all three leaves. With the default of two entries, an unexpected third weight
        // would be cut off and go unnoticed.
        fixture.Build(OneDimensionalTree(fixture.blobs, c.thresholds), 3);
        fixture.parameters.SetFloat(kTreeX, c.value);
        fixture.Evaluate();
        const std::vector<float> weights = LeafWeights(fixture, 3);
        for (size_t i = 0; i < weights.size(); ++i)
        {
            EXPECT_NEAR(weights[i], c.weights[i], 1e-6f) << "value " << c.value << " leaf " << i;
        }
    }
}

TEST(BlendTree, MoreWeightedLeavesThanEntriesStopAtTheOutputsEnd)
{
    TreeFixture fixture;
    // Three equal thresholds at the tested value give three leaves a weight, but the default
    // output has two entries. The third leaf must be dropped without writing past the end, leaving
    // ordinals 0 and 1.
    fixture.Build(OneDimensionalTree(fixture.blobs, {0.0f, 0.0f, 0.0f}));
    ASSERT_EQ(fixture.output->m_ClipCount, 2u) << "a 1D node blends two neighbours at most";
    fixture.parameters.SetFloat(kTreeX, 0.0f);
    fixture.Evaluate();
    EXPECT_EQ(fixture.Weights(), (std::vector<float>{1.0f, 1.0f}));
    EXPECT_EQ(fixture.output->m_Clips[1].m_LeafOrdinal, 1u);
}

TEST(BlendTree, SimpleDirectionalSharesAtTheOriginAndBetweenDirections)
{
    {
        TreeFixture fixture;
        // The parameters are left untouched, so the blend point is the origin. No direction can be
        // preferred there, and the four children share 1 / 4 each.
        fixture.Build(TwoDimensionalTree(fixture.blobs, kBlendTreeSimpleDirectional2D, {{1, 0}, {0, 1}, {-1, 0}, {0, -1}}));
        fixture.Evaluate();
        for (float w : LeafWeights(fixture, 4))
        {
            EXPECT_FLOAT_EQ(w, 0.25f);
        }
    }
    {
        // With a centre child: inside the pair the centre takes what the pair leaves; beyond it
        // the centre gets nothing.
        TreeFixture fixture;
        fixture.Build(TwoDimensionalTree(fixture.blobs, kBlendTreeSimpleDirectional2D, {{0, 0}, {1, 0}, {0, 1}}));
        // The point (0.25, 0.25) is 0.25 of each direction child, which leaves 1 - 0.5 = 0.5 for
        // the centre.
        fixture.parameters.SetFloat(kTreeX, 0.25f);
        fixture.parameters.SetFloat(kTreeY, 0.25f);
        fixture.Evaluate();
        std::vector<float> w = LeafWeights(fixture, 3);
        EXPECT_NEAR(w[0], 0.5f, 1e-6f);
        EXPECT_NEAR(w[1], 0.25f, 1e-6f);
        EXPECT_NEAR(w[2], 0.25f, 1e-6f);
        // At (2, 2) the shares of the pair would be 2 and 2. They are scaled by their sum of 4 to
        // 0.5 each, so nothing is left for the centre.
        fixture.parameters.SetFloat(kTreeX, 2.0f);
        fixture.parameters.SetFloat(kTreeY, 2.0f);
        fixture.Evaluate();
        w = LeafWeights(fixture, 3);
        EXPECT_EQ(w[0], 0.0f);
        EXPECT_NEAR(w[1], 0.5f, 1e-6f);
        EXPECT_NEAR(w[2], 0.5f, 1e-6f);
    }
}

TEST(BlendTree, FreeformDirectionalAtTheOriginHasNoWorkAngles)
{
    TreeFixture fixture;
    fixture.Build(TwoDimensionalTree(fixture.blobs, kBlendTreeFreeformDirectional2D, {{0, 0}, {1, 0}, {0, 1}, {-1, 0}}));
    // Fills the work points, one per node of the five-node tree, with a value that is easy to
    // recognise. A zero found afterwards was therefore written by the evaluation and is not left
    // over from creation.
    for (uint32_t i = 0; i < 5; ++i)
        fixture.workspace->m_WorkPoints[i] = BlendPoint{9.0f, 9.0f};
    fixture.Evaluate();
    for (uint32_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(fixture.workspace->m_WorkPoints[i].x, 0.0f) << i;
    }
    const std::vector<float> w = LeafWeights(fixture, 4);
    EXPECT_NEAR(w[0] + w[1] + w[2] + w[3], 1.0f, 1e-5f);
    EXPECT_NEAR(w[0], 1.0f, 1e-5f) << "the centre child owns the origin";
}

TEST(BlendTree, FreeformCartesianGridWeightsSumToOneAndAreOneHotAtChildren)
{
    std::vector<BlendPoint> grid;
    // Children are added row by row, so the child at (x, y) has index 3 * (y + 1) + (x + 1); the
    // centre is child 4.
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x)
            grid.push_back(BlendPoint{float(x), float(y)});
    TreeFixture fixture;
    fixture.Build(TwoDimensionalTree(fixture.blobs, kBlendTreeFreeformCartesian2D, grid));
    // For this blend type every child may carry weight at once, so the default output needs nine
    // entries. With fewer, the sums below could miss a leaf.
    ASSERT_EQ(fixture.output->m_ClipCount, 9u);
    // Samples 21 × 21 points in steps of 0.1 over the whole square, edges and corners included.
    // The weights must neither go negative nor lose their sum of 1 anywhere.
    for (int sy = 0; sy <= 20; ++sy)
        for (int sx = 0; sx <= 20; ++sx)
        {
            fixture.parameters.SetFloat(kTreeX, -1.0f + 0.1f * sx);
            fixture.parameters.SetFloat(kTreeY, -1.0f + 0.1f * sy);
            fixture.Evaluate();
            float sum = 0.0f;
            for (float w : LeafWeights(fixture, 9))
            {
                EXPECT_GE(w, 0.0f);
                sum += w;
            }
            EXPECT_NEAR(sum, 1.0f, 1e-6f) << sx << ", " << sy;
        }
    // Exactly on a child's position that child takes everything, so neighbours must drop to 0
    // there and not merely become small.
    for (uint32_t c = 0; c < 9; ++c)
    {
        fixture.parameters.SetFloat(kTreeX, grid[c].x);
        fixture.parameters.SetFloat(kTreeY, grid[c].y);
        fixture.Evaluate();
        const std::vector<float> w = LeafWeights(fixture, 9);
        for (uint32_t i = 0; i < 9; ++i)
        {
            EXPECT_NEAR(w[i], i == c ? 1.0f : 0.0f, 1e-6f) << "child " << c << " leaf " << i;
        }
    }
}

TEST(BlendTree, FreeformCartesianWithoutAnyInfluenceSharesEvenly)
{
    TreeFixture fixture;
    fixture.Build(TwoDimensionalTree(fixture.blobs, kBlendTreeFreeformCartesian2D, {{0, 0}, {1, 0}}));
    // Damaged pair data that rules both children out at the point.
    Blend2dDataConstant& data = *fixture.tree->GetNode(0)->m_Blend2dData.Get();
    // The same vector for every pair replaces the real offsets, which would point in opposite
    // directions for the two children. At x = 3 neither child keeps any influence, so there is no
    // total to divide by and the even share of 1 / 2 has to step in.
    for (BlendPoint& vector : data.m_ChildPairVectorArray)
        vector = BlendPoint{5.0f, 0.0f};
    // Each of the two children must have just the other as its neighbour, so that the overwritten
    // vectors take part in both children's influence.
    for (MotionNeighborList& list : data.m_ChildNeighborListArray)
    {
        ASSERT_EQ(list.m_NeighborArray.size(), 1u);
    }
    fixture.parameters.SetFloat(kTreeX, 3.0f);
    fixture.Evaluate();
    const std::vector<float> w = LeafWeights(fixture, 2);
    EXPECT_EQ(w[0], 0.5f);
    EXPECT_EQ(w[1], 0.5f);
}

TEST(BlendTree, DirectWeightsNormaliseOnlyAboveOne)
{
    struct Case
    {
        bool normalised;
        std::vector<float> values;
        std::vector<float> weights;
    };
    const Case cases[] = {
        {true, {0.8f, 0.6f}, {0.8f / 1.4f, 0.6f / 1.4f}},
        {false, {0.8f, 0.6f}, {0.8f, 0.6f}},
        // The negative value lowers the total to 0.9: no normalisation, and it weighs 0.
        {true, {0.8f, 0.6f, -0.5f}, {0.8f, 0.6f, 0.0f}},
    };
    for (const Case& c : cases)
    {
        TreeFixture fixture;
        const uint32_t n = static_cast<uint32_t>(c.values.size());
        std::vector<uint32_t> children, ids;
        for (uint32_t i = 0; i < n; ++i)
        {
            children.push_back(i + 1);
            // Ids run upwards from 21, and the fixture declares only 21 to 23, so a case can hold
            // at most three values.
            ids.push_back(21 + i);
            fixture.parameters.SetFloat(21 + i, c.values[i]);
        }
        std::vector<BlendTreeNodeConstant*> nodes{CreateDirectNodeConstant(n, children.data(), ids.data(), c.normalised, fixture.blobs)};
        for (uint32_t i = 0; i < n; ++i)
            nodes.push_back(CreateLeafNodeConstant(i, 1.0f, 0.0f, false, fixture.blobs));
        fixture.Build(nodes);
        fixture.Evaluate();
        const std::vector<float> w = LeafWeights(fixture, n);
        for (uint32_t i = 0; i < n; ++i)
        {
            EXPECT_NEAR(w[i], c.weights[i], 1e-6f) << i;
        }
    }
}

TEST(BlendTree, DurationAveragesClipLengthsOverTheWeightSum)
{
    // Two leaves of weight 0.25: a 2 s clip and one without a muscle clip. 2 × 0.25 / 0.5 = 1.
    TreeFixture fixture;
    // Declared after the fixture and therefore destroyed before it, so the clips' blocks are gone
    // when the fixture's destructor counts what is still alive.
    TestClips clips(fixture.blobs, {2.0f, -1.0f});
    const uint32_t children[] = {1, 2}, ids[] = {21, 22};
    fixture.Build({CreateDirectNodeConstant(2, children, ids, false, fixture.blobs),
        CreateLeafNodeConstant(0, 1.0f, 0.0f, false, fixture.blobs), CreateLeafNodeConstant(1, 1.0f, 0.0f, false, fixture.blobs)});
    fixture.parameters.SetFloat(21, 0.25f);
    fixture.parameters.SetFloat(22, 0.25f);
    fixture.Evaluate(clips.set);
    EXPECT_FLOAT_EQ(fixture.output->m_Duration, 1.0f);
    // A weight sum of 1 or more leaves the accumulated length as it is: 2 × 1.
    fixture.parameters.SetFloat(21, 1.0f);
    fixture.parameters.SetFloat(22, 1.0f);
    fixture.Evaluate(clips.set);
    EXPECT_FLOAT_EQ(fixture.output->m_Duration, 2.0f);
}

TEST(BlendTree, UnweightedLeavesStillAdvanceTheOrdinal)
{
    TreeFixture fixture;
    fixture.Build(OneDimensionalTree(fixture.blobs, {0.0f, 1.0f, 2.0f}));
    // 1.5 lies halfway between the last two thresholds, so leaves 1 and 2 get an entry and leaf 0
    // gets none. The first entry must still say ordinal 1: ordinals count leaves of the tree, not
    // entries of the output.
    fixture.parameters.SetFloat(kTreeX, 1.5f);
    fixture.Evaluate();
    ASSERT_EQ(fixture.Weights().size(), 2u);
    EXPECT_EQ(fixture.output->m_Clips[0].m_LeafOrdinal, 1u);
    EXPECT_EQ(fixture.output->m_Clips[0].m_ClipIndex, 1);
    EXPECT_EQ(fixture.output->m_Clips[1].m_LeafOrdinal, 2u);
}

TEST(BlendTree, LeavesCarryTheProductOfWeightsAndTheirSettings)
{
    // Root 1D over (leaf A, nested 1D over leaves B and C).
    TreeFixture fixture;
    const uint32_t rootChildren[] = {1, 2}, innerChildren[] = {3, 4};
    const float rootThresholds[] = {0.0f, 1.0f}, innerThresholds[] = {0.0f, 1.0f};
    // Array order is root, leaf A, inner node, leaf B, leaf C, which is why the inner node's
    // children are 3 and 4.
    fixture.Build({CreateBlend1DNodeConstant(kTreeX, 2, rootChildren, rootThresholds, fixture.blobs),
                      CreateLeafNodeConstant(0, 2.0f, 0.25f, true, fixture.blobs),
                      CreateBlend1DNodeConstant(kTreeY, 2, innerChildren, innerThresholds, fixture.blobs),
                      CreateLeafNodeConstant(1, 0.0f, 0.0f, false, fixture.blobs), CreateLeafNodeConstant(2, 1.0f, 0.0f, false, fixture.blobs)},
        3);
    fixture.parameters.SetFloat(kTreeX, 0.5f);
    fixture.parameters.SetFloat(kTreeY, 0.25f);
    fixture.Evaluate();
    // A gets 0.5 from the root. The inner node passes on its own 0.5, so B gets 0.5 × 0.75 = 0.375
    // and C gets 0.5 × 0.25 = 0.125. These fractions are exact in binary, so comparing with
    // equality works.
    ASSERT_EQ(fixture.Weights(), (std::vector<float>{0.5f, 0.375f, 0.125f}));
    // Leaf A was made with duration 2, so its reciprocal is 1 / 2.
    EXPECT_EQ(fixture.output->m_Clips[0].m_ReciprocalDuration, 0.5f);
    EXPECT_EQ(fixture.output->m_Clips[0].m_CycleOffset, 0.25f);
    EXPECT_TRUE(fixture.output->m_Clips[0].m_Mirror);
    EXPECT_EQ(fixture.output->m_Clips[1].m_ReciprocalDuration, 1.0f) << "duration 0 plays at speed 1";
}

TEST(BlendTree, AnalysesCountBlendedClipsAndParameters)
{
    CountingBlobAllocator blobs;
    const uint32_t direct[] = {1, 2, 3}, directIds[] = {21, 22, 21}, inner[] = {4, 5, 6};
    const float thresholds[] = {0.0f, 1.0f, 2.0f};
    // The direct root has the 1D node and two leaves (clips 3 and 4) as children, and the 1D node
    // has the leaves of clips 0 to 2. The root reads id 21 for both its first and its third child.
    BlendTreeNodeConstant* nodes[] = {CreateDirectNodeConstant(3, direct, directIds, false, blobs),
        CreateBlend1DNodeConstant(kTreeX, 3, inner, thresholds, blobs), CreateLeafNodeConstant(3, 1, 0, false, blobs),
        CreateLeafNodeConstant(4, 1, 0, false, blobs), CreateLeafNodeConstant(0, 1, 0, false, blobs),
        CreateLeafNodeConstant(1, 1, 0, false, blobs), CreateLeafNodeConstant(2, 1, 0, false, blobs)};
    BlendTreeConstant* tree = CreateBlendTreeConstant(nodes, 7, blobs);
    EXPECT_EQ(GetMaxBlendedClipCount(*tree), 4u) << "two of the 1D node's leaves and the two direct leaves";
    uint32_t ids[8] = {};
    uint32_t count = 0;
    CollectBlendTreeParameters(*tree, ids, count, 8);
    // The repeated 21 is collected once, and the root's ids come before the nested node's, giving
    // 21, 22, kTreeX.
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(ids[0], 21u);
    EXPECT_EQ(ids[1], 22u);
    EXPECT_EQ(ids[2], kTreeX);
    DestroyBlendTreeConstant(tree, blobs);
    // There is no fixture and there are no parameters here, so zero blocks must remain once the
    // tree and its seven nodes are gone.
    EXPECT_EQ(blobs.GetLiveBlocks(), 0u);

    BlendTreeConstant* single = CreateSingleClipBlendTree(5, blobs);
    ASSERT_EQ(single->m_NodeCount, 1u);
    EXPECT_EQ(single->GetNode(0)->m_ClipID, 5u);
    EXPECT_EQ(single->GetNode(0)->m_Duration, 1.0f);
    EXPECT_EQ(GetMaxBlendedClipCount(*single), 1u);
    DestroyBlendTreeConstant(single, blobs);
    EXPECT_EQ(blobs.GetLiveBlocks(), 0u);
}
