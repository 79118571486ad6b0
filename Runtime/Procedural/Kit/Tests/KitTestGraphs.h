/*
 * Builds small graphs in memory, so a test can start from a known KitGraph without loading
 * anything. MakeInput, MakeNode and MakeOutput each fill one record, and MakeThreeOutputGraph
 * appends such records to the graph's three lists. Records refer to each other by UID alone: links
 * name nodes, parameters may name an input, and outputs name the node they show. A changed UID
 * must therefore change wherever it is used.
 */
#pragma once
// Test graphs of the kit: the three-output material (diffuse from noise blended over a gradient,
// normal from a height noise, a levels mask) and small builders for others.
#include <cstdint>

#include "Runtime/Procedural/Kit/KitGraph.h"

namespace kittest
{
// The four floats become the default value, stored as integers or floats according to the type.
// Each component's maximum is 1 << 20 for integer types and 1.0 for the others.
inline KitInput MakeInput(uint32_t uid, const char* name, uint8_t type, float x, float y = 0.0f, float z = 0.0f,
    float w = 0.0f)
{
    KitInput input;
    input.uid = uid;
    input.type = type;
    input.name.assign(name);
    if (IsKitIntegerType(type))
    {
        // The cast drops any fraction. Integers arrive as floats, which are exact only up to
        // 16777216, so a larger seed may be rounded on the way.
        input.defaultValue.i[0] = int32_t(x);
        input.defaultValue.i[1] = int32_t(y);
        input.defaultValue.i[2] = int32_t(z);
        input.defaultValue.i[3] = int32_t(w);
        for (int c = 0; c < 4; ++c)
            input.maximum.i[c] = 1 << 20;
    }
    else
    {
        input.defaultValue.f[0] = x;
        input.defaultValue.f[1] = y;
        input.defaultValue.f[2] = z;
        input.defaultValue.f[3] = w;
        for (int c = 0; c < 4; ++c)
            input.maximum.f[c] = 1.0f;
    }
    return input;
}

// Links and parameters keep the order of the lists, and that order gives each one its role. Both
// lists must fit the space the node has for them.
inline KitNode MakeNode(uint32_t uid, uint8_t kind, std::initializer_list<uint32_t> links,
    std::initializer_list<float> parameters)
{
    KitNode node;
    node.uid = uid;
    node.kind = kind;
    for (uint32_t link : links)
        node.links[node.linkCount++] = link;
    for (float value : parameters)
        node.parameters[node.parameterCount++].value = value;
    return node;
}

inline KitOutput MakeOutput(uint32_t uid, uint8_t usage, uint32_t node)
{
    KitOutput output;
    output.uid = uid;
    output.usage = usage;
    output.nodeUid = node;
    return output;
}

// UIDs of the three-output graph.
constexpr uint32_t kSizeInput = 1, kSeedInput = 2, kTintInput = 3, kNormalFormatInput = 4;
constexpr uint32_t kGradientNode = 10, kNoiseNode = 11, kDarkNode = 12, kTintNode = 13, kDiffuseNode = 14;
constexpr uint32_t kHeightNode = 15, kNormalNode = 16, kMaskNode = 17, kLitNode = 18;
constexpr uint32_t kDiffuseOutput = 100, kNormalOutput = 101, kMaskOutput = 102;

/// The three-output material at 2^sizeLog2 on a side.
inline KitGraph MakeThreeOutputGraph(int32_t sizeLog2 = 8, int32_t seed = 7)
{
    KitGraph graph;
    // Sizes are exponents: the default of 8 stands for 256 by 256.
    graph.inputs.push_back(MakeInput(kSizeInput, "$outputsize", kKitValueInt2, float(sizeLog2), float(sizeLog2)));
    graph.inputs.push_back(MakeInput(kSeedInput, "$randomseed", kKitValueInt, float(seed)));
    KitInput tint = MakeInput(kTintInput, "tint", kKitValueFloat4, 0.9f, 0.5f, 0.2f, 1.0f);
    tint.widget = kKitWidgetColour;
    graph.inputs.push_back(std::move(tint));
    graph.inputs.push_back(MakeInput(kNormalFormatInput, "$normalformat", kKitValueInt, 0.0f));

    graph.nodes.push_back(MakeNode(kGradientNode, kKitNodeLinearGradient, {}, {1.0f, 0.0f}));
    graph.nodes.push_back(MakeNode(kNoiseNode, kKitNodeValueNoise, {}, {4.0f, 3.0f, 0.5f}));
    graph.nodes.push_back(MakeNode(kDarkNode, kKitNodeConstant, {}, {0.1f, 0.15f, 0.3f, 1.0f}));
    // The three zeros are placeholders: the loop ties them to the red, green and blue of the tint
    // input, while alpha stays a literal 1.0.
    KitNode tintNode = MakeNode(kTintNode, kKitNodeConstant, {}, {0.0f, 0.0f, 0.0f, 1.0f});
    for (uint8_t c = 0; c < 3; ++c)
    {
        tintNode.parameters[c].inputUid = kTintInput;
        tintNode.parameters[c].component = c;
    }
    graph.nodes.push_back(tintNode);
    // The tint lit by the gradient; the noise then picks between the dark colour and it.
    graph.nodes.push_back(MakeNode(kLitNode, kKitNodeBlend, {kTintNode, kGradientNode}, {1.0f, 1.0f}));
    graph.nodes.push_back(MakeNode(kDiffuseNode, kKitNodeBlend, {kDarkNode, kLitNode, kNoiseNode}, {0.0f, 1.0f}));
    graph.nodes.push_back(MakeNode(kHeightNode, kKitNodeValueNoise, {}, {8.0f, 2.0f, 0.6f}));
    graph.nodes.push_back(MakeNode(kNormalNode, kKitNodeNormalFromHeight, {kHeightNode}, {4.0f}));
    // The mask reads the same gradient that lights the tint, so one node feeds two consumers.
    graph.nodes.push_back(MakeNode(kMaskNode, kKitNodeLevels, {kGradientNode}, {0.25f, 0.75f, 0.0f, 1.0f}));

    graph.outputs.push_back(MakeOutput(kDiffuseOutput, kKitUsageDiffuse, kDiffuseNode));
    graph.outputs.push_back(MakeOutput(kNormalOutput, kKitUsageNormal, kNormalNode));
    graph.outputs.push_back(MakeOutput(kMaskOutput, kKitUsageMask, kMaskNode));
    return graph;
}
}
