/*
 * Builds the ambient cube for the GI and the hash that tells when it has to be built again.
 * RenderGIEnvironment picks the source by ambient mode: a skybox material is captured face by
 * face, a gradient is painted into an 8-bit image per face, and everything else is a flat fill.
 * Captured and painted faces both pass through ConvertGIEnvironmentFace, which writes the linear
 * floats. GetGIEnvironmentHash takes the same three branches, so a new input to the cube needs a
 * matching step there, or its changes go unnoticed. The caller owns the output and must provide
 * room for all six faces.
 */
#include "Runtime/GI/Enlighten/Environment/GIEnvironmentCapture.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GI/Enlighten/Environment/GIChangeHashes.h"
#include "Runtime/GfxDevice/Formats/ImageView.h"
#include "Runtime/Math/ColorUtilities.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Hashing/SpookyHash.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/RenderSettings/RenderSettings.h"
#include "Runtime/Rendering/RenderSettings/SkyboxCubeCapture.h"
#include "Runtime/Rendering/Textures/Image.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"

namespace
{
constexpr int32_t kEnvironmentFaceCount = 6;
// Mixed into the environment hash: a change of how the cube is made invalidates older hashes.
constexpr int32_t kEnvironmentHashVersion = 201512230;
// Trilight faces 0..5 take the equator, equator, sky, ground, equator, equator colours.
enum TrilightColor
{
    // These values index the local colour array in RenderGIEnvironment, so its order of sky,
    // equator, ground has to match this one.
    kTrilightSky,
    kTrilightEquator,
    kTrilightGround,
};
constexpr TrilightColor kTrilightFaceColors[kEnvironmentFaceCount] = {
    kTrilightEquator, kTrilightEquator, kTrilightSky, kTrilightGround, kTrilightEquator, kTrilightEquator};

// Floats in one face, four per texel: a face size of 4 gives 64. The size is widened before
// multiplying, so the product is not computed in 32-bit int.
size_t FaceFloatCount(int32_t faceSize)
{
    return size_t(faceSize) * size_t(faceSize) * 4;
}

// Clamps to 0..1 and rounds to the nearest byte: 0.5 gives 127.5 + 0.5, so 128. The largest sum is
// 255.5, which still truncates to 255.
uint8_t QuantiseByte(float value)
{
    // NaN clamps to 0 like any value below the range.
    const float clamped = value >= 0.0f ? std::min(value, 1.0f) : 0.0f;
    return uint8_t(clamped * 255.0f + 0.5f);
}

ColorRGBAf ToLinear(const ColorRGBAf& color)
{
    return ColorRGBAf(GammaToLinearSpace(color.r), GammaToLinearSpace(color.g), GammaToLinearSpace(color.b), color.a);
}

// The sun's local -Z axis turned by its transform. With no render settings, no sun or no transform
// it is the unrotated (0, 0, -1), so a direction is always available to hash.
Vector3f GetSunDirection()
{
    const RenderSettings* settings = GetRenderSettings();
    Object* sun = settings != nullptr ? settings->GetSun() : nullptr;
    if (const Transform* transform = sun != nullptr ? GetTransformOfObject(sun) : nullptr)
        return transform->TransformDirection(Vector3f(0.0f, 0.0f, -1.0f));
    return Vector3f(0.0f, 0.0f, -1.0f);
}

// Chains the value's raw bytes into `hash` in place. The size and layout of Value are therefore
// part of the result: passing the same number as a wider type gives another hash, and a type with
// padding would bring in unspecified bytes.
template <class Value>
void FeedEnvironmentHash(Hash128& hash, const Value& value)
{
    SpookyHash128(&value, sizeof(value), &hash.hashData.u64[0], &hash.hashData.u64[1]);
}
} // namespace

