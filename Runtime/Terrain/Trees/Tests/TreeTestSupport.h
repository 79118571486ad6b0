#pragma once
// What the tree tests share: the tree shader that names its billboard shader, prefabs of one mesh
// with a MeshFilter and a MeshRenderer, as a mesh-tree prototype wants them, and sheet look-ups.
#include <cmath>
#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/ShaderState/ShaderParameterSheet.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Shaders/Tests/ShaderTestSupport.h"

class TreeShaderTestBase : public ShaderObjectTestBase
{
protected:
    /// "Nature/Tree", loaded, with `billboard` (named `billboardName`) as its "BillboardShader"
    /// dependency.
    Shader* MakeTreeShader(Shader* billboard, const char* billboardName)
    {
        Shader* tree = MakeShader("Nature/Tree", {RunnableShaderTestSubShader()});
        tree->GetSerializedForm()->m_Dependencies.push_back(
            SerializedShaderDependency{core::string("BillboardShader"), core::string(billboardName)});
        AddDependency(tree, billboard);
        tree->ApplyLoadedState(0);
        return tree;
    }
};

inline int32_t TreeTestPropertyID(const char* name)
{
    int32_t id = -1;
    InternPropertyName(id, name);
    return id;
}

/// The sheet's vector or float `name`; NaN when the sheet lacks it.
inline Vector4f SheetVector(const ShaderParameterSheet& sheet, const char* name)
{
    const int32_t index = sheet.Find(kShaderParamVector, TreeTestPropertyID(name));
    return index >= 0 ? sheet.GetVectorAt(index) : Vector4f(NAN, NAN, NAN, NAN);
}
inline float SheetFloat(const ShaderParameterSheet& sheet, const char* name)
{
    const int32_t index = sheet.Find(kShaderParamFloat, TreeTestPropertyID(name));
    return index >= 0 ? sheet.GetFloatAt(index) : NAN;
}

/// A new GameObject `name` with a MeshFilter on `mesh` and a MeshRenderer drawing with the
/// materials of `materialIDs` (0 for a missing one); the caller destroys it.
inline GameObject& MakeMeshTreePrefab(const char* name, const Mesh& mesh, const std::vector<int32_t>& materialIDs)
{
    GameObject& prefab = CreateGameObject(name, {"Transform", "MeshFilter", "MeshRenderer"});
    static_cast<MeshFilter*>(FindComponentOfType(prefab, *MeshFilter::GetClassTypeRecord()))
        ->SetSharedMesh(mesh.GetInstanceID());
    auto* renderer = static_cast<MeshRenderer*>(FindComponentOfType(prefab, *MeshRenderer::GetClassTypeRecord()));
    renderer->SetMaterialCount(int32_t(materialIDs.size()));
    for (size_t i = 0; i < materialIDs.size(); ++i)
        renderer->SetMaterial(materialIDs[i], int32_t(i));
    return prefab;
}
