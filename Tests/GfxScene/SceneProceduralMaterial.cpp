// Scene "procedural-material": a procedural material of three outputs (a diffuse of noise blended
// over a gradient, a normal from a height noise, a levels mask) at 256 x 256 is computed by the
// processing system the runtime started, on its own thread with the project's kit, and uploaded
// through its ProceduralTexture objects; a second material, whose package the kit refuses, keeps
// its 1 x 1 placeholder. The frame is level 0 of each texture as the harness reads it through the
// texture's native handle (glGetTexImage on GL core, the harness's own image copy on Vulkan), 256
// texels a row, as red, green, blue and alpha; the reference is the scene's own double-precision
// evaluation of the same graph and the placeholder's opaque red 255, 0, 0, 255, so the two agree
// only when what the device holds is the graph's value at every texel (within 1 a channel).
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/opengles/Wrapper/GLApiWrapper.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Procedural/Archive/SubstanceArchive.h"
#include "Runtime/Procedural/Archive/SubstancePackageData.h"
#include "Runtime/Procedural/Kit/ProceduralPackageWriter.h"
#include "Runtime/Procedural/Kit/Tests/KitReferenceEvaluation.h"
#include "Runtime/Procedural/Kit/Tests/KitTestGraphs.h"
#include "Runtime/Procedural/Material/ProceduralMaterial.h"
#include "Runtime/Procedural/System/SubstanceSystem.h"
#include "Runtime/Procedural/Texture/ProceduralTexture.h"
#include "Tests/GfxScene/GfxScene.h"
#include "Tests/GfxScene/GfxSceneDeviceImageReader.h"
#include "Tests/GfxScene/GfxSceneDirectGL.h"