bool FillGIEnvironmentFlat(const ColorRGBAf& color, int32_t faceSize, float* output)
{
    // Nothing to fill counts as success, so true does not prove that texels were written.
    // RenderGIEnvironment rejects these inputs before it gets here.
    if (output == nullptr || faceSize <= 0)
        return true;
    // The colour is not rounded to bytes as the gradient's are: 0.5 becomes about 0.21404 here but
    // about 0.21586 there.
    const ColorRGBAf linear = ToLinear(color);
    const size_t texels = FaceFloatCount(faceSize) / 4 * kEnvironmentFaceCount;
    for (size_t i = 0; i < texels; ++i)
    {
        output[i * 4 + 0] = linear.r;
        output[i * 4 + 1] = linear.g;
        output[i * 4 + 2] = linear.b;
        output[i * 4 + 3] = linear.a;
    }
    return true;
}

// Bad arguments return without writing and without any signal, so the face keeps what the output
// held before.
void ConvertGIEnvironmentFace(const ImageView& image, int32_t face, float* output, bool gammaValues, float intensity)
{
    if (output == nullptr || image.data == nullptr || face < 0 || face >= kEnvironmentFaceCount || image.width <= 0 ||
        image.width != image.height)
        return;
    if (image.format != kTexFormatARGB32 && image.format != kTexFormatARGBFloat)
        return;
    const int32_t size = image.width;
    const size_t texelBytes = image.format == kTexFormatARGB32 ? 4 : 16;
    // A row shorter than its texels would make the loop read beyond it. For width 2 the minimum is
    // 8 bytes in ARGB32 and 32 in ARGB float.
    if (image.rowBytes < int32_t(size_t(size) * texelBytes))
        return;
    // The offset comes from the image's own width, so the image must have the face size of the
    // cube. For size 2, face 1 starts at float 16.
    float* faceOut = output + size_t(face) * FaceFloatCount(size);
    for (int32_t y = 0; y < size; ++y)
    {
        // Rows are stepped by rowBytes, not by width, because an image may have padding at the end
        // of each row.
        const uint8_t* row = static_cast<const uint8_t*>(image.data) + size_t(y) * size_t(image.rowBytes);
        for (int32_t x = 0; x < size; ++x)
        {
            float rgb[3];
            if (image.format == kTexFormatARGB32)
            {
                const uint8_t* texel = row + size_t(x) * 4;
                // Byte 0 is alpha, so the colour starts at byte 1.
                for (int c = 0; c < 3; ++c)
                    rgb[c] = float(texel[1 + c]) / 255.0f;
            }
            else
            {
                float argb[4];
                // Copied because `row` is a byte pointer with no promise of float alignment.
                std::memcpy(argb, row + size_t(x) * 16, sizeof(argb));
                rgb[0] = argb[1];
                rgb[1] = argb[2];
                rgb[2] = argb[3];
            }
            float* out = faceOut + (size_t(y) * size_t(size) + size_t(x)) * 4;
            // Intensity multiplies the gamma value in both cases. A gamma value of 0.2 with
            // intensity 2 becomes linear(0.4); a linear value is taken to gamma first, scaled, and
            // brought back.
            for (int c = 0; c < 3; ++c)
                out[c] = gammaValues ? GammaToLinearSpace(rgb[c] * intensity)
                                     : GammaToLinearSpace(LinearToGammaSpace(rgb[c]) * intensity);
            out[3] = 1.0f;
        }
    }
}

bool RenderSkyboxToGIEnvironment(Material& skybox, int32_t faceSize, float* output, float intensity)
{
    if (output == nullptr)
        return false;
    // A face that did not read back keeps what the output held; the others are still wanted.
    return CaptureSkyboxCubeFaces(skybox, faceSize, true,
        [&](int32_t face, const Image& image, int32_t, bool storesSRGB, bool read) {
            // 8-bit targets may store sRGB; a half-float one holds what the shader wrote.
            if (read)
                ConvertGIEnvironmentFace(image, face, output, storesSRGB || GetActiveColorSpace() == 0, intensity);
            // Returned for an unread face as well, so the callback itself does not report a failed
            // read-back.
            return true;
        });
}

