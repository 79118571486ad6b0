#pragma once
// What the tree renderers need of one tree prototype, built from its prefab: a mesh tree (a prefab
// with a MeshFilter and a Renderer) keeps its mesh, per material a copy for drawing and one on the
// shader's "BillboardShader" dependency for billboards, and the billboard's size; an LOD tree (a
// prefab with an LODGroup) keeps its group, the billboard renderer of its last level and its
// bounds. A prefab that fits neither is Invalid, with a warning naming it. The record owns its
// material copies (hide flags 61). Main thread.
#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"

class GameObject;
class Material;
struct TreeInstance;

enum TreePrototypeKind : int32_t
{
    kTreePrototypeInvalid = 0,
    kTreePrototypeMeshTree = 1,
    kTreePrototypeLODTree = 2,
};

struct TreePrototypeData
{
    int32_t prefab = 0;
    TreePrototypeKind kind = kTreePrototypeInvalid;
    int32_t lodGroup = 0;
    int32_t billboardRenderer = 0;
    int32_t mesh = 0;
    /// The prefab's local bounds times `scale`.
    AABB bounds;
    Vector3f scale{1.0f, 1.0f, 1.0f};
    dynamic_array<float> halfOverCutoff{kMemTerrain};
    dynamic_array<Material*> materials{kMemTerrain};
    dynamic_array<ColorRGBAf> colors{kMemTerrain};
    dynamic_array<Material*> billboardMaterials{kMemTerrain};
    /// From the unscaled mesh bounds.
    float billboardHeight = 1.0f;
    float billboardTop = 1.0f;
    float billboardWidth = 1.0f;
    float billboardAspect = 1.0f;
    float bendFactor = 0.0f;

    /// Builds the record from `prefab`; the scale is (1, 1, 1) with `ignoreScale`.
    void InitFromPrefab(GameObject& prefab, bool ignoreScale, float prototypeBendFactor);
    /// Destroys the billboard copies, then the plain ones.
    void DestroyMaterials();
    /// The tree's placement at `position`: the record's scale times the instance's width and
    /// height scales, turned about the vertical axis by the instance's rotation for an LOD tree.
    Matrix4x4f GetInstanceMatrix(const Vector3f& position, const TreeInstance& instance) const;
    Matrix4x4f GetInstanceMatrixUnrotated(const Vector3f& position, const TreeInstance& instance) const;

private:
    bool InitLODTree(GameObject& prefab);
    bool InitMeshTree(GameObject& prefab, float prototypeBendFactor);
    /// Colour, cutoff and the two copies of material `index`; false when its shader has no
    /// "BillboardShader" dependency (the billboard copy then keeps the source's shader).
    bool PrepareMaterial(int32_t index, Material& material);
};

// The per-prototype records hold arrays, which hold no pointer into the record.
template<>
struct IsByteRelocatable<TreePrototypeData> : std::true_type
{
};
