/*
 * Checks the look-ups by instance ID against live, subclassed and destroyed objects, and the Meta
 * pass search against sub-shaders built in memory. The first test registers the classes before it
 * creates objects, then tries IDs of the right and the wrong class. The second feeds lists of
 * light modes through SubShaderOfLightModes and expects a pass index or -1.
 */
#include <gtest/gtest.h>

#include <initializer_list>

#include "Runtime/GI/Enlighten/Lookups/GIObjectLookups.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Rendering/Lighting/Lights/Light.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Shaders/Parsed/SubShader.h"
#include "Runtime/Rendering/Shaders/Passes/PassTypes.h"
#include "Runtime/Rendering/Shaders/Passes/ShaderPass.h"
#include "Runtime/Rendering/Shaders/ShaderTags.h"
#include "Runtime/Rendering/Skinning/SkinnedMeshRenderer.h"

namespace
{
// Builds a sub-shader with one pass per light mode, in the order given, so a position in the list
// is also the pass index. The caller destroys it with DestroySubShader.
SubShader* SubShaderOfLightModes(std::initializer_list<const char*> lightModes)
{
    SubShader* subShader = CreateSubShader();
    for (const char* lightMode : lightModes)
    {
        ShaderPass* pass = new ShaderPass(kShaderPassGrab);
        pass->GetTags()[kShaderTagLightMode] = GetShaderTagID(lightMode);
        // Must come after the tag is set: it turns the light mode into the pass type that the Meta
        // search compares. The passes are all created with the same kind, so the tag alone tells
        // them apart.
        pass->ReadTags();
        subShader->AppendPass(pass);
    }
    return subShader;
}
} // namespace

TEST(GIObjectLookups, AcceptOnlyTheExactClassOfARegisteredObject)
{
    EnsureAllClassesRegistered();
    Object* meshRenderer = CreateObjectOfType(MeshRenderer::GetClassTypeRecord());
    Object* skinned = CreateObjectOfType(SkinnedMeshRenderer::GetClassTypeRecord());
    Object* light = CreateObjectOfType(Light::GetClassTypeRecord());
    ASSERT_NE(meshRenderer, nullptr);
    ASSERT_NE(skinned, nullptr);
    ASSERT_NE(light, nullptr);

    EXPECT_EQ(FindGIObjectByInstanceID(meshRenderer->GetInstanceID()), meshRenderer);
    EXPECT_EQ(FindMeshRendererByInstanceID(meshRenderer->GetInstanceID()), meshRenderer);
    EXPECT_EQ(FindMeshRendererByInstanceID(skinned->GetInstanceID()), nullptr) << "a subclass is refused";
    EXPECT_EQ(FindMeshRendererByInstanceID(light->GetInstanceID()), nullptr);
    EXPECT_EQ(FindLightByInstanceID(light->GetInstanceID()), light);
    EXPECT_EQ(FindLightByInstanceID(meshRenderer->GetInstanceID()), nullptr);
    // This runner has no terrain module: the class is known by its ID but nothing is a terrain.
    EXPECT_EQ(FindTerrainByInstanceID(meshRenderer->GetInstanceID()), nullptr);

    // The ID is saved first, since the object cannot be asked for it once it is destroyed.
    const int32_t gone = meshRenderer->GetInstanceID();
    for (Object* object : {meshRenderer, skinned, light})
        DestroyObjectInstance(object);
    EXPECT_EQ(FindGIObjectByInstanceID(gone), nullptr);
    // An ID nothing registered (as one that lives only in a file) gives null and loads nothing.
    EXPECT_EQ(FindGIObjectByInstanceID(0x3FFFFFF0), nullptr);
    EXPECT_EQ(FindGIObjectByInstanceID(0), nullptr);
}

TEST(GIObjectLookups, TheLastMetaPassOfASubShaderWins)
{
    struct Row
    {
        const char* name;
        std::initializer_list<const char*> lightModes;
        int32_t expected;
    };
    // In the first row the search starts at index 3, finds Meta and stops, so the Meta pass at 1
    // is not reached.
    const Row rows[] = {
        {"passes 1 and 3 are Meta passes", {"ForwardBase", "Meta", "ShadowCaster", "Meta"}, 3},
        {"one Meta pass first", {"Meta", "ForwardBase"}, 0},
        {"no Meta pass", {"ForwardBase", "ShadowCaster"}, -1},
        {"no passes", {}, -1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        SubShader* subShader = SubShaderOfLightModes(row.lightModes);
        EXPECT_EQ(GetSubShaderMetaPassIndex(*subShader), row.expected);
        DestroySubShader(subShader);
    }
    EXPECT_EQ(GetMetaPassIndex(nullptr), -1);
}
