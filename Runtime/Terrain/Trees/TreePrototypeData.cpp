/*
 * Builds the record that the tree renderers read from a tree's prefab. InitFromPrefab chooses
 * between two builders by whether the prefab has an LODGroup; the chosen one checks the prefab,
 * warns and returns false on a problem, and otherwise stores the kind, the unscaled bounds and the
 * object IDs. Only after that are the bounds multiplied by the prefab's scale. The mesh path also
 * makes two material copies per slot, which stay with the record until DestroyMaterials. The
 * matrix functions later join the stored scale with the values of one instance.
 */
#include "Runtime/Terrain/Trees/TreePrototypeData.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Memory/Text/FormatString.h"
#include "Runtime/Objects/BaseLevels/StoredReference.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/Shaders/PropertyNameServices.h"
#include "Runtime/Rendering/Culling/LODGroup.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Renderers/BillboardRenderer.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Runtime/Rendering/Shaders/Shader.h"
#include "Runtime/Terrain/Trees/TreeDatabase.h"

namespace
{
constexpr uint32_t kTreeMaterialHideFlags = 61;

/// The material properties a prototype reads and its billboard copies take, interned during
/// static initialisation into slots that stay where they are.
struct TreeMaterialNames
{
    int32_t color = -1;
    int32_t cutoff = -1;
    int32_t halfOverCutoff = -1;
    int32_t bendTree = -1;
    TreeMaterialNames()
    {
        InternPropertyName(color, "_Color");
        InternPropertyName(cutoff, "_Cutoff");
        InternPropertyName(halfOverCutoff, "_HalfOverCutoff");
        InternPropertyName(bendTree, "_TerrainEngineBendTree");
    }
};
TreeMaterialNames s_TreeMaterialNames;

// The format must hold exactly one %s, which takes the prefab's name. The entry carries the
// prefab's instance ID.
void WarnAboutTree(const GameObject& prefab, const char* format)
{
    const core::string message = FormatString(format, prefab.GetName());
    ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeWarning, prefab.GetInstanceID());
}

/// True when every material reference resolves (loading when needed); otherwise the warning.
bool CheckMaterials(const Renderer& renderer, const GameObject& prefab)
{
    // An empty material list would pass the loop below without a single test, so it is refused
    // here with a message of its own.
    if (renderer.GetMaterialCount() == 0)
    {
        WarnAboutTree(prefab, "The tree %s couldn't be instanced because it has no material.");
        return false;
    }
    for (int32_t i = 0; i < renderer.GetMaterialCount(); ++i)
    {
        if (ResolveReferenceOfClass(renderer.GetMaterial(i), Material::GetClassTypeRecord()) == nullptr)
        {
            WarnAboutTree(prefab, "The tree %s couldn't be instanced because one of the materials is missing.");
            return false;
        }
    }
    return true;
}

// Slots are set to null but the array keeps its length, so a second call finds nothing to destroy
// and slot numbers stay valid.
void DestroyMaterialCopies(dynamic_array<Material*>& materials)
{
    for (Material*& material : materials)
    {
        if (material != nullptr)
            DestroyObjectInstance(material);
        material = nullptr;
    }
}
} // namespace

void TreePrototypeData::DestroyMaterials()
{
    DestroyMaterialCopies(billboardMaterials);
    DestroyMaterialCopies(materials);
}

// Needs the four per-material arrays sized alike beforehand, as InitMeshTree does: the index is
// checked against `materials` alone and then used in the others too.
bool TreePrototypeData::PrepareMaterial(int32_t index, Material& material)
{
    // An index outside the arrays changes nothing and counts as success, so the caller gives no
    // shader warning for it.
    if (index < 0 || size_t(index) >= materials.size())
        return true;
    const size_t i = size_t(index);
    const TreeMaterialNames& names = s_TreeMaterialNames;
    if (material.HasProperty(names.color))
    {
        const Vector4f color = material.GetVector(names.color);
        colors[i] = ColorRGBAf{color.x, color.y, color.z, color.w};
    }
    else
        colors[i] = ColorRGBAf{1.0f, 1.0f, 1.0f, 1.0f};
    halfOverCutoff[i] = 1.0f;
    // A cutoff of 0.5 gives 1, the same as a material without the property; a cutoff of 0.25 gives
    // 2.
    if (material.HasProperty(names.cutoff))
        halfOverCutoff[i] = 0.5f / material.GetFloat(names.cutoff);

    // A copy left by an earlier call is destroyed before its slot is overwritten, because the slot
    // holds the record's pointer to it.
    if (materials[i] != nullptr)
        DestroyObjectInstance(materials[i]);
    materials[i] = Material::CreateFromMaterial(material, kTreeMaterialHideFlags);
    if (billboardMaterials[i] != nullptr)
        DestroyObjectInstance(billboardMaterials[i]);
    billboardMaterials[i] = Material::CreateFromMaterial(material, kTreeMaterialHideFlags);
    Material* billboard = billboardMaterials[i];
    Shader* shader = billboard != nullptr ? billboard->GetShader() : nullptr;
    Shader* billboardShader = shader != nullptr ? shader->GetDependency(core::string("BillboardShader")) : nullptr;
    // This is not fatal: both copies stay in their slots, and InitMeshTree only warns and goes on,
    // so the tree remains a mesh tree.
    if (billboardShader == nullptr)
        return false;
    billboard->SetShader(billboardShader);
    billboard->SetColor(names.color, Vector4f(colors[i].r, colors[i].g, colors[i].b, colors[i].a));
    billboard->SetFloat(names.halfOverCutoff, halfOverCutoff[i]);
    // FillTreeMeshSheet puts the wind rotation into this property for mesh trees; identity leaves
    // the billboard copy unbent.
    billboard->SetMatrix(names.bendTree, Matrix4x4f::identity);
    return true;
}

