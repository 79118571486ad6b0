/*
 * Judges the procedural-material lines of a player's log and the pixel files they name against a
 * reference computed here from the same graph, side and seed. The log must match exact strings,
 * while the pixels may differ by 1 a channel. The reference is a function of its own so that a
 * test of drawn frames can compare with the same bytes.
 */
#include "Tests/CloudGame/Tests/CloudGameProceduralLines.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Runtime/Procedural/Kit/Tests/KitReferenceEvaluation.h"
#include "Runtime/Procedural/Kit/Tests/KitTestGraphs.h"
#include "Tests/CloudGame/CloudGame.h"

// Gives the outputs in the order diffuse, normal, mask, which callers index as 0, 1 and 2; their
// name tables must keep that order. The side is 1 << 8 = 256.
std::vector<std::vector<uint8_t>> CloudGameProceduralReference()
{
    const KitGraph graph = kittest::MakeThreeOutputGraph(kCloudGameProceduralSideLog2, kCloudGameProceduralSeed);
    const uint32_t side = 1u << kCloudGameProceduralSideLog2;
    kittest::ReferenceEvaluation reference(graph, side, side, uint32_t(kCloudGameProceduralSeed));
    const int sources[4] = {0, 1, 2, 0};
    std::vector<std::vector<uint8_t>> outputs;
    for (uint32_t node : {kittest::kDiffuseNode, kittest::kNormalNode, kittest::kMaskNode})
        outputs.push_back(reference.Bytes(node, sources));
    return outputs;
}

namespace
{
// Binary mode keeps the bytes from being translated as text. A file that cannot be opened gives an
// empty string, which the caller's size check then reports.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}
} // namespace

// `dataFolder` is where the game left its "Rock_*.rgba" files, so it must be the folder of the run
// that wrote `log`.
void ExpectCloudGameProceduralLines(const std::string& log, const std::string& dataFolder)
{
    EXPECT_NE(log.find("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)"), std::string::npos) << "the refused archive's pack error";
    EXPECT_NE(log.find("CloudGame|procedural|found|Rock=True|Refused=True"), std::string::npos) << "both materials load with the game";
    // The closing newline makes the match run to the end of the line, so "textures=30" would not
    // pass for "textures=3".
    EXPECT_NE(log.find("CloudGame|procedural|material|Rock|behaviour=Generate|readable=True|textures=3\n"), std::string::npos);
    EXPECT_NE(log.find("CloudGame|procedural|material|Refused|behaviour=Generate|readable=True|textures=3\n"), std::string::npos);
    // The refused archive computes nothing: its outputs keep the placeholder, which is no
    // generated texture.
    for (const char* output : {"Diffuse", "Normal", "Mask"})
        EXPECT_NE(log.find(std::string("CloudGame|procedural|texture|Refused_") + output + "|generated=False|size=0x0\n"), std::string::npos)
            << output;

    const std::vector<std::vector<uint8_t>> reference = CloudGameProceduralReference();
    const char* const names[] = {"Diffuse", "Normal", "Mask"};
    const int side = 1 << kCloudGameProceduralSideLog2;
    for (size_t o = 0; o < 3; ++o)
    {
        SCOPED_TRACE(names[o]);
        const std::string file = std::string("Rock_") + names[o] + ".rgba";
        // For the first output this asks for "size=256x256|pixels=Rock_Diffuse.rgba" with the byte
        // count of the reference.
        const std::string line = std::string("CloudGame|procedural|texture|Rock_") + names[o] + "|generated=True|size=" + std::to_string(side) +
            "x" + std::to_string(side) + "|pixels=" + file + "|bytes=" + std::to_string(reference[o].size()) + "\n";
        EXPECT_NE(log.find(line), std::string::npos) << line;
        const std::string pixels = ReadBytes(dataFolder + "/" + file);
        // Must end the function on a mismatch, because the loop below indexes the reference by the
        // file's size.
        ASSERT_EQ(pixels.size(), reference[o].size());
        size_t wrong = 0;
        // Starts one past the last byte to mean that none is wrong; the message below tests for it
        // before indexing.
        size_t first = pixels.size();
        // All four channels are compared, in the file's own row order. The cast to uint8_t comes
        // before int because a signed char would read 200 as -56.
        for (size_t b = 0; b < pixels.size(); ++b)
            if (std::abs(int(uint8_t(pixels[b])) - int(reference[o][b])) > 1)
            {
                first = std::min(first, b);
                ++wrong;
            }
        // Four bytes make a texel, so byte 1026 is reported as texel 256, channel 2.
        EXPECT_EQ(wrong, 0u) << "channels more than 1 from the reference; the first at texel " << first / 4 << " channel " << first % 4
                             << " is " << (first < pixels.size() ? int(uint8_t(pixels[first])) : -1) << ", the reference "
                             << (first < pixels.size() ? int(reference[o][first]) : -1);
    }
}
