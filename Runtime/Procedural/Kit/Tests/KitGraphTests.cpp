/*
 * Checks the package reader against the writer: a graph goes out through WriteProceduralPackage,
 * comes back through ReadKitGraph, and the two are compared field by field. The refusal tests then
 * spoil one thing at a time, either in the graph before it is written or in the bytes afterwards,
 * and expect the reader to return false with a given message. Most start from the graph of
 * MakeThreeOutputGraph, so the UIDs, list positions and byte offsets used here depend on how that
 * helper lays its graph out. No state passes from one test to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "Runtime/Procedural/Kit/KitGraph.h"
#include "Runtime/Procedural/Kit/ProceduralPackageWriter.h"
#include "Runtime/Procedural/Kit/Tests/KitTestGraphs.h"

namespace
{
// The write is checked with EXPECT_TRUE because a function that returns a value cannot use
// ASSERT_TRUE. A failed write therefore marks the test as failed, and the bytes are still
// returned.
dynamic_array<uint8_t> PackageOf(const KitGraph& graph)
{
    dynamic_array<uint8_t> bytes(kMemSubstance);
    EXPECT_TRUE(WriteProceduralPackage(graph, bytes));
    return bytes;
}

// Overwrites four existing bytes, lowest byte first, so the value 2 at offset 4 is stored as 02 00
// 00 00. It does not grow the array, so offset + 3 must lie inside it.
void PutU32At(dynamic_array<uint8_t>& bytes, size_t offset, uint32_t value)
{
    for (int b = 0; b < 4; ++b)
        bytes[offset + b] = uint8_t(value >> (8 * b));
}
}

TEST(KitGraph, APackageReadsBackToTheGraphItWasWrittenFrom)
{
    const KitGraph graph = kittest::MakeThreeOutputGraph();
    const dynamic_array<uint8_t> bytes = PackageOf(graph);
    KitGraph read;
    const char* error = nullptr;
    ASSERT_TRUE(ReadKitGraph(bytes.data(), bytes.size(), KitGraphForm::kPackage, read, error)) << error;
    // The three sizes are asserted rather than expected, because the loops below index the lists
    // of `read` with the counts of `graph` and would run past a shorter list.
    ASSERT_EQ(read.inputs.size(), graph.inputs.size());
    ASSERT_EQ(read.nodes.size(), graph.nodes.size());
    ASSERT_EQ(read.outputs.size(), graph.outputs.size());
    for (size_t i = 0; i < graph.inputs.size(); ++i)
    {
        EXPECT_EQ(read.inputs[i].uid, graph.inputs[i].uid);
        EXPECT_EQ(read.inputs[i].name, graph.inputs[i].name);
        EXPECT_EQ(read.inputs[i].type, graph.inputs[i].type);
        EXPECT_EQ(read.inputs[i].widget, graph.inputs[i].widget);
        // The bytes of the whole KitValue are compared, so one check serves integer and float
        // inputs alike, and a change in components that the input's type does not use also shows.
        EXPECT_EQ(0, std::memcmp(&read.inputs[i].defaultValue, &graph.inputs[i].defaultValue, sizeof(KitValue)));
    }
    for (size_t n = 0; n < graph.nodes.size(); ++n)
    {
        EXPECT_EQ(read.nodes[n].uid, graph.nodes[n].uid);
        EXPECT_EQ(read.nodes[n].kind, graph.nodes[n].kind);
        ASSERT_EQ(read.nodes[n].linkCount, graph.nodes[n].linkCount);
        // Links are compared by position because their order carries meaning: a blend, for
        // example, treats its first and second link differently.
        for (int l = 0; l < graph.nodes[n].linkCount; ++l)
            EXPECT_EQ(read.nodes[n].links[l], graph.nodes[n].links[l]);
        for (int p = 0; p < graph.nodes[n].parameterCount; ++p)
        {
            EXPECT_EQ(read.nodes[n].parameters[p].value, graph.nodes[n].parameters[p].value);
            EXPECT_EQ(read.nodes[n].parameters[p].inputUid, graph.nodes[n].parameters[p].inputUid);
            EXPECT_EQ(read.nodes[n].parameters[p].component, graph.nodes[n].parameters[p].component);
        }
    }
    for (size_t o = 0; o < graph.outputs.size(); ++o)
    {
        EXPECT_EQ(read.outputs[o].uid, graph.outputs[o].uid);
        EXPECT_EQ(read.outputs[o].usage, graph.outputs[o].usage);
        EXPECT_EQ(read.outputs[o].nodeUid, graph.outputs[o].nodeUid);
    }
}

TEST(KitGraph, EveryShortenedPackageIsRefused)
{
    const dynamic_array<uint8_t> bytes = PackageOf(kittest::MakeThreeOutputGraph());
    // The loop stops one byte short of the full size, since the whole package is valid. It covers
    // cuts inside the header, inside a record and exactly between two records, where only the
    // counts reveal that something is absent.
    for (size_t size = 0; size < bytes.size(); ++size)
    {
        SCOPED_TRACE(size);
        // A copy of exactly `size` bytes, so the sanitizer sees any read past it.
        dynamic_array<uint8_t> prefix(kMemSubstance);
        prefix.resize_uninitialized(size);
        if (size != 0)
            std::memcpy(prefix.data(), bytes.data(), size);
        KitGraph read;
        const char* error = nullptr;
        // The empty prefix is passed as a null pointer with size 0, so the reader has to look at
        // the size before it touches the data.
        EXPECT_FALSE(ReadKitGraph(size != 0 ? prefix.data() : nullptr, size, KitGraphForm::kPackage, read, error));
        // A refusal must also set the message; `error` starts as null, so a reader that only
        // returned false would fail here.
        EXPECT_NE(error, nullptr);
    }
}

namespace
{
// Both UIDs must stay unused by the graph that AddImage extends. Otherwise the reader would report
// a UID used twice instead of the image fault under test.
constexpr uint32_t kImageInput = 40, kImageNode = 41;

// An image input and an image node reading it in `format`, after the graph's own.
void AddImage(KitGraph& graph, float format)
{
    graph.inputs.push_back(kittest::MakeInput(kImageInput, "picture", kKitValueImage, 0.0f));
    // Parameter 0 is the one bound to the image and parameter 1 carries the pixel format as a
    // float. The node is pushed last, so callers reach it through nodes.back().
    KitNode node = kittest::MakeNode(kImageNode, kKitNodeImage, {}, {0.0f, format});
    node.parameters[0].inputUid = kImageInput;
    graph.nodes.push_back(node);
}
}

TEST(KitGraph, AnImageInputAndItsNodeReadBack)
{
    KitGraph graph = kittest::MakeThreeOutputGraph();
    // Format 28 is one the reader accepts, unlike the 1 and 8.5 used in the damage cases below.
    AddImage(graph, 28.0f);
    dynamic_array<uint8_t> bytes(kMemSubstance);
    WriteProceduralPackage(graph, bytes);
    KitGraph read;
    const char* error = nullptr;
    ASSERT_TRUE(ReadKitGraph(bytes.data(), bytes.size(), KitGraphForm::kPackage, read, error)) << error;
    EXPECT_EQ(read.inputs.back().type, kKitValueImage);
    EXPECT_EQ(read.nodes.back().kind, kKitNodeImage);
    EXPECT_EQ(read.nodes.back().parameters[0].inputUid, kImageInput);
    // The format is stored as a float parameter and a small whole number is exact in a float, so
    // plain equality is right here.
    EXPECT_EQ(read.nodes.back().parameters[1].value, 28.0f);
}

TEST(KitGraph, DamagedPackagesAreRefusedWithTheirFault)
{
    // Offsets in the three-output package: the header is 20 bytes, the first input ("$outputsize",
    // 11 characters) follows at 20, its type byte at 24.
    struct Case
    {
        const char* what;
        // Runs before the graph is written, for faults that the package format can express. Null
        // when the case damages only bytes.
        std::function<void(KitGraph&)> editGraph;
        // Runs on the finished package, for faults in the header, in a type byte or past the end.
        // Null when the case damages only the graph.
        std::function<void(dynamic_array<uint8_t>&)> editBytes;
        const char* error;
    };
    // Each case should break a single rule, because the reader reports one message and another
    // fault could be found first. The byte edits rely on the header layout: version at 4, input
    // count at 8, node count at 12. The type byte is at 24 because the first record starts at 20
    // and its four-byte UID comes first. The binding cases add their image with format 0, so that
    // the binding is what gets refused, while the format cases leave the binding as AddImage made
    // it.
    const Case cases[] = {
        {"another header", nullptr, [](auto& b) { b[0] = 'S'; }, "not a package of this kit"},
        {"version 2", nullptr, [](auto& b) { PutU32At(b, 4, 2); }, "unknown format version"},
        {"a huge input count", nullptr, [](auto& b) { PutU32At(b, 8, 0xFFFFFFFFu); }, "counts larger than the data"},
        {"a huge node count", nullptr, [](auto& b) { PutU32At(b, 12, 0x7FFFFFFFu); }, "counts larger than the data"},
        {"an unknown value type", nullptr, [](auto& b) { b[24] = 6; }, "input of an unknown value type"},
        {"an input UID of 0", [](KitGraph& g) { g.inputs[0].uid = 0; }, nullptr, "input UID is 0 or used twice"},
        {"a node UID an input has", [](KitGraph& g) { g.nodes[0].uid = kittest::kSeedInput; }, nullptr, "node UID is 0 or used twice"},
        {"an unknown node kind", [](KitGraph& g) { g.nodes[0].kind = kKitNodeKindCount; }, nullptr, "node of an unknown kind"},
        {"a parameter too few", [](KitGraph& g) { g.nodes[0].parameterCount = 1; }, nullptr,
            "node with the wrong number of links or parameters"},
        {"a blend with one link", [](KitGraph& g) { g.nodes[5].linkCount = 1; }, nullptr,
            "node with the wrong number of links or parameters"},
        {"a link to a later node", [](KitGraph& g) { g.nodes[4].links[1] = kittest::kNormalNode; }, nullptr,
            "node link to no earlier node"},
        {"a parameter of no input", [](KitGraph& g) { g.nodes[3].parameters[0].inputUid = 999; }, nullptr,
            "node parameter bound to no input"},
        {"a component past w", [](KitGraph& g) { g.nodes[3].parameters[0].component = 4; }, nullptr,
            "node parameter of a component past w"},
        {"a number bound to an image", [](KitGraph& g) { AddImage(g, 0); g.nodes[3].parameters[0].inputUid = kImageInput; }, nullptr,
            "node parameter bound to an image, or an image node without its image"},
        {"an image node bound to a number", [](KitGraph& g) { AddImage(g, 0); g.nodes.back().parameters[0].inputUid = kittest::kTintInput; },
            nullptr, "node parameter bound to an image, or an image node without its image"},
        {"an image node bound to nothing", [](KitGraph& g) { AddImage(g, 0); g.nodes.back().parameters[0].inputUid = 0; },
            nullptr, "node parameter bound to an image, or an image node without its image"},
        {"an image node of a block format", [](KitGraph& g) { AddImage(g, 1); }, nullptr,
            "image node of a pixel format the kit does not read"},
        {"an image node of a fractional format", [](KitGraph& g) { AddImage(g, 8.5f); }, nullptr,
            "image node of a pixel format the kit does not read"},
        {"an image node of a NaN format", [](KitGraph& g) { AddImage(g, std::nanf("")); }, nullptr,
            "image node of a pixel format the kit does not read"},
        {"an image node of a bound format", [](KitGraph& g) { AddImage(g, 0); g.nodes.back().parameters[1].inputUid = kittest::kSeedInput; },
            nullptr, "image node of a pixel format the kit does not read"},
        {"an output of no node", [](KitGraph& g) { g.outputs[0].nodeUid = 999; }, nullptr, "output of no node"},
        {"an output UID used twice", [](KitGraph& g) { g.outputs[1].uid = kittest::kDiffuseOutput; }, nullptr,
            "output UID is 0 or used twice"},
        {"a byte after the outputs", nullptr, [](auto& b) { b.push_back(0); }, "bytes after the last output"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The graph is built anew for each case, so that one edit cannot leak into the next.
        KitGraph graph = kittest::MakeThreeOutputGraph();
        // An empty std::function tests as false, and calling it would throw, hence the check
        // before each edit.
        if (c.editGraph)
            c.editGraph(graph);
        dynamic_array<uint8_t> bytes(kMemSubstance);
        WriteProceduralPackage(graph, bytes);
        if (c.editBytes)
            c.editBytes(bytes);
        KitGraph read;
        const char* error = nullptr;
        EXPECT_FALSE(ReadKitGraph(bytes.data(), bytes.size(), KitGraphForm::kPackage, read, error));
        // Comparing the text proves that the intended check refused the package and not some other
        // one. EXPECT_STREQ also copes with a null `error`, which it reports as a mismatch.
        EXPECT_STREQ(error, c.error);
    }
}

// One node and kKitMaxRecords outputs make one record more than the bound, although neither list
// exceeds it alone. The limit therefore has to apply to the sum.
TEST(KitGraph, AGraphOfMoreRecordsThanTheBoundIsRefused)
{
    KitGraph graph;
    graph.nodes.push_back(kittest::MakeNode(1, kKitNodeConstant, {}, {0, 0, 0, 1}));
    // Output UIDs start at 2 because the node has UID 1. All of them are distinct and refer to
    // that node, so the number of records is the only thing left to refuse.
    for (uint32_t o = 0; o < kKitMaxRecords; ++o)
        graph.outputs.push_back(kittest::MakeOutput(2 + o, kKitUsageDiffuse, 1));
    const dynamic_array<uint8_t> bytes = PackageOf(graph);
    KitGraph read;
    const char* error = nullptr;
    EXPECT_FALSE(ReadKitGraph(bytes.data(), bytes.size(), KitGraphForm::kPackage, read, error));
    EXPECT_STREQ(error, "more records than a graph may hold");
}

TEST(KitGraph, APackageIsNotALinkedBinaryNorTheOtherWayRound)
{
    const dynamic_array<uint8_t> bytes = PackageOf(kittest::MakeThreeOutputGraph());
    KitGraph read;
    const char* error = nullptr;
    // These bytes are a valid package, so the form asked for is all that makes the reader refuse
    // them. The message is the one for a wrong header, which shows that the header tells the two
    // forms apart.
    EXPECT_FALSE(ReadKitGraph(bytes.data(), bytes.size(), KitGraphForm::kLinked, read, error));
    EXPECT_STREQ(error, "not a package of this kit");
}