// The record is written only after every check has passed, so a refused prefab leaves no
// half-filled LOD data. The group is used without a null test because InitFromPrefab has just
// found it.
bool TreePrototypeData::InitLODTree(GameObject& prefab)
{
    const auto* group = static_cast<const LODGroup*>(FindComponentOfType(prefab, *LODGroup::GetClassTypeRecord()));
    const int32_t levels = group->GetLODCount();
    // Stays 0 when no level holds a billboard. If the last level lists several, the last one
    // listed is kept.
    int32_t billboard = 0;
    for (int32_t level = 0; level < levels; ++level)
    {
        for (int32_t rendererID : group->GetLOD(level).renderers)
        {
            // A reference that does not resolve gives null, fails both type tests and ends in the
            // refusal at the bottom of the loop.
            Object* object = ResolveReferenceOfClass(rendererID, Renderer::GetClassTypeRecord());
            if (object != nullptr && object->IsDerivedFrom(*MeshRenderer::GetClassTypeRecord()))
            {
                if (!CheckMaterials(*static_cast<Renderer*>(object), prefab))
                    return false;
                continue;
            }
            if (object != nullptr && object->IsDerivedFrom(*BillboardRenderer::GetClassTypeRecord()))
            {
                // With three levels, a billboard is accepted in level 2 and refused in levels 0
                // and 1.
                if (level != levels - 1)
                {
                    WarnAboutTree(prefab, "The tree %s couldn't be instanced because billboard can only appear as the "
                                          "last LOD.");
                    return false;
                }
                billboard = object->GetInstanceID();
                continue;
            }
            WarnAboutTree(prefab, "The tree %s couldn't be instanced because one of its LODs contains renderer of "
                                  "type other than MeshRenderer and BillboardRenderer.");
            return false;
        }
    }
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    // The box starts inside out, with its minimum at +infinity and its maximum at -infinity, so it
    // can only be recognised as empty if the group adds nothing. Coming back unchanged means there
    // is no size to work with, and the tree is refused.
    MinMaxAABB box(Vector3f(kInfinity, kInfinity, kInfinity), Vector3f(-kInfinity, -kInfinity, -kInfinity));
    group->EncapsulateLocalBounds(box);
    if (box.m_Min == Vector3f(kInfinity, kInfinity, kInfinity) && box.m_Max == Vector3f(-kInfinity, -kInfinity, -kInfinity))
    {
        WarnAboutTree(prefab, "The tree %s couldn't be instanced because bounds could not be determined.");
        return false;
    }
    kind = kTreePrototypeLODTree;
    bounds = AABB(box.GetCenter(), box.GetExtent());
    lodGroup = group->GetInstanceID();
    billboardRenderer = billboard;
    return true;
}

