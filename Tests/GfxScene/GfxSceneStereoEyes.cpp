/*
 * Holds the stereo scenes' fixed cubes and view, and turns eye textures into byte rows that can be
 * compared or shown. Texels travel as tightly packed blocks of four bytes, bottom row first, from
 * the read-back into the difference count or the side-by-side image. A failed read-back is an
 * empty block, which the count answers with -1 and the image leaves blank.
 */
#include "Tests/GfxScene/GfxSceneStereoEyes.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Tests/GfxScene/GfxSceneDraws.h"

const GfxSceneStereoCube kGfxSceneStereoCubes[kGfxSceneStereoCubeCount] = {
    {"A", {{-1.3, 1.4, 7.0}, {0.3, 1.0, 0.2}, 35.0, 1.4}, {1.0f, 0.2f, 0.0f, 1.0f}},
    {"B", {{1.1, 0.2, 5.5}, {1.0, 0.4, 0.0}, -25.0, 1.1}, {0.2f, 0.8f, 0.4f, 1.0f}},
    {"C", {{0.4, -1.1, 9.0}, {0.0, 1.0, 0.0}, 45.0, 1.6}, {1.0f, 1.0f, 0.0f, 1.0f}},
};
const GfxSceneCubeView kGfxSceneStereoView = {{{0.0, 0.6, 0.0}, {1.0, 0.0, 0.0}, 10.0, 1.0}, 60.0};

std::vector<uint8_t> ReadGfxSceneEyeTexels(RenderTexture* texture, Texture2D& read, int32_t width, int32_t height,
    int32_t slice)
{
    RenderTexture::SetActive(texture, 0, -1, slice);
    read.ReadPixels(0, 0, 0, width, height, 0, 0, false, false);
    // Leaves no render texture active, whatever was active before the call.
    RenderTexture::SetActive(nullptr);
    const SharedPixelData* pixels = read.GetPixelData();
    if (pixels == nullptr)
        return {};
    // Copies the bytes out, so the result stays valid when `read` is used for the other eye.
    return std::vector<uint8_t>(pixels->GetBytes(), pixels->GetBytes() + size_t(width) * size_t(height) * 4);
}

int64_t CountGfxSceneDifferingTexels(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int32_t* largest)
{
    // On this way out `largest` is left unwritten.
    if (a.size() != b.size() || a.empty())
        return -1;
    int64_t differing = 0;
    int32_t biggest = 0;
    for (size_t index = 0; index < a.size(); index += 4)
    {
        if (std::memcmp(&a[index], &b[index], 4) == 0)
            continue;
        ++differing;
        // Texels (10, 20, 30, 255) and (12, 20, 25, 255) count once and raise the largest
        // difference to 5, from the third channel.
        for (size_t channel = 0; channel < 4; ++channel)
            biggest = std::max(biggest, std::abs(int32_t(a[index + channel]) - int32_t(b[index + channel])));
    }
    if (largest != nullptr)
        *largest = biggest;
    return differing;
}

ComparedImage GfxSceneEyesSideBySide(const std::vector<uint8_t>& left, const std::vector<uint8_t>& right,
    int32_t eyeWidth, int32_t height)
{
    std::vector<uint8_t> rows(size_t(eyeWidth) * 2 * size_t(height) * 4, 0);
    const size_t eyeRow = size_t(eyeWidth) * 4;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t side = 0; side < 2; ++side)
        {
            const std::vector<uint8_t>& source = side == 0 ? left : right;
            // A block that is too small is skipped, and its half keeps the zeros. With eyes 4
            // texels wide, eyeRow is 16, so the right eye's row 1 lands at byte 1 * 16 * 2 + 16 =
            // 48.
            if (source.size() >= eyeRow * size_t(height))
                std::memcpy(&rows[size_t(y) * eyeRow * 2 + size_t(side) * eyeRow], &source[size_t(y) * eyeRow], eyeRow);
        }
    return ImageFromBottomUpRows(rows, eyeWidth * 2, height);
}
