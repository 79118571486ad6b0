// The block decoders against Mesa's llvmpipe: random blocks of each format are uploaded through
// raw GL and read back with glGetTexImage, and every texel that differs from this decoder must
// fall under one of the rules where this decoder's behaviour is fixed differently from the GPU's.
#include <SDL2/SDL.h>
#include <GL/glcorearb.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Core/Plugins/DynamicLibrary.h"
#include "Runtime/Math/HalfFloat.h"
#include "Runtime/Rendering/Textures/BlockDecoders.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
// These are the RGBA variants. For DXT1 that matters: index 3 of a three-colour block reads back
// as transparent black, where the RGB variant would give opaque black.
constexpr GLenum kRGBA_S3TC_DXT1 = 0x83F1;
constexpr GLenum kRGBA_S3TC_DXT3 = 0x83F2;
constexpr GLenum kRGBA_S3TC_DXT5 = 0x83F3;

// Entry points looked up at run time by LlvmpipeContext::Open. They are null until then, and Open
// succeeds only when every one of them resolves.
struct GLFunctions
{
    PFNGLGENTEXTURESPROC genTextures;
    PFNGLBINDTEXTUREPROC bindTexture;
    PFNGLDELETETEXTURESPROC deleteTextures;
    PFNGLCOMPRESSEDTEXIMAGE2DPROC compressedTexImage2D;
    PFNGLGETTEXIMAGEPROC getTexImage;
    PFNGLPIXELSTOREIPROC pixelStorei;
    PFNGLGETERRORPROC getError;
};

// Owns the SDL video start, the hidden window and the GL context. Open can stop at any step and
// the destructor undoes just the steps that succeeded, so a failed Open needs no cleanup from the
// caller. RoundTrip needs an Open that returned true.
class LlvmpipeContext
{
public:
    bool Open()
    {
        // SDL chooses its video driver inside SDL_Init, so the variable has to be set before it.
        // The last argument replaces a value already in the environment.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        if (SDL_Init(SDL_INIT_VIDEO) != 0)
            return false;
        m_Started = true;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
        m_Window = SDL_CreateWindow("blocks", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (m_Window == nullptr)
            return false;
        m_Context = SDL_GL_CreateContext(m_Window);
        if (m_Context == nullptr || SDL_GL_MakeCurrent(m_Window, m_Context) != 0)
            return false;
        // The lookups come after the context is current, because GL entry points are only
        // meaningful once a context exists.
        gl.genTextures = reinterpret_cast<PFNGLGENTEXTURESPROC>(SDL_GL_GetProcAddress("glGenTextures"));
        gl.bindTexture = reinterpret_cast<PFNGLBINDTEXTUREPROC>(SDL_GL_GetProcAddress("glBindTexture"));
        gl.deleteTextures = reinterpret_cast<PFNGLDELETETEXTURESPROC>(SDL_GL_GetProcAddress("glDeleteTextures"));
        gl.compressedTexImage2D = reinterpret_cast<PFNGLCOMPRESSEDTEXIMAGE2DPROC>(SDL_GL_GetProcAddress("glCompressedTexImage2D"));
        gl.getTexImage = reinterpret_cast<PFNGLGETTEXIMAGEPROC>(SDL_GL_GetProcAddress("glGetTexImage"));
        gl.pixelStorei = reinterpret_cast<PFNGLPIXELSTOREIPROC>(SDL_GL_GetProcAddress("glPixelStorei"));
        gl.getError = reinterpret_cast<PFNGLGETERRORPROC>(SDL_GL_GetProcAddress("glGetError"));
        return gl.genTextures && gl.bindTexture && gl.deleteTextures && gl.compressedTexImage2D && gl.getTexImage &&
            gl.pixelStorei && gl.getError;
    }
    ~LlvmpipeContext()
    {
        // The driver libraries stay loaded, so that what they keep to themselves is still reported
        // under their names, which the leak check's suppressions match.
        KeepGraphicsDriverLibrariesLoaded();
        // Teardown runs in reverse order of Open: the context before the window it was created
        // for, and SDL itself last.
        if (m_Context != nullptr)
            SDL_GL_DeleteContext(m_Context);
        if (m_Window != nullptr)
            SDL_DestroyWindow(m_Window);
        if (m_Started)
            SDL_Quit();
    }

    // Uploads one level of blocks and reads it back as `type` RGBA pixels.
    template<typename T>
    std::vector<T> RoundTrip(GLenum internalFormat, int width, int height, const std::vector<uint8_t>& blocks, GLenum type)
    {
        GLuint texture = 0;
        gl.genTextures(1, &texture);
        gl.bindTexture(GL_TEXTURE_2D, texture);
        gl.compressedTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, GLsizei(blocks.size()), blocks.data());
        // T has to be the C++ type that `type` names, such as uint8_t with GL_UNSIGNED_BYTE. The
        // vector is sized from T while GL writes by `type`, so a wider `type` would write past its
        // end.
        std::vector<T> pixels(size_t(width) * size_t(height) * 4);
        gl.pixelStorei(GL_PACK_ALIGNMENT, 1);
        gl.getTexImage(GL_TEXTURE_2D, 0, GL_RGBA, type, pixels.data());
        // Covers the upload and the readback together: GL holds an error until it is asked for.
        // Callers check LastError before using the pixels, which stay zero if the readback was
        // refused.
        m_Error = gl.getError();
        gl.deleteTextures(1, &texture);
        return pixels;
    }
    GLenum LastError() const { return m_Error; }