// Both refusals come before the first write and before any copy is made, so a refused prefab
// leaves no new materials to destroy.
bool TreePrototypeData::InitMeshTree(GameObject& prefab, float prototypeBendFactor)
{
    const auto* filter = static_cast<const MeshFilter*>(FindComponentOfType(prefab, *MeshFilter::GetClassTypeRecord()));
    const auto* renderer = static_cast<const Renderer*>(FindComponentOfType(prefab, *Renderer::GetClassTypeRecord()));
    const Mesh* sharedMesh = filter != nullptr ? static_cast<const Mesh*>(ResolveReferenceOfClass(
                                                     filter->GetSharedMesh(), Mesh::GetClassTypeRecord()))
                                               : nullptr;
    if (sharedMesh == nullptr || renderer == nullptr)
    {
        WarnAboutTree(prefab, "The tree %s couldn't be instanced because the prefab contains no valid mesh renderer.");
        return false;
    }
    if (!CheckMaterials(*renderer, prefab))
        return false;
    kind = kTreePrototypeMeshTree;
    mesh = sharedMesh->GetInstanceID();
    const size_t count = size_t(renderer->GetMaterialCount());
    // The four arrays share one index, the renderer's material slot. The fill values stand for a
    // slot whose material does not resolve.
    halfOverCutoff.resize_initialized(count, 1.0f);
    materials.resize_initialized(count, nullptr);
    colors.resize_initialized(count, ColorRGBAf{1.0f, 1.0f, 1.0f, 1.0f});
    billboardMaterials.resize_initialized(count, nullptr);
    for (size_t i = 0; i < count; ++i)
    {
        auto* material = static_cast<Material*>(
            ResolveReferenceOfClass(renderer->GetMaterial(int32_t(i)), Material::GetClassTypeRecord()));
        if (material != nullptr && !PrepareMaterial(int32_t(i), *material))
            WarnAboutTree(prefab, "The tree %s must use the Nature/Soft Occlusion shader. Otherwise "
                                  "billboarding/lighting will not work correctly.");
    }
    bounds = sharedMesh->GetBounds();
    const Vector3f& c = bounds.m_Center;
    const Vector3f& e = bounds.m_Extent;
    // With centre (1, 5, 0) and extent (2, 5, 1) the height is 10, the top 10, the width 1.9 * 3 =
    // 5.7 and the aspect 0.57.
    billboardHeight = 2.0f * e.y;
    billboardTop = c.y + e.y;
    // The reach is measured from the local vertical axis, not from the centre of the box, so a
    // mesh standing off its origin gets a wider billboard.
    billboardWidth = 1.9f * std::max({std::fabs(c.x + e.x), std::fabs(c.x - e.x), std::fabs(c.z + e.z),
                                std::fabs(c.z - e.z)});
    billboardAspect = billboardWidth / billboardHeight;
    bendFactor = prototypeBendFactor;
    return true;
}

// The builders must store unscaled bounds, since the scale is applied once, at the end of this
// method.
void TreePrototypeData::InitFromPrefab(GameObject& prefab, bool ignoreScale, float prototypeBendFactor)
{
    this->prefab = prefab.GetInstanceID();
    kind = kTreePrototypeInvalid;
    // An LOD group decides, whatever else the GameObject holds.
    const bool built = FindComponentOfType(prefab, *LODGroup::GetClassTypeRecord()) != nullptr
        ? InitLODTree(prefab)
        : InitMeshTree(prefab, prototypeBendFactor);
    if (!built)
    {
        kind = kTreePrototypeInvalid;
        return;
    }
    const Transform* transform = prefab.GetTransform();
    scale = ignoreScale || transform == nullptr ? Vector3f(1.0f, 1.0f, 1.0f) : transform->GetLossyScale();
    // Scale (2, 1, 2) turns centre (1, 5, 0) into (2, 5, 0) and extent (2, 5, 1) into (4, 5, 2).
    // The billboard sizes are left as they are.
    bounds.m_Center = Scale(bounds.m_Center, scale);
    bounds.m_Extent = Scale(bounds.m_Extent, scale);
}

Matrix4x4f TreePrototypeData::GetInstanceMatrix(const Vector3f& position, const TreeInstance& instance) const
{
    if (kind != kTreePrototypeLODTree)
        return GetInstanceMatrixUnrotated(position, instance);
    // A turn by angle a about the y axis is the quaternion (0, sin(a/2), 0, cos(a/2)), with the
    // rotation in radians: pi gives (0, 1, 0, 0), half a turn.
    const float half = instance.rotation * 0.5f;
    Matrix4x4f matrix;
    matrix.SetTRS(position, Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half)),
        Vector3f(scale.x * instance.widthScale, scale.y * instance.heightScale, scale.z * instance.widthScale));
    return matrix;
}

// The width scale acts on both x and z: record scale (2, 1, 2) with width 0.5 and height 1.5 gives
// (1, 1.5, 1).
Matrix4x4f TreePrototypeData::GetInstanceMatrixUnrotated(const Vector3f& position, const TreeInstance& instance) const
{
    Matrix4x4f matrix;
    matrix.SetTRS(position, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f),
        Vector3f(scale.x * instance.widthScale, scale.y * instance.heightScale, scale.z * instance.widthScale));
    return matrix;
}
