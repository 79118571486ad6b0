#pragma once
// The unit cube of CoreBenchmarkCube.h for the engine side of the drawing benchmarks: a mesh of
// one sub-mesh, GameObjects that render it, and the renderer world they stand in (the object model,
// the vertex layouts, the render-surface registry and the temporary pool), started and stopped
// around each benchmark. Header only; benchmark programs are the only users. Main thread.
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Rendering/Core/Benchmarks/CoreBenchmarkCube.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/Containers/DynamicArray.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Materials/Material.h"
#include "Runtime/Rendering/Meshes/Mesh.h"
#include "Runtime/Rendering/Meshes/MeshGeometry.h"
#include "Runtime/Rendering/Meshes/VertexData.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"
#include "Runtime/Rendering/Renderers/Tests/RendererClassesMessageTable.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderSurfaceRegistry.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTexture.h"
#include "Runtime/Rendering/Textures/RenderTextures/TempRenderTexturePool.h"

/// A new mesh object of the cube (its caller destroys it).
inline Mesh* MakeCoreBenchmarkCubeMesh()
{
    auto* mesh = static_cast<Mesh*>(CreateObjectOfType(Mesh::GetClassTypeRecord()));
    mesh->ResizeVertices(8, 0x01);
    VertexData& data = mesh->GetGeometry().m_VertexData;
    for (uint32_t v = 0; v < 8; ++v)
        std::memcpy(data.GetDataPtr() + size_t(v) * data.GetStream(0).stride + data.GetChannel(0).offset, kCoreBenchmarkCubeCorners[v],
            12);
    dynamic_array<uint8_t> bytes(kMemVertexData);
    bytes.resize_uninitialized(sizeof(kCoreBenchmarkCubeTriangles));
    std::memcpy(bytes.data(), kCoreBenchmarkCubeTriangles, sizeof(kCoreBenchmarkCubeTriangles));
    const AABB bounds(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
    dynamic_array<SubMesh> subMeshes;
    SubMesh subMesh;
    subMesh.indexCount = kCoreBenchmarkCubeIndices;
    subMesh.vertexCount = 8;
    subMesh.localAABB = bounds;
    subMeshes.push_back(subMesh);
    mesh->SetIndexData(bytes, subMeshes);
    mesh->SetBounds(bounds);
    return mesh;
}

/// The renderer world for the benchmark about to run; the object model is made once a program.
inline void StartCoreBenchmarkRendererWorld()
{
    static const bool objectModel = [] {
        SetWorldPlaying(true);
        CreateActiveGameObjectLists();
        PrepareRendererClassesMessageTable().Build();
        return true;
    }();
    (void)objectModel;
    ResolveStaticVertexLayouts();
    CreateRenderSurfaceRegistry();
    CreateTempRenderTexturePool();
}

/// A GameObject with a Transform at `position`, a MeshFilter of `mesh` and a MeshRenderer of
/// `material`.
inline GameObject& MakeCoreBenchmarkCubeRenderer(const char* name, const Mesh& mesh, const Material& material, const Vector3f& position)
{
    GameObject& cube = CreateGameObject(name, {"Transform", "MeshFilter", "MeshRenderer"});
    static_cast<MeshFilter*>(FindComponentOfType(cube, *MeshFilter::GetClassTypeRecord()))->SetSharedMesh(mesh.GetInstanceID());
    auto* renderer = static_cast<MeshRenderer*>(FindComponentOfType(cube, *MeshRenderer::GetClassTypeRecord()));
    renderer->SetMaterialCount(1);
    renderer->SetMaterial(material.GetInstanceID(), 0);
    static_cast<Transform*>(FindComponentOfType(cube, *Transform::GetClassTypeRecord()))->SetLocalPosition(position);
    return cube;
}

/// Destroys the benchmark's GameObjects (the last made first), then its other objects (null ones
/// skipped), the pool's textures and the render-surface registry.
inline void StopCoreBenchmarkRendererWorld(const std::vector<GameObject*>& gameObjects, std::initializer_list<Object*> objects)
{
    RenderTexture::SetActive(nullptr);
    for (auto gameObject = gameObjects.rbegin(); gameObject != gameObjects.rend(); ++gameObject)
        DestroyGameObject(**gameObject);
    for (Object* object : objects)
    {
        if (object != nullptr)
            DestroyObjectInstance(object);
    }
    GetTempRenderTexturePool()->DestroyAll();
    DestroyRenderSurfaceRegistry();
}