    GLFunctions gl{};

private:
    bool m_Started = false;
    SDL_Window* m_Window = nullptr;
    SDL_GLContext m_Context = nullptr;
    GLenum m_Error = 0;
};

constexpr int kBlocksAcross = 100;
constexpr int kBlocksDown = 100; // 10,000 blocks a format
// The picture is 400 x 400 texels, a whole number of blocks each way, so no block is cut at an
// edge.
constexpr int kWidth = kBlocksAcross * 4;
constexpr int kHeight = kBlocksDown * 4;

std::vector<uint8_t> RandomBlocks(size_t blockBytes, uint32_t seed)
{
    // The standard fixes the output of mt19937 for a given seed, so a reported texel can be
    // reproduced by running the test again.
    std::mt19937 random(seed);
    std::vector<uint8_t> blocks(size_t(kBlocksAcross) * kBlocksDown * blockBytes);
    for (uint8_t& b : blocks)
        b = uint8_t(random());
    return blocks;
}

struct Rules
{
    std::map<std::string, int> counts;
    int unexplained = 0;
    std::string firstUnexplained;

    void Note(const char* rule) { ++counts[rule]; }
    void Unexplained(const std::string& where)
    {
        // Only the first location is kept; later ones just raise the count, so a broken format
        // does not flood the output.
        if (unexplained++ == 0)
            firstUnexplained = where;
    }
    void Print(const char* format) const
    {
        std::printf("%s:", format);
        if (counts.empty())
            std::printf(" no differing texels");
        for (const auto& [rule, count] : counts)
            std::printf(" [%s] %d", rule.c_str(), count);
        std::printf("\n");
    }
};

// The block of the texel at (x, y), and its index in the block.
const uint8_t* BlockOf(const std::vector<uint8_t>& blocks, size_t blockBytes, int x, int y)
{
    // Blocks lie row by row, kBlocksAcross to a row. Texel (5, 9) is in block column 1 of row 2,
    // which is block 201, at byte 3216 for 16-byte blocks.
    return blocks.data() + (size_t(y / 4) * kBlocksAcross + size_t(x / 4)) * blockBytes;
}

int ColorIndex(const uint8_t* colorHalf, int x, int y)
{
    // After the two endpoints each row of texels has one byte, two bits a texel with the leftmost
    // lowest. A row byte of 0x0E gives index 2 at x = 0 and index 3 at x = 1.
    return (colorHalf[4 + y % 4] >> (2 * (x % 4))) & 3;
}

