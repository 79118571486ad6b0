/*
 * Surrounds the origin with six coloured boxes, one per cube map face, and compares what a cube
 * target holds with what those colours predict. Faces are read back one mip and face at a time,
 * then laid out as a picture. The expected picture uses the same layout: the six faces side by
 * side in index order, one row of them per set. One face index ties together the axes, names,
 * colours, materials and boxes, so their orders must agree.
 */
#include "Tests/GfxScene/GfxSceneSixBoxes.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/TestSupport/Tests/ImageCompare/ImageCompare.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Rendering/Core/GraphicsBlit.h"
#include "Runtime/Rendering/Lighting/CubemapFiltering.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/SharedPixelData.h"
#include "Runtime/Rendering/Textures/Texture2D.h"
#include "Runtime/Rendering/Textures/TextureFormat.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneCubeRig.h"
#include "Tests/GfxScene/GfxSceneCubeSceneSteps.h"
#include "Tests/GfxScene/GfxSceneDraws.h"

namespace
{
// Boxes of side 4 centred 3 from the origin: their near sides, 1 away, fill each face's view.
constexpr double kGfxSceneSixBoxDistance = 3.0;
// Neighbouring boxes overlap, yet a ray from the origin meets the box of its largest axis first:
// along (1, 0.5, 0) the +X box begins at t = 1 and the +Y box at t = 2.
constexpr double kGfxSceneSixBoxScale = 4.0;
const double kGfxSceneSixBoxAxes[kGfxSceneSixBoxFaces][3] = {
    {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
const char* const kGfxSceneSixBoxNames[kGfxSceneSixBoxFaces] = {"+X", "-X", "+Y", "-Y", "+Z", "-Z"};
} // namespace

// Opposite faces have complementary colours, so a swapped pair shows in every channel. Components
// are only 0 or 1, which makes their byte values exactly 0 or 255.
const float kGfxSceneSixBoxColors[kGfxSceneSixBoxFaces][4] = {
    {1, 0, 0, 1}, {0, 1, 1, 1}, {0, 1, 0, 1}, {1, 0, 1, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}};

// Stops at the first failure and undoes nothing: the mesh and the entries of earlier faces stay
// filled in for the caller.
bool MakeGfxSceneSixBoxes(GfxSceneContext& context, const char* tag, Shader& shader, Mesh*& mesh, std::span<Material*, kGfxSceneSixBoxFaces> materials,
    std::span<GameObject*, kGfxSceneSixBoxFaces> boxes)
{
    mesh = MakeGfxSceneCubeMesh();
    for (int32_t face = 0; face < kGfxSceneSixBoxFaces; ++face)
    {
        Material* material = MakeGfxSceneColorMaterial(shader, kGfxSceneSixBoxColors[face]);
        if (material == nullptr)
            return false;
        materials[size_t(face)] = material;
        const double* axis = kGfxSceneSixBoxAxes[face];
        const GfxSceneCubePose pose = {
            {axis[0] * kGfxSceneSixBoxDistance, axis[1] * kGfxSceneSixBoxDistance, axis[2] * kGfxSceneSixBoxDistance},
            {1.0, 0.0, 0.0}, 0.0, kGfxSceneSixBoxScale};
        core::string error;
        boxes[size_t(face)] = MakeGfxSceneCubeObject(kGfxSceneSixBoxNames[face], 0, pose, *mesh, *material, error);
        if (boxes[size_t(face)] == nullptr)
        {
            context.Log("%s: a component did not attach: %s\n", tag, error.c_str());
            return false;
        }
    }
    return true;
}

RenderTexture* MakeGfxSceneCubeTarget(int32_t side, bool mips, int32_t depthFormat, std::vector<RenderTexture*>& targets)
{
    RenderTextureDescriptor desc;
    desc.width = desc.height = side;
    desc.dimension = kRTDimensionCube;
    desc.depthFormat = depthFormat;
    desc.flags = mips ? kRTFlagUseMipMap : 0u;
    RenderTexture* texture = MakeSceneRenderTextureObject(desc, targets);
    // Null also covers a texture object that was made but whose Create failed.
    return texture != nullptr && texture->Create() ? texture : nullptr;
}

bool ReadGfxSceneCubeFace(RenderTexture& texture, int32_t mip, int32_t face, std::vector<Object*>& objects,
    std::vector<uint8_t>& out)
{
    // Each mip halves the side, down to 1: a side of 64 is 16 at mip 2.
    const int32_t side = std::max(texture.GetWidth() >> mip, 1);
    auto* read = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
    if (read == nullptr)
        return false;
    // Listed before the storage is made, so the caller's list holds the texture even when the next
    // step fails. Every call adds another texture to it.
    objects.push_back(read);
    if (!read->CreatePixelStorage(side, side, kTexFormatRGBA32, 0, 1, -1, 0))
        return false;
    // ReadPixels takes its texels from the active target, so the mip and face must be selected
    // first; the selection is cleared afterwards.
    RenderTexture::SetActive(&texture, mip, face);
    read->ReadPixels(0, 0, 0, side, side, 0, 0, false, false);
    RenderTexture::SetActive(nullptr);
    const uint8_t* bytes = read->GetPixelData()->GetBytes();
    // The bytes are copied out, so they outlast the texture they were read into.
    out.assign(bytes, bytes + size_t(side) * side * 4);
    return true;
}

void ShowGfxSceneCubeFaces(ComparedImage& image, int32_t side, std::span<const std::vector<uint8_t>> faces)
{
    // Faces beyond the last full set of six are left out, and fewer than six give an image of no
    // rows.
    const size_t rows = faces.size() / kGfxSceneSixBoxFaces;
    image.width = uint32_t(side * kGfxSceneSixBoxFaces);
    image.height = uint32_t(size_t(side) * rows);
    image.rgba.assign(size_t(image.width) * image.height * 4, 0);
    for (size_t row = 0; row < rows; ++row)
        for (int32_t face = 0; face < kGfxSceneSixBoxFaces; ++face)
        {
            const std::vector<uint8_t>& texels = faces[row * kGfxSceneSixBoxFaces + size_t(face)];
            // A face with an unexpected byte count, such as an empty one, stays black in its place
            // and the others keep theirs.
            if (texels.size() != size_t(side) * side * 4)
                continue;
            // Rows are flipped within each face: with side 4, texel row 0 of face 2 in the second
            // set lands on image row 7, starting at column 8.
            for (int32_t y = 0; y < side; ++y)
                std::memcpy(&image.rgba[((row * side + size_t(side - 1 - y)) * image.width + size_t(face) * side) * 4],
                    &texels[size_t(y) * side * 4], size_t(side) * 4);
        }
    // Alpha is what the shader wrote; only the colour is compared.
    for (size_t i = 3; i < image.rgba.size(); i += 4)
        image.rgba[i] = 255;
}

void DrawGfxSceneSixBoxFaces(ComparedImage& image, int32_t side, int32_t rows)
{
    image.width = uint32_t(side * kGfxSceneSixBoxFaces);
    image.height = uint32_t(side * rows);
    image.rgba.resize(size_t(image.width) * image.height * 4);
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x)
        {
            // With side 4, column 9 falls in face 2 and is green. Rows don't affect the colour, as
            // each set expects the same six.
            const float* color = kGfxSceneSixBoxColors[x / uint32_t(side)];
            uint8_t* pixel = &image.rgba[(size_t(y) * image.width + x) * 4];
            for (int32_t channel = 0; channel < 3; ++channel)
                pixel[channel] = uint8_t(color[channel] * 255.0f);
            pixel[3] = 255;
        }
}

void StopGfxSceneCubeFaceScene(std::span<Object* const> objects, std::span<RenderTexture* const> targets,
    SceneRendererObjectModel& objectModel, SceneShaderData& data)
{
    DestroyCubemapFilterMaterials();
    DestroyGfxSceneBlitMaterials({kBlitMaterialCopy});
    // Objects go last made first, provided the caller listed them in order of making, so users go
    // before what they were built on.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        DestroyObjectInstance(*it);
    StopGfxSceneRenderer(targets, objectModel, data);
}