namespace
{
constexpr uint32_t kProceduralSide = 256;
constexpr int32_t kProceduralSideLog2 = 8;
constexpr uint32_t kProceduralSeed = 7;

struct SceneProceduralState
{
    std::vector<Object*> objects;
    /// The three outputs, then the refused package's texture.
    std::vector<ProceduralTexture*> textures;
};
SceneProceduralState s_Procedural;

template<class Kind>
Kind* MakeSceneObject()
{
    Kind* object = static_cast<Kind*>(CreateObjectOfType(Kind::GetClassTypeRecord()));
    s_Procedural.objects.push_back(object);
    return object;
}

ProceduralMaterial* MakeMaterial(const KitGraph& graph, bool refused, const char* name)
{
    SubstanceArchive* archive = MakeSceneObject<SubstanceArchive>();
    WriteProceduralPackage(graph, archive->GetPackageData()->m_PackageData);
    if (refused)
        std::memcpy(archive->GetPackageData()->m_PackageData.data(), "ZPK1", 4);
    ProceduralMaterial* material = MakeSceneObject<ProceduralMaterial>();
    material->SetName(name);
    material->SetPackageID(archive->GetInstanceID());
    for (size_t o = 0; o < (refused ? 1 : graph.outputs.size()); ++o)
    {
        ProceduralTexture* texture = MakeSceneObject<ProceduralTexture>();
        texture->SetSubstanceTextureUID(uint64_t(graph.outputs[o].uid) << 32);
        // RAW RGBA32, one level.
        texture->SetOutputFormat(1);
        texture->ApplyLoadedState(0);
        material->GetTextureIDs().push_back(texture->GetInstanceID());
        s_Procedural.textures.push_back(texture);
    }
    ProceduralMaterialData& data = material->GetData();
    data.m_PrototypeName.assign("proto");
    material->m_GenerateMipmaps = false;
    for (const KitInput& in : graph.inputs)
    {
        SubstanceInput input;
        input.name.assign(in.name);
        input.internalIdentifier = in.uid;
        input.internalType = in.type;
        for (int c = 0; c < 4; ++c)
            input.value.scalar[c] = IsSubstanceIntegerInput(in.type) ? float(in.defaultValue.i[c]) : in.defaultValue.f[c];
        data.m_Inputs.push_back(std::move(input));
    }
    material->ApplyLoadedState(0);
    return material;
}

bool Run(GfxSceneContext& context)
{
    s_Procedural = SceneProceduralState();
    SubstanceSystem* system = GetSubstanceSystem();
    if (system == nullptr)
    {
        context.Log("procedural-material: no processing system was started\n");
        return false;
    }
    const KitGraph graph = kittest::MakeThreeOutputGraph(kProceduralSideLog2, int32_t(kProceduralSeed));
    ProceduralMaterial* material = MakeMaterial(graph, false, "Rock");
    ProceduralMaterial* refused = MakeMaterial(graph, true, "Refused");
    system->WaitForAll();
    context.Log("procedural-material: material %s, refused %s, %d and %d rebuilds pending\n",
        material->IsBroken() ? "broken" : "computed", refused->IsBroken() ? "broken" : "computed",
        material->GetPendingRebuilds(), refused->GetPendingRebuilds());
    for (const ProceduralTexture* texture : s_Procedural.textures)
        context.Log("procedural-material: texture %u: %dx%d, upload state %d\n", unsigned(texture->GetTextureID()),
            texture->GetWidth(), texture->GetHeight(), texture->GetUploadState());
    return !material->IsBroken() && refused->IsBroken();
}

/// Rows of 256 RGBA texels; a shorter image starts a row of its own, padded with zero.
void AppendTexels(ComparedImage& frame, const uint8_t* bytes, size_t size)
{
    const size_t rowBytes = size_t(kProceduralSide) * 4;
    frame.width = kProceduralSide;
    const size_t rows = (size + rowBytes - 1) / rowBytes;
    const size_t at = frame.rgba.size();
    frame.rgba.resize(at + rows * rowBytes, 0);
    std::memcpy(frame.rgba.data() + at, bytes, size);
    frame.height += uint32_t(rows);
}

size_t ExpectedBytes(size_t index)
{
    return index < 3 ? size_t(kProceduralSide) * kProceduralSide * 4 : 4;
}

bool ReadResult(GfxSceneContext& context, ComparedImage& image)
{
    GLApiWrapper& gl = *context.gl;
    image = ComparedImage();
    gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (size_t t = 0; t < s_Procedural.textures.size(); ++t)
    {
        const uint32_t name = FindDeviceGLTexture(s_Procedural.textures[t]->GetTextureID());
        if (name == 0)
        {
            context.Log("procedural-material: texture %zu has no GL texture\n", t);
            return false;
        }
        std::vector<uint8_t> bytes(ExpectedBytes(t), 0);
        gl.glBindTexture(GL_TEXTURE_2D, name);
        gl.glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
        AppendTexels(image, bytes.data(), bytes.size());
    }
    gl.glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

bool ReadVulkanResult(GfxSceneContext& context, ComparedImage& image)
{
    image = ComparedImage();
    DeviceImageReader reader(*context.device);
    for (size_t t = 0; t < s_Procedural.textures.size(); ++t)
    {
        std::vector<uint8_t> bytes;
        std::string error;
        if (!reader.Read(s_Procedural.textures[t]->GetTextureID(), 0, 0, bytes, error) || bytes.size() != ExpectedBytes(t))
        {
            context.Log("procedural-material: texture %zu cannot be read back (%zu bytes): %s\n", t, bytes.size(), error.c_str());
            return false;
        }
        if (t == 3)
        {
            // The Vulkan image holds the placeholder in its device format's byte order, alpha
            // first; compared as the red, green, blue and alpha a shader samples.
            const uint8_t argb[4] = {bytes[0], bytes[1], bytes[2], bytes[3]};
            const uint8_t rgba[4] = {argb[1], argb[2], argb[3], argb[0]};
            std::memcpy(bytes.data(), rgba, 4);
        }
        AppendTexels(image, bytes.data(), bytes.size());
    }
    context.Log("procedural-material: every texture was read back from the device's Vulkan images\n");
    return true;
}

// The graph evaluated in double precision from the kit's documented formulas, without the kit; an
// output without an alpha source of its own takes its alpha from its own red.
bool DrawReference(GfxSceneContext& context, ComparedImage& image)
{
    (void)context;
    image = ComparedImage();
    const KitGraph graph = kittest::MakeThreeOutputGraph(kProceduralSideLog2, int32_t(kProceduralSeed));
    kittest::ReferenceEvaluation reference(graph, kProceduralSide, kProceduralSide, kProceduralSeed);
    const int sources[4] = {0, 1, 2, 0};
    for (uint32_t node : {kittest::kDiffuseNode, kittest::kNormalNode, kittest::kMaskNode})
    {
        const std::vector<uint8_t> bytes = reference.Bytes(node, sources);
        AppendTexels(image, bytes.data(), bytes.size());
    }
    const uint8_t placeholder[4] = {255, 0, 0, 255};
    AppendTexels(image, placeholder, sizeof(placeholder));
    return true;
}

void Finish(GfxSceneContext& context)
{
    (void)context;
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->WaitForAll();
    for (auto object = s_Procedural.objects.rbegin(); object != s_Procedural.objects.rend(); ++object)
        DestroyObjectInstance(*object);
    s_Procedural = SceneProceduralState();
}
} // namespace

extern const GfxScene kSceneProceduralMaterial;
const GfxScene kSceneProceduralMaterial = {"procedural-material",
    "a three-output procedural material computed on the processing thread and a refused package's placeholder, "
    "read back texel for texel",
    &Run, &ReadResult, &DrawReference, &Finish, &DrawReference, false, false, &ReadVulkanResult};