bool ThreeColorMode(const uint8_t* colorHalf)
{
    // The endpoints are little-endian 16-bit values compared as plain integers; equal endpoints
    // count as three-colour mode.
    return (colorHalf[0] | colorHalf[1] << 8) <= (colorHalf[2] | colorHalf[3] << 8);
}

// The alpha-style channel block of a texel's channel: DXT5 alpha, BC4 red, BC5 red and green.
const uint8_t* AlphaHalfOf(int32_t format, const uint8_t* block, int channel)
{
    if ((format == kTexFormatDXT5 && channel == 3) || ((format == kTexFormatBC4 || format == kTexFormatBC5) && channel == 0))
        return block;
    if (format == kTexFormatBC5 && channel == 1)
        return block + 8;
    return nullptr;
}

// Whether the texel's value is one of the four interpolated entries of a six-value palette
// (a0 <= a1), where llvmpipe's interpolation lands up to two steps from this decoder's rounding.
bool SixValueInterpolated(int32_t format, const uint8_t* block, int channel, int x, int y)
{
    const uint8_t* half = AlphaHalfOf(format, block, channel);
    if (half == nullptr || half[0] > half[1])
        return false;
    // The 16 three-bit indices fill the six bytes after the endpoints, lowest bit first, and can
    // straddle bytes. Texel (1, 2) is number 9 and takes bits 27 to 29.
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= uint64_t(half[2 + i]) << (8 * i);
    const int index = int((bits >> (3 * ((y % 4) * 4 + x % 4))) & 7);
    // Indices 0 and 1 are the endpoints themselves, and 6 and 7 the constants 0 and 255, so none
    // of those gets the wider tolerance.
    return index >= 2 && index <= 5;
}

// An ASSERT that fails here returns from this function only. The test still goes on to print the
// rules and try the next format, so "no differing texels" can appear for a format whose comparison
// never ran.
void CompareBytes(int32_t format, GLenum internalFormat, size_t blockBytes, LlvmpipeContext& context, Rules& rules)
{
    const std::vector<uint8_t> blocks = RandomBlocks(blockBytes, uint32_t(format) * 7919u);
    std::vector<uint8_t> ours(size_t(kWidth) * kHeight * 4);
    ASSERT_TRUE(DecodeCompressedBlocksToPixels(format, kTexFormatRGBA32, kWidth, kHeight, blocks.data(), kWidth, kHeight, ours.data()));
    const std::vector<uint8_t> theirs = context.RoundTrip<uint8_t>(internalFormat, kWidth, kHeight, blocks, GL_UNSIGNED_BYTE);
    ASSERT_EQ(GLenum(GL_NO_ERROR), context.LastError());
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            const size_t at = (size_t(y) * kWidth + size_t(x)) * 4;
            const uint8_t* block = BlockOf(blocks, blockBytes, x, y);
            for (int ch = 0; ch < 4; ++ch)
            {
                const int a = ours[at + size_t(ch)], b = theirs[at + size_t(ch)];
                if (a == b)
                    continue;
                const bool colorHalf = format == kTexFormatDXT3 || format == kTexFormatDXT5;
                // The first matching rule takes the texel, so the order decides the counts. This
                // one accepts a difference of any size, but only in colour channels and at indices
                // 2 and 3, the entries that depend on the mode. Indices 0 and 1 are plain
                // endpoints and must still match within the rules below.
                if (colorHalf && ch < 3 && ThreeColorMode(block + 8) && ColorIndex(block + 8, x, y) >= 2)
                    rules.Note("three-colour mode in the DXT3/5 colour half");
                else if ((format == kTexFormatBC4 || format == kTexFormatBC5) && ch == 3 && a == 0 && b == 255)
                    rules.Note("alpha 0 for BC4/5");
                else if (std::abs(a - b) <= 1)
                    rules.Note("interpolation rounding within 1 LSB");
                else if (SixValueInterpolated(format, block, ch, x, y) && std::abs(a - b) <= 2)
                    rules.Note("six-value alpha mode interpolation within 2 LSB");
                else
                    rules.Unexplained(testing::PrintToString(x) + "," + testing::PrintToString(y) + " channel " +
                        testing::PrintToString(ch) + ": " + testing::PrintToString(a) + " vs " + testing::PrintToString(b));
            }
        }
}