bool RenderGIEnvironment(int32_t faceSize, float* output)
{
    const RenderSettings* settings = GetRenderSettings();
    if (output == nullptr || settings == nullptr || faceSize <= 0)
        return false;
    const int32_t mode = settings->GetAmbientMode();
    // Skybox mode without a material leaves this null and, not being the gradient mode, ends in
    // the flat fill below.
    Material* skybox = mode == RenderSettings::kAmbientSkybox ? settings->GetSkyboxMaterial() : nullptr;
    if (skybox != nullptr)
        return RenderSkyboxToGIEnvironment(*skybox, faceSize, output, settings->GetAmbientIntensity());
    if (mode == RenderSettings::kAmbientGradient)
    {
        const ColorRGBAf colors[3] = {
            settings->GetAmbientSkyColor(), settings->GetAmbientEquatorColor(), settings->GetAmbientGroundColor()};
        // One image serves all six faces; each pass overwrites every texel before converting it.
        Image image(faceSize, faceSize, kTexFormatARGB32);
        for (int32_t face = 0; face < kEnvironmentFaceCount; ++face)
        {
            const ColorRGBAf& color = colors[kTrilightFaceColors[face]];
            // Alpha comes first, as ConvertGIEnvironmentFace expects for ARGB32. That function
            // skips the byte and writes 1, so the colour's own alpha does not reach the cube.
            const uint8_t argb[4] = {QuantiseByte(color.a), QuantiseByte(color.r), QuantiseByte(color.g),
                QuantiseByte(color.b)};
            for (int32_t y = 0; y < faceSize; ++y)
            {
                uint8_t* row = static_cast<uint8_t*>(image.data) + size_t(y) * size_t(image.rowBytes);
                for (int32_t x = 0; x < faceSize; ++x)
                    std::memcpy(row + size_t(x) * 4, argb, 4);
            }
            // The bytes hold gamma values, and intensity 1 leaves them unscaled: the ambient
            // intensity applies to the skybox alone, which is also the only branch that hashes it.
            ConvertGIEnvironmentFace(image, face, output, true, 1.0f);
        }
        return true;
    }
    return FillGIEnvironmentFlat(settings->GetAmbientSkyColor(), faceSize, output);
}

Hash128 GetSkyboxEnvironmentHash(const Material* skybox)
{
    const Vector3f direction = GetSunDirection();
    const Hash128 sun = HashQuantisedVector3(direction.x, direction.y, direction.z);
    // The material hash is the seed, followed by a zero hash and then the sun. The zero hash still
    // feeds 16 bytes through the chain, so removing it would change the result.
    return Hash128Combine(GetMaterialPropertiesHash(skybox), Hash128(), sun);
}

Hash128 GetGIEnvironmentHash()
{
    Hash128 hash;
    const RenderSettings* settings = GetRenderSettings();
    // Missing settings count as flat mode with no colour, giving the same hash as a black flat
    // environment.
    const int32_t mode = settings != nullptr ? settings->GetAmbientMode() : RenderSettings::kAmbientFlat;
    Material* skybox = settings != nullptr && mode == RenderSettings::kAmbientSkybox ? settings->GetSkyboxMaterial() : nullptr;
    if (skybox != nullptr)
    {
        hash = GetSkyboxEnvironmentHash(skybox);
        FeedEnvironmentHash(hash, settings->GetAmbientIntensity());
    }
    else if (settings != nullptr && mode == RenderSettings::kAmbientGradient)
    {
        // The colours are chained in a fixed order, so swapping the sky and ground colours changes
        // the hash.
        FeedEnvironmentHash(hash, ToLinear(settings->GetAmbientSkyColor()));
        FeedEnvironmentHash(hash, ToLinear(settings->GetAmbientEquatorColor()));
        FeedEnvironmentHash(hash, ToLinear(settings->GetAmbientGroundColor()));
    }
    else if (settings != nullptr)
    {
        const ColorRGBAf& sky = settings->GetAmbientSkyColor();
        // Alpha plays no part in the test for black, but it is hashed along with a colour that is
        // not black.
        if (sky.r != 0.0f || sky.g != 0.0f || sky.b != 0.0f)
            FeedEnvironmentHash(hash, ToLinear(sky));
    }
    // Mixed in for every branch, so a flat environment and a skybox mode without a material hash
    // differently even when their cubes are equal.
    FeedEnvironmentHash(hash, mode);
    FeedEnvironmentHash(hash, kEnvironmentHashVersion);
    return hash;
}
