/*
 * Checks that vertices gathered for a batch come out in the right words, whether they are
 * transformed by one call each, as a run of transforms or as a run of sprites.
 * BatchTransformTestRun holds two source vertices, a matrix and an output buffer filled with a
 * marker value; a test adjusts the transform, runs it and compares words, and markers that survive
 * show where nothing was written. The run tests take the single call as their reference, so they
 * rely on the tests before them. The remaining tests compare the declared output layout, the
 * service table and a real mesh's draw data with what the transform writes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

#include "Runtime/GfxDevice/Batching/BatchIndices.h"
#include "Runtime/GfxDevice/Batching/MeshBatching.h"
#include "Runtime/GfxDevice/Services/MeshDrawServices.h"
#include "Runtime/GfxDevice/Geometry/VertexChannelLayout.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Rendering/Meshes/BatchVertexTransform.h"
#include "Runtime/Rendering/Meshes/MeshDrawData.h"
#include "Runtime/Rendering/Meshes/Tests/MeshTestFixtures.h"
#include "Runtime/Rendering/Meshes/VertexFormat.h"

namespace
{
// A source vertex: position, normal, tangent, then the copied block (colour word, uv0 pair).
struct BatchTransformTestVertex
{
    float position[3];
    float normal[3];
    float tangent[4];
    uint8_t color[4];
    float uv[2];
};
// These offsets follow BatchTransformTestVertex and must change with it: 12 bytes of position, 12
// of normal and 16 of tangent put the colour at 40 and the uv pair at 44. A copied block of 12
// bytes from the colour offset therefore holds the colour and both uv floats.
constexpr int32_t kBatchTestNormalOffset = 12;
constexpr int32_t kBatchTestTangentOffset = 24;
constexpr uint32_t kBatchTestColorOffset = 40;

// Owns all that its transform points to. The transform keeps the addresses of the matrix, the
// source vertices and the output, so a run must stay where it was built; tests that need several
// hold them through unique_ptr.
struct BatchTransformTestRun
{
    Matrix4x4f matrix;
    std::vector<BatchTransformTestVertex> source;
    BatchVertexTransform transform;
    std::vector<float> out;

    explicit BatchTransformTestRun(uint32_t flags, bool normals = true, bool tangents = true, uint32_t copied = 0)
    {
        matrix.SetIdentity();
        // The second vertex has 4 as its x, a value the tests look for to find where that vertex
        // begins in the output.
        source.push_back({{1, 2, 3}, {0, 1, 0}, {0, 0, 1, -1}, {10, 20, 30, 40}, {0.25f, 0.75f}});
        source.push_back({{4, 5, 6}, {1, 0, 0}, {0, 1, 0, 1}, {50, 60, 70, 80}, {0.5f, 0.125f}});
        transform.m_WorldMatrix = &matrix;
        transform.m_VertexCount = 2;
        transform.m_Positions = reinterpret_cast<const uint8_t*>(source.data());
        transform.m_PositionStride = sizeof(BatchTransformTestVertex);
        // An offset of -1 tells the transform that the source has no such channel.
        transform.m_NormalOffset = normals ? kBatchTestNormalOffset : -1;
        transform.m_TangentOffset = tangents ? kBatchTestTangentOffset : -1;
        if (copied != 0)
        {
            transform.m_CopiedBlock = reinterpret_cast<const uint8_t*>(source.data()) + kBatchTestColorOffset;
            transform.m_CopiedBlockSize = copied;
            transform.m_CopiedBlockStride = sizeof(BatchTransformTestVertex);
        }
        transform.m_Flags = flags;
        transform.m_Color = 0xAABBCCDDu;
    }

    // Runs the transform into a buffer with spare words marked, so words past the output show.
    uint32_t Run()
    {
        // The buffer is refilled on each run. Its 64 words leave room past the largest tight
        // output here, two vertices of 16 words.
        out.assign(64, -999.0f);
        transform.m_Destination = out.data();
        return TransformVerticesForBatch(transform);
    }
    // Reads the word as bits. Comparing as floats would fail for a NaN and could not tell a colour
    // word from a number.
    uint32_t Word(size_t index) const
    {
        uint32_t word;
        std::memcpy(&word, &out[index], 4);
        return word;
    }
    std::vector<float> Words(size_t first, size_t count) const
    {
        return std::vector<float>(out.begin() + first, out.begin() + first + count);
    }
};
} // namespace

TEST(BatchVertexTransform, TheFlagsChooseTheWordsOfEachVertex)
{
    struct Case
    {
        const char* name;
        uint32_t flags;
        bool normals;
        bool tangents;
        uint32_t copied;
        uint32_t words;
    };
    // The last column is the size of one vertex in words. Every part adds up to 16: position 3,
    // normal 3, constant colour 1, copied block 3, zero pair 2 and tangent 4. The source normal is
    // used there even with the flag for a default one, so it counts once. A block of 6 bytes gives
    // 6 / 4 = 1 word, and its last two bytes are dropped.
    const Case cases[] = {
        {"no flags and no normals or tangents: the position", 0, false, false, 0, 3},
        {"the same with a colour and uv block", 0, false, false, 12, 6},
        {"source normals", 0, true, false, 0, 6},
        {"a default normal", kBatchSynthesizeNormals, false, false, 0, 6},
        {"a constant colour", kBatchSynthesizeColor, false, false, 0, 4},
        {"a zero pair", kBatchSynthesizeTexCoord0, false, false, 0, 5},
        {"source tangents", 0, false, true, 0, 7},
        {"every part", 15, true, true, 12, 3 + 3 + 1 + 3 + 2 + 4},
        {"an extra block of 6 bytes copies one word", 0, false, false, 6, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BatchTransformTestRun run(c.flags, c.normals, c.tangents, c.copied);
        EXPECT_EQ(GetBatchVertexSize(run.transform), c.words * 4);
        // The matrix is the identity, so the second vertex must start with its own x of 4 right
        // after the words of the first.
        EXPECT_EQ(run.Run(), 2u);
        // The second vertex follows the first directly; nothing is written past it.
        EXPECT_EQ(run.out[c.words], 4.0f);
        EXPECT_EQ(run.out[2 * c.words], -999.0f);
    }
}

TEST(BatchVertexTransform, PartsAreWrittenInTheBatchOrder)
{
    BatchTransformTestRun run(kBatchSynthesizeColor | kBatchSynthesizeTexCoord0, true, true, 12);
    // Splits the 12-byte block into 4 bytes of colour and 8 of uv, which lets the zero pair go in
    // between them.
    run.transform.m_CopiedColorSize = 4;
    run.matrix.SetTranslate(Vector3f(10, 20, 30));
    ASSERT_EQ(run.Run(), 2u);
    // The translation moves the position (1, 2, 3) by (10, 20, 30) and must leave the normal
    // alone. The following checks walk the 16 words of the vertex in order, with the tangent last
    // at word 12.
    EXPECT_EQ(run.Words(0, 6), (std::vector<float>{11, 22, 33, 0, 1, 0})) << "position, normal";
    EXPECT_EQ(run.Word(6), 0xAABBCCDDu) << "the constant colour";
    uint8_t color[4];
    std::memcpy(color, &run.out[7], 4);
    EXPECT_EQ(std::vector<uint8_t>(color, color + 4), (std::vector<uint8_t>{10, 20, 30, 40})) << "copied colour";
    EXPECT_EQ(run.Words(8, 2), (std::vector<float>{0, 0})) << "the zero pair after the colour";
    EXPECT_EQ(run.Words(10, 2), (std::vector<float>{0.25f, 0.75f})) << "the rest of the block";
    EXPECT_EQ(run.Words(12, 4), (std::vector<float>{0, 0, 1, -1})) << "tangent, w copied";
}

TEST(BatchVertexTransform, MirrorFlagsNegateLocalAxesOfPositionsOnly)
{
    BatchTransformTestRun run(kBatchMirrorX | kBatchMirrorY, true, false);
    // With the normal at (1, 1, 0), mirroring it by mistake would show as a negative x or y; with
    // the original x of 0 a mirrored x would go unnoticed.
    run.source[0].normal[0] = 1;
    run.Run();
    EXPECT_EQ(run.Words(0, 6), (std::vector<float>{-1, -2, 3, 1, 1, 0}));

    BatchTransformTestRun onlyX(kBatchMirrorX, false, false);
    onlyX.Run();
    EXPECT_EQ(onlyX.Words(0, 3), (std::vector<float>{-1, 2, 3}));
}

TEST(BatchVertexTransform, DefaultsFollowTheMatrixAndTheMirroredFlag)
{
    // A rotation of 90 degrees about y: x goes to -z, z to x.
    for (bool mirrored : {false, true})
    {
        SCOPED_TRACE(mirrored);
        const uint32_t flags = kBatchSynthesizeNormals | kBatchSynthesizeTangents | (mirrored ? kBatchDefaultsMirrored : 0u);
        BatchTransformTestRun run(flags, false, false);
        // The values are given row by row: the first row makes the new x equal to z, the third
        // makes the new z equal to -x.
        run.matrix = Matrix4x4f(0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1);
        run.Run();
        const float s = mirrored ? -1.0f : 1.0f;
        // The default normal (0, 0, 1) turns to (1, 0, 0), and the mirrored flag reverses the
        // whole vector.
        EXPECT_EQ(run.Words(3, 3), (std::vector<float>{s * 1, 0, 0})) << "N (0, 0, 1)";
        // The default tangent is the x axis turned to (0, 0, -1). Here the mirrored flag changes w
        // alone and leaves the direction as it is.
        EXPECT_EQ(run.Words(6, 4), (std::vector<float>{0, 0, -1, s})) << "M's first column";
    }
    // With source normals and tangents the mirrored flag changes nothing, and a flag asking for
    // a default tangent still takes the source's.
    BatchTransformTestRun plain(kBatchSynthesizeTangents, true, true);
    BatchTransformTestRun flagged(kBatchSynthesizeTangents | kBatchDefaultsMirrored, true, true);
    plain.Run();
    flagged.Run();
    // Compares the whole buffers, so the markers behind the two vertices have to agree as well.
    EXPECT_EQ(plain.out, flagged.out);
    EXPECT_EQ(plain.Words(6, 4), (std::vector<float>{0, 0, 1, -1}));
}

TEST(BatchVertexTransform, NormalsUseTheInverseTransposeOnlyUnderItsFlagAndAreNotRenormalised)
{
    for (bool inverseTranspose : {false, true})
    {
        SCOPED_TRACE(inverseTranspose);
        BatchTransformTestRun run(inverseTranspose ? kBatchRenormalizeNormals : 0u, true, true);
        // An uneven scale along the normal tells the two matrices apart. It also shows that the
        // length is kept as it comes out, since a renormalised result would be 1 in both cases.
        run.matrix.SetScale(Vector3f(1, 4, 1));
        run.Run();
        // Normal (0, 1, 0): scaled by 4 through M, by 1/4 through its inverse transpose.
        EXPECT_EQ(run.Words(3, 3), (std::vector<float>{0, inverseTranspose ? 0.25f : 4.0f, 0}));
        // Tangents always go through M.
        EXPECT_EQ(run.Words(6, 4), (std::vector<float>{0, 0, 1, -1}));
    }
}

TEST(BatchVertexTransform, TheCopiedBlockGoesOutByteForByteWhateverItsSize)
{
    // Pieces of the block are moved in words of several widths; each size must give exactly its
    // own whole words, in place, with the zero pair between colour and rest where it is asked for.
    struct Case
    {
        uint32_t blockSize;
        uint32_t colorSize;
        bool zeroPair;
    };
    // The sizes cover single words, several words and leftovers. In the last case 6 bytes hold one
    // whole word and the colour takes 3 of its bytes, so the output is 3 colour bytes, 8 zero
    // bytes and then the fourth byte of the block.
    const Case cases[] = {{4, 0, false}, {5, 0, false}, {8, 0, false}, {12, 4, false}, {16, 0, false},
        {20, 4, false}, {24, 16, false}, {36, 0, false}, {12, 4, true}, {20, 16, true}, {36, 4, true}, {6, 3, true}};
    constexpr uint32_t kBlockStride = 40;
    std::vector<uint8_t> blocks(2 * kBlockStride);
    // Multiplying by 7 modulo 256 gives 80 different bytes, so a byte taken from the wrong place
    // or the wrong vertex cannot pass as the right one.
    for (size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = uint8_t(i * 7 + 1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.blockSize << " bytes, colour " << c.colorSize << (c.zeroPair ? ", zero pair" : ""));
        BatchTransformTestRun run(c.zeroPair ? uint32_t(kBatchSynthesizeTexCoord0) : 0u, false, false);
        run.transform.m_CopiedBlock = blocks.data();
        run.transform.m_CopiedBlockSize = c.blockSize;
        run.transform.m_CopiedBlockStride = kBlockStride;
        run.transform.m_CopiedColorSize = c.colorSize;
        // Rounds down to whole words: a block of 5 or 6 bytes gives 4. The position adds 12 bytes
        // and the zero pair 8, so the case of 6 bytes makes a vertex of 24.
        const uint32_t whole = c.blockSize / 4 * 4;
        const uint32_t pair = c.zeroPair ? 8 : 0;
        const uint32_t size = 12 + whole + pair;
        ASSERT_EQ(GetBatchVertexSize(run.transform), size);
        ASSERT_EQ(run.Run(), 2u);
        const uint8_t* out = reinterpret_cast<const uint8_t*>(run.out.data());
        for (uint32_t vertex = 0; vertex < 2; ++vertex)
        {
            SCOPED_TRACE(vertex);
            const uint8_t* block = blocks.data() + vertex * kBlockStride;
            const uint8_t* written = out + vertex * size + 12;
            const uint32_t color = std::min(c.colorSize, c.blockSize);
            // Builds the expected bytes in output order: the colour part, the zeros if asked for,
            // then the rest of the block up to its last whole word.
            std::vector<uint8_t> expected(block, block + color);
            expected.insert(expected.end(), pair, uint8_t(0));
            expected.insert(expected.end(), block + color, block + whole);
            EXPECT_EQ(std::vector<uint8_t>(written, written + whole + pair), expected);
        }
        EXPECT_EQ(run.out[size / 4], 4.0f) << "the second vertex follows the first directly";
        // The size is in bytes and the buffer in floats, so half the size is the word index just
        // behind two vertices.
        EXPECT_EQ(run.out[size / 2], -999.0f) << "nothing past the second vertex";
    }
}

TEST(BatchVertexTransform, ARefusedStrideOrNoVerticesWriteNothing)
{
    BatchTransformTestRun narrow(0, true, false);
    // A position and a normal need 24 bytes. A stride of 20 would make the vertices overlap, so
    // the call is refused as a whole and answers 0 vertices.
    narrow.transform.m_OutputStride = 20;
    EXPECT_EQ(narrow.Run(), 0u);
    EXPECT_EQ(narrow.out[0], -999.0f);

    BatchTransformTestRun none(0, true, true);
    none.transform.m_VertexCount = 0;
    EXPECT_EQ(none.Run(), 0u);
    EXPECT_EQ(none.out[0], -999.0f);

    BatchTransformTestRun wide(0, false, false);
    // A stride of 20 is wider than the 12 bytes of a position, so it is accepted and the second
    // vertex begins at word 5.
    wide.transform.m_OutputStride = 20;
    EXPECT_EQ(wide.Run(), 2u);
    EXPECT_EQ(wide.Words(5, 3), (std::vector<float>{4, 5, 6})) << "the second vertex at the given stride";
}

TEST(BatchVertexTransform, AWiderStrideLeavesTheWordsPastEachVertexAndKeepsItsWords)
{
    // The transform writes some fields with stores wider than the field; whatever a vertex holds
    // past its own bytes is the caller's and must survive, and the words written are those of the
    // tight layout. A tangent's w (here a NaN with a payload) goes out bit for bit.
    struct Case
    {
        const char* name;
        uint32_t flags;
        bool normals;
        bool tangents;
        uint32_t copied;
    };
    const Case cases[] = {
        {"the position", 0, false, false, 0},
        {"position and normal", 0, true, false, 0},
        {"position and a colour word", kBatchSynthesizeColor, false, false, 0},
        {"position, normal and a copied word", 0, true, false, 4},
        {"position and tangent", 0, false, true, 0},
        {"every part", 15, true, true, 12},
    };
    // A signalling NaN: arithmetic on it would normally set its quiet bit and change the word, so
    // it survives only if w is copied as bits and not passed through a float operation.
    const uint32_t kNaNWithPayload = 0x7FA01234u;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BatchTransformTestRun tight(c.flags, c.normals, c.tangents, c.copied);
        BatchTransformTestRun wide(c.flags, c.normals, c.tangents, c.copied);
        for (BatchTransformTestRun* run : {&tight, &wide})
        {
            std::memcpy(&run->source[1].tangent[3], &kNaNWithPayload, 4);
            // A matrix with rotation, uneven scale and translation gives results with rounding, so
            // equal words show that both strides go through the same arithmetic.
            run->matrix.SetTRS(Vector3f(1, 2, 3), Quaternionf(0.2f, 0.4f, 0.1f, 0.88f), Vector3f(2, 1, 3));
        }
        const uint32_t words = GetBatchVertexSize(tight.transform) / 4;
        // Leaves two marked words behind each vertex, enough to catch a store that reaches past
        // the last field.
        wide.transform.m_OutputStride = (words + 2) * 4;
        ASSERT_EQ(tight.Run(), 2u);
        ASSERT_EQ(wide.Run(), 2u);
        for (uint32_t vertex = 0; vertex < 2; ++vertex)
        {
            SCOPED_TRACE(vertex);
            // Word w of a vertex lies at vertex * words + w in the tight output and at vertex *
            // (words + 2) + w in the wide one.
            for (uint32_t word = 0; word < words; ++word)
                EXPECT_EQ(wide.Word(vertex * (words + 2) + word), tight.Word(vertex * words + word)) << word;
            EXPECT_EQ(wide.out[vertex * (words + 2) + words], -999.0f);
            EXPECT_EQ(wide.out[vertex * (words + 2) + words + 1], -999.0f);
        }
        if (c.tangents)
        {
            // The tangent is the last part of a vertex, so its w is the last word of the second
            // vertex, the one that was given the NaN.
            EXPECT_EQ(tight.Word(2 * words - 1), kNaNWithPayload);
        }
        EXPECT_EQ(tight.out[2 * words], -999.0f);
    }
}

// The output layout the device declares must put each channel where the transform writes it.
TEST(BatchVertexTransform, TheOutputLayoutMatchesTheBytesTheTransformWrites)
{
    // The two masks have one bit per channel: 0x01 position, 0x02 normal, 0x04 colour, 0x08 uv0
    // and 0x80 tangent. The first mask lists what comes from the source, the second what the
    // transform fills in, and the flags must ask for the same things as the second mask or the
    // sizes will not agree.
    struct Case
    {
        const char* name;
        uint32_t intersection;
        uint32_t synthesis;
        uint32_t flags;
        bool normals;
        bool tangents;
    };
    const Case cases[] = {
        {"position only", 0x01, 0, 0, false, false},
        {"everything copied", 0x01 | 0x02 | 0x04 | 0x08 | 0x80, 0, 0, true, true},
        {"colour and uv0 synthesised", 0x01 | 0x02 | 0x80, 0x04 | 0x08, kBatchSynthesizeColor | kBatchSynthesizeTexCoord0,
            true, true},
        {"copied colour, zero uv0, default normal and tangent", 0x01 | 0x04, 0x02 | 0x08 | 0x80,
            kBatchSynthesizeNormals | kBatchSynthesizeTexCoord0 | kBatchSynthesizeTangents, false, false},
    };
    // These formats have their own numbering: entry 0 is the colour and entry 1 is uv0, not the
    // channels with those numbers.
    BatchChannelFormats formats;
    formats.m_Formats[0] = {kVertexFormatColor, 4};
    formats.m_Formats[1] = {kVertexFormatFloat, 2};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const bool color = (c.intersection & 0x04) != 0;
        const bool uv = (c.intersection & 0x08) != 0;
        const uint32_t copied = (color ? 4u : 0u) + (uv ? 8u : 0u);
        BatchTransformTestRun run(c.flags, c.normals, c.tangents, copied);
        if (copied != 0 && !color)
            run.transform.m_CopiedBlock += 4;
        run.transform.m_CopiedColorSize = color ? 4 : 0;
        VertexChannelLayout layout;
        const uint32_t stride = GetBatchOutputLayout(c.intersection, formats, c.synthesis, layout);
        // Both sides work out the vertex size on their own, one from the channel masks and the
        // other from the transform. The layout's stride is then used for the run, so the offsets
        // below apply to real output.
        EXPECT_EQ(stride, GetBatchVertexSize(run.transform));
        run.transform.m_OutputStride = stride;
        ASSERT_EQ(run.Run(), 2u);
        // Looks at the second vertex, since a wrong stride would not show in the first.
        const uint8_t* vertex = reinterpret_cast<const uint8_t*>(run.out.data()) + stride;
        const BatchTransformTestVertex& source = run.source[1];
        // The matrix is the identity, so transformed channels can be compared with the source
        // bytes directly.
        EXPECT_EQ(std::memcmp(vertex + layout.channels[0].offset, source.position, 12), 0);
        if (c.normals)
        {
            EXPECT_EQ(std::memcmp(vertex + layout.channels[1].offset, source.normal, 12), 0);
        }
        if (color)
        {
            EXPECT_EQ(std::memcmp(vertex + layout.channels[2].offset, source.color, 4), 0);
        }
        if ((c.synthesis & 0x04) != 0)
        {
            EXPECT_EQ(std::memcmp(vertex + layout.channels[2].offset, &run.transform.m_Color, 4), 0);
        }
        if (uv)
        {
            EXPECT_EQ(std::memcmp(vertex + layout.channels[3].offset, source.uv, 8), 0);
        }
        if ((c.synthesis & 0x08) != 0)
        {
            const float zero[2] = {0, 0};
            EXPECT_EQ(std::memcmp(vertex + layout.channels[3].offset, zero, 8), 0);
        }
        if (c.tangents)
        {
            EXPECT_EQ(std::memcmp(vertex + layout.channels[7].offset, source.tangent, 16), 0);
        }
        // A dimension of 0 marks a channel the layout does not have. Each of the eight channels
        // must be present exactly when one of the masks names it, with the position added in any
        // case.
        for (int channel = 0; channel < 8; ++channel)
            EXPECT_EQ(layout.channels[channel].dimension != 0,
                ((c.intersection | c.synthesis | 1u) & (1u << channel)) != 0) << channel;
    }
}

// A run writes what one call per transform writes, byte for byte: transforms of one shape share
// the set-up but not their matrices, mirror and default signs, sources or colours, and a shape
// change, a refused stride or an empty transform in the middle neither stops the run nor bleeds
// into its neighbours.
TEST(BatchVertexTransform, ARunWritesTheBytesOfOneCallPerTransform)
{
    struct Case
    {
        uint32_t flags;
        bool normals;
        bool tangents;
        uint32_t copied;
        uint32_t stride;
        uint32_t vertices;
    };
    // Neighbours are chosen to share a shape while differing in mirror or default flags, so state
    // kept from one transform to the next would show. The refused stride and the empty transform
    // sit between working ones, and the last two use a stride of 64 with different vertex counts.
    const Case cases[] = {
        {kBatchSynthesizeColor | kBatchDefaultsMirrored, false, false, 12, 0, 2},
        {kBatchSynthesizeColor | kBatchMirrorX, false, false, 12, 0, 2},
        {kBatchSynthesizeColor | kBatchMirrorY | kBatchDefaultsMirrored, false, false, 12, 0, 2},
        {kBatchRenormalizeNormals, true, true, 0, 0, 2},
        {kBatchRenormalizeNormals | kBatchMirrorX, true, true, 0, 0, 2},
        {kBatchSynthesizeNormals | kBatchSynthesizeTangents | kBatchDefaultsMirrored, false, false, 4, 0, 2},
        {kBatchSynthesizeNormals | kBatchSynthesizeTangents, false, false, 4, 0, 2},
        {kBatchSynthesizeColor, false, false, 12, 8, 2},  // a stride smaller than the vertex: refused
        {kBatchSynthesizeTexCoord0, true, false, 12, 0, 0},
        {kBatchSynthesizeTexCoord0, true, false, 12, 64, 2},
        {kBatchSynthesizeTexCoord0 | kBatchMirrorY, true, false, 12, 64, 1},
    };
    // Held by pointer because each transform refers to the matrix and source inside its own run
    // object, whose address must not change when the vector grows.
    std::vector<std::unique_ptr<BatchTransformTestRun>> runs;
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        auto run = std::make_unique<BatchTransformTestRun>(c.flags, c.normals, c.tangents, c.copied);
        // Each transform's own rotation and place, and colour.
        const float angle = 0.3f + 0.7f * float(i);
        run->matrix.SetTRS(Vector3f(float(i), -2.0f * float(i), 0.5f), EulerToQuaternion(Vector3f(angle, 2.0f * angle, -angle)),
            Vector3f(1.0f + 0.25f * float(i), 1.0f, 2.0f));
        run->transform.m_OutputStride = c.stride;
        run->transform.m_VertexCount = c.vertices;
        run->transform.m_Color = 0x01020304u * uint32_t(i + 1);
        runs.push_back(std::move(run));
    }
    uint32_t expectedVertices = 0;
    std::vector<std::vector<float>> separate;
    // First pass: each transform goes through its own call, and the results are kept as the
    // reference.
    for (auto& run : runs)
    {
        expectedVertices += run->Run();
        separate.push_back(run->out);
    }
    std::vector<BatchVertexTransform> transforms;
    for (auto& run : runs)
    {
        // Puts the markers back before the second pass; without this the bytes of the first pass
        // would still be there and a run that wrote nothing would pass.
        run->out.assign(64, -999.0f);
        run->transform.m_Destination = run->out.data();
        transforms.push_back(run->transform);
    }
    // Seven cases of 2 vertices make 14, the refused and the empty one add 0, and the last two add
    // 2 and 1. The fixed number guards against both passes agreeing on a wrong count.
    EXPECT_EQ(expectedVertices, 17u);
    EXPECT_EQ(TransformVertexRunForBatch(transforms.data(), uint32_t(transforms.size())), expectedVertices);
    // The whole buffers are compared, markers included, so the refused and empty transforms must
    // have left theirs untouched.
    for (size_t i = 0; i < runs.size(); ++i)
        EXPECT_EQ(std::memcmp(runs[i]->out.data(), separate[i].data(), separate[i].size() * sizeof(float)), 0) << "transform " << i;
}

// A sprite run writes, one sprite after the other, the bytes of one call per sprite: every shape a
// batch of sprites takes (colour written or copied, the uv copied or filled in, defaults or source
// normals), each sprite with its own matrix, flips, colour and source, an empty sprite in the
// middle taking no room, and nothing written past the run.
TEST(BatchVertexTransform, ASpriteRunWritesTheBytesOfOneCallPerSprite)
{
    struct Case
    {
        const char* name;
        uint32_t flags;
        bool normals;
        bool tangents;
        uint32_t copiedOffset;
        uint32_t copied;
        uint32_t colorSize;
        // The vertices packed with no spare word (the common sprite vertex has a loop of its own),
        // and whether the last sprite has no copied block.
        bool packed;
        bool lastUncopied;
    };
    // A copied offset of the colour offset plus 4 starts the block at the uv pair. Three cases
    // share a packed 8-byte block, but one of them starts it at the colour and has 4 colour bytes,
    // so it must not be treated like a block of plain uvs.
    const Case cases[] = {
        {"colour written, uv copied", kBatchSynthesizeColor, false, false, kBatchTestColorOffset + 4, 8, 0, false, false},
        {"colour written, uv copied, packed", kBatchSynthesizeColor, false, false, kBatchTestColorOffset + 4, 8, 0, true, false},
        {"packed, the last sprite copying nothing", kBatchSynthesizeColor, false, false, kBatchTestColorOffset + 4, 8, 0,
            true, true},
        {"colour written, the colour and uv copied, packed", kBatchSynthesizeColor, false, false, kBatchTestColorOffset,
            8, 4, true, false},
        {"colour and uv copied", 0, false, false, kBatchTestColorOffset, 12, 4, false, false},
        {"colour and uv copied, packed", 0, false, false, kBatchTestColorOffset, 12, 4, true, false},
        {"colour copied, uv filled in", kBatchSynthesizeTexCoord0, false, false, kBatchTestColorOffset, 4, 4, false, false},
        {"colour written, uv filled in", kBatchSynthesizeColor | kBatchSynthesizeTexCoord0, false, false, 0, 0, 0, false, false},
        {"default normals and tangents", kBatchSynthesizeNormals | kBatchSynthesizeTangents, false, false,
            kBatchTestColorOffset + 4, 8, 0, false, false},
        {"source normals and tangents", kBatchRenormalizeNormals, true, true, kBatchTestColorOffset, 12, 4, false, false},
    };
    constexpr uint32_t kSprites = 4;
    constexpr uint32_t kVertices = 2;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<BatchTransformTestVertex> sources[kSprites];
        Matrix4x4f matrices[kSprites];
        DynamicBatchSprite sprites[kSprites];
        // Every sprite gets its own values, so a sprite that reuses the matrix, colour or source
        // of the one before it gives different bytes.
        for (uint32_t i = 0; i < kSprites; ++i)
        {
            const float f = float(i + 1);
            for (uint32_t v = 0; v < kVertices; ++v)
                sources[i].push_back({{f, 2.0f * f + float(v), -f}, {0, 1, 0}, {1, 0, 0, -1},
                    {uint8_t(10 * i), uint8_t(20 + v), 30, 40}, {0.25f * f, 0.5f + float(v)}});
            matrices[i].SetTRS(Vector3f(f, -f, 0.5f), EulerToQuaternion(Vector3f(0.3f * f, -0.2f, 0.1f * f)),
                Vector3f(1.0f + 0.5f * f, 2.0f, 1.0f));
            const auto* bytes = reinterpret_cast<const uint8_t*>(sources[i].data());
            sprites[i].m_WorldMatrix = &matrices[i];
            sprites[i].m_Positions = bytes;
            sprites[i].m_CopiedBlock = c.copied != 0 && !(c.lastUncopied && i == kSprites - 1) ? bytes + c.copiedOffset : nullptr;
            // Sprite 1 is the empty one.
            sprites[i].m_VertexCount = i == 1 ? 0 : kVertices;
            // Sprite 0 has no flips, sprite 2 is mirrored in y, and sprite 3 in x and y with
            // mirrored defaults.
            sprites[i].m_Flags = ((i & 1) != 0 ? kBatchMirrorX : 0u) | (i >= 2 ? kBatchMirrorY : 0u) |
                (i == 3 ? kBatchDefaultsMirrored : 0u);
            sprites[i].m_Color = 0x11223344u * (i + 1);
        }
        BatchSpriteShape shape;
        shape.m_PositionStride = sizeof(BatchTransformTestVertex);
        shape.m_NormalOffset = c.normals ? kBatchTestNormalOffset : -1;
        shape.m_TangentOffset = c.tangents ? kBatchTestTangentOffset : -1;
        shape.m_CopiedBlockSize = c.copied;
        shape.m_CopiedBlockStride = c.copied != 0 ? sizeof(BatchTransformTestVertex) : 0;
        shape.m_CopiedColorSize = c.colorSize;
        // The shape carries the four flags that decide which parts are written. Mirroring and the
        // normals' matrix choice are given per sprite.
        shape.m_Flags = c.flags & (kBatchSynthesizeNormals | kBatchSynthesizeColor | kBatchSynthesizeTexCoord0 |
            kBatchSynthesizeTangents);
        // Built just to measure the vertex, so it needs no destination.
        const BatchVertexTransform first = GetSpriteBatchVertexTransform(shape, sprites[0], nullptr);
        // A spare word a vertex stays as it was.
        shape.m_OutputStride = GetBatchVertexSize(first) + (c.packed ? 0 : 4);
        std::vector<float> expected(256, -999.0f);
        uint32_t expectedVertices = 0;
        uint8_t* at = reinterpret_cast<uint8_t*>(expected.data());
        for (uint32_t i = 0; i < kSprites; ++i)
        {
            BatchVertexTransform transform = GetSpriteBatchVertexTransform(shape, sprites[i], at);
            // The flag goes on the transform for the single call and on the sprite for the run
            // below, so that both take the same matrix for normals.
            transform.m_Flags |= c.flags & kBatchRenormalizeNormals;
            sprites[i].m_Flags |= c.flags & kBatchRenormalizeNormals;
            expectedVertices += sprites[i].m_VertexCount != 0 ? TransformVerticesForBatch(transform) : 0;
            // Moves on by the sprite's own vertex count, so the empty sprite takes no room. The
            // step uses the shape's stride, which holds for the sprite without a copied block as
            // well.
            at += sprites[i].m_VertexCount * shape.m_OutputStride;
        }
        std::vector<float> written(256, -999.0f);
        // Three of the four sprites have vertices, which makes 6.
        EXPECT_EQ(expectedVertices, 3 * kVertices);
        EXPECT_EQ(TransformSpriteRunForBatch(shape, sprites, kSprites, written.data()), expectedVertices);
        // Compares all 256 words, which covers the spare word of each vertex and the space past
        // the run.
        EXPECT_EQ(std::memcmp(written.data(), expected.data(), written.size() * sizeof(float)), 0);
    }
}

TEST(BatchVertexTransform, ASpriteRunWithAStrideSmallerThanItsVertexWritesNothing)
{
    BatchTransformTestVertex source[2] = {};
    Matrix4x4f matrix;
    matrix.SetIdentity();
    DynamicBatchSprite sprite;
    sprite.m_WorldMatrix = &matrix;
    sprite.m_Positions = reinterpret_cast<const uint8_t*>(source);
    sprite.m_VertexCount = 2;
    BatchSpriteShape shape;
    shape.m_PositionStride = sizeof(BatchTransformTestVertex);
    shape.m_Flags = kBatchSynthesizeColor;
    // Four bytes too few for one vertex, and the run must refuse before its first write instead of
    // cutting the colour off.
    shape.m_OutputStride = 12;  // the position and colour take 16
    std::vector<float> out(16, -999.0f);
    EXPECT_EQ(TransformSpriteRunForBatch(shape, &sprite, 1, out.data()), 0u);
    EXPECT_EQ(out, std::vector<float>(16, -999.0f));
}

TEST(BatchVertexTransform, TheMeshesInstallTheTransformAndItsLayoutInTheirDrawServices)
{
    // Compares addresses, because the device's batching reaches these functions through the table;
    // an entry pointing elsewhere would not be noticed by the tests that call them directly.
    const MeshDrawServices& services = GetMeshesDrawServices();
    EXPECT_EQ(services.m_TransformVertices, &TransformVerticesForBatch);
    EXPECT_EQ(services.m_TransformVertexRun, &TransformVertexRunForBatch);
    EXPECT_EQ(services.m_TransformSpriteRun, &TransformSpriteRunForBatch);
    EXPECT_EQ(services.m_GetBatchOutputLayout, &GetBatchOutputLayout);
}

// The device's batching measures the copied colour and texture coordinates with its own size
// table; it must agree with the meshes' formats, or batches take the wrong bytes.
TEST(BatchVertexTransform, TheDeviceBatchingSizesEveryMeshFormatAsTheMeshesDo)
{
    for (uint32_t format = 0; format < kVertexFormatCount; ++format)
    {
        SCOPED_TRACE(GetVertexFormatName(format));
        EXPECT_EQ(GetVertexFormatSize(static_cast<uint8_t>(format)), GetVertexFormatSize(format));
    }
    // Two components of 2 bytes put a 4-byte uv right behind the 12-byte position. The copied
    // block moves in whole words, so this format still suits batching although it is not a float
    // one.
    MeshVertexDataInfo snorm16;
    snorm16.m_Channels.channels[0] = {0, 0, kVertexFormatFloat, 3};
    snorm16.m_Channels.channels[3] = {0, 12, kVertexFormatSNorm16, 2};
    EXPECT_TRUE(IsDynamicBatchingLayout(snorm16)) << "two 16-bit components fill a word";
}

namespace
{
// Adds nothing to MeshTestBase. It needs a name of its own because googletest does not allow TEST
// and TEST_F in one test suite, and BatchVertexTransform is already used with TEST.
class BatchVertexTransformMesh : public MeshTestBase
{
};
} // namespace

// A mesh's draw data claims the batching layout when its positions, normals and tangents are
// floats, and the device's batching then moves its vertices through the installed transform into
// the layout the services give.
TEST_F(BatchVertexTransformMesh, AMeshsVerticesGoThroughTheDeviceBatchingIntoTheOutputLayout)
{
    Mesh* mesh = MakeMesh();
    MakeCube(*mesh);
    MeshDrawData data;
    // Builds the draw data from the cube's present vertex layout; the batching check below reads
    // the flag stored in it, not the mesh.
    BuildMeshDrawData(data, *mesh, nullptr, 0, nullptr, nullptr);
    const MeshDrawServices& services = GetMeshesDrawServices();
    const MeshVertexDataInfo& info = *services.m_GetVertexData(*data.m_SharedMeshData);
    EXPECT_TRUE(info.m_IsDynamicBatchingLayout);

    // Position, normal and uv0: 12 + 12 + 8 bytes give the stride of 32 expected below.
    const uint32_t channels = 0x01 | 0x02 | 0x08;
    BatchChannelFormats formats;
    GetChannelFormats(info, formats);
    VertexChannelLayout layout;
    const uint32_t stride = services.m_GetBatchOutputLayout(channels, formats, 0, layout);
    ASSERT_EQ(stride, 32u);
    Matrix4x4f matrix;
    matrix.SetTranslate(Vector3f(0, 10, 0));
    BatchVertexTransform transform;
    FillBatchVertexTransform(transform, info, 0, 24, channels);
    std::vector<uint8_t> out(size_t(24) * stride);
    // The fill above describes the source side; the destination, matrix and stride are set here,
    // before the transform runs.
    transform.m_Destination = out.data();
    transform.m_WorldMatrix = &matrix;
    transform.m_OutputStride = stride;
    ASSERT_EQ(services.m_TransformVertices(transform), 24u);
    const VertexData& vertices = mesh->GetVertexData();
    // Takes the first vertex, one in the middle and the last, so a wrong stride on either side
    // shows.
    for (uint32_t v : {0u, 5u, 23u})
    {
        SCOPED_TRACE(v);
        // The source address combines the stride of stream 0 with the channel's offset, while the
        // output uses the stride and offsets the layout gave.
        const uint8_t* source = vertices.GetDataPtr() + size_t(v) * vertices.GetStream(0).stride;
        const uint8_t* written = out.data() + size_t(v) * stride;
        Vector3f position;
        Vector3f moved;
        std::memcpy(&position, source + vertices.GetChannel(0).offset, 12);
        std::memcpy(&moved, written + layout.channels[0].offset, 12);
        EXPECT_EQ(moved, position + Vector3f(0, 10, 0));
        // A translation does not change directions, so the normals must come through with the same
        // bytes, as must the copied uvs.
        EXPECT_EQ(std::memcmp(written + layout.channels[1].offset, source + vertices.GetChannel(1).offset, 12), 0);
        EXPECT_EQ(std::memcmp(written + layout.channels[3].offset, source + vertices.GetChannel(3).offset, 8), 0);
    }
    // Released here because the same record is built again below.
    ReleaseMeshDrawData(data);

    // Half-float positions are not what the transform reads.
    VertexChannelFormats half = kDefaultChannelFormats;
    half.channels[kVertexChannelVertex] = {kVertexFormatFloat16, 4};
    const uint32_t streams[kMaxVertexStreams] = {0xFF, 0, 0, 0};
    // The mask 0x0B keeps position, normal and uv0, and 0x01 asks for a new format for the
    // position alone. The stream masks put every channel in stream 0, so the position's format is
    // what makes the layout unsuitable, not a split into streams.
    mesh->ResizeVertices(24, 0x0B, 0x01, half, streams);
    BuildMeshDrawData(data, *mesh, nullptr, 0, nullptr, nullptr);
    EXPECT_FALSE(services.m_GetVertexData(*data.m_SharedMeshData)->m_IsDynamicBatchingLayout);
    ReleaseMeshDrawData(data);
}