TEST(BlockDecodersLlvmpipe, EveryDifferingTexelFallsUnderANamedRule)
{
    InitHalfConversionTables();
    LlvmpipeContext context;
    ASSERT_TRUE(context.Open()) << "no GL context on SDL2's offscreen driver: " << SDL_GetError();
    struct Format
    {
        int32_t format;
        GLenum internalFormat;
        size_t blockBytes;
        const char* name;
    };
    // The block size must agree with the format: it sets how many random bytes are made, and GL
    // rejects an upload whose byte count does not fit the picture. DXT1 gets 80,000 bytes, BC7
    // 160,000.
    const Format formats[] = {
        {kTexFormatDXT1, kRGBA_S3TC_DXT1, 8, "DXT1"},
        {kTexFormatDXT3, kRGBA_S3TC_DXT3, 16, "DXT3"},
        {kTexFormatDXT5, kRGBA_S3TC_DXT5, 16, "DXT5"},
        {kTexFormatBC4, GL_COMPRESSED_RED_RGTC1, 8, "BC4"},
        {kTexFormatBC5, GL_COMPRESSED_RG_RGTC2, 16, "BC5"},
        {kTexFormatBC7, GL_COMPRESSED_RGBA_BPTC_UNORM, 16, "BC7"},
    };
    for (const Format& f : formats)
    {
        SCOPED_TRACE(f.name);
        // Fresh rules for each format keep the printed counts and the first unexplained texel from
        // mixing.
        Rules rules;
        CompareBytes(f.format, f.internalFormat, f.blockBytes, context, rules);
        rules.Print(f.name);
        EXPECT_EQ(0, rules.unexplained) << "first: " << rules.firstUnexplained;
    }

    // BC6H as floats: within the rounding of a half.
    const std::vector<uint8_t> blocks = RandomBlocks(16, 24u * 7919u);
    std::vector<float> ours(size_t(kWidth) * kHeight * 4);
    ASSERT_TRUE(DecodeCompressedBlocksToPixels(kTexFormatBC6H, kTexFormatRGBAFloat, kWidth, kHeight, blocks.data(), kWidth, kHeight, ours.data()));
    const std::vector<float> theirs =
        context.RoundTrip<float>(GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, kWidth, kHeight, blocks, GL_FLOAT);
    ASSERT_EQ(GLenum(GL_NO_ERROR), context.LastError());
    Rules rules;
    for (size_t i = 0; i < ours.size(); ++i)
    {
        const float a = ours[i], b = theirs[i];
        // NaN never equals itself, so a pair of NaNs is matched explicitly. A NaN on one side only
        // fails the tolerance test below and is reported as unexplained.
        if (a == b || (std::isnan(a) && std::isnan(b)))
            continue;
        const float magnitude = std::max(std::fabs(a), std::fabs(b));
        // Halves below 2^-14 are subnormal and share one spacing, so the exponent stops there and
        // the tolerance never drops under 2^-24.
        const int exponent = std::max(std::ilogb(magnitude), -14);
        // The distance between neighbouring halves at this magnitude, a whole step and not half of
        // one. A half has 10 fraction bits, so for 3.0 the exponent is 1 and the tolerance 2^-9,
        // about 0.002.
        const float halfStep = std::ldexp(1.0f, exponent - 10);
        if (std::fabs(a - b) <= halfStep)
            rules.Note("BC6H within half-float rounding");
        else
            rules.Unexplained("value " + testing::PrintToString(i) + ": " + testing::PrintToString(a) + " vs " +
                testing::PrintToString(b));
    }
    rules.Print("BC6H");
    EXPECT_EQ(0, rules.unexplained) << "first: " << rules.firstUnexplained;
}
} // namespace
