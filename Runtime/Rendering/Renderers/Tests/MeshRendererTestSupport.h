#pragma once
// Test fixture of the mesh filter and mesh renderer: GameObjects holding the two components (made
// through the GameObject's own component attachment, so "OnDidAddComponent" and the loaded-state
// step run as in the player), the process-wide message table with both classes' handlers and a
// counter of "OnMeshFilterChanged", and the null device for uploads. Every object made here is
// destroyed with the test, components before their GameObjects.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Rendering/Meshes/Tests/MeshTestFixtures.h"
#include "Runtime/Rendering/Renderers/MeshFilter.h"
#include "Runtime/Rendering/Renderers/MeshRenderer.h"

class NullGfxDevice;
class GfxDevice;

class MeshRendererTest : public MeshTestBase
{
protected:
    void SetUp() override;
    void TearDown() override;

    /// A GameObject (not activated) with the components named in order.
    GameObject& MakeGameObjectWith(std::initializer_list<const TypeRecord*> components);
    /// Attaches a new component of `type` through the GameObject (message and loaded state).
    Component& Attach(GameObject& gameObject, const TypeRecord& type);
    /// The cube of MeshTestBase, uploaded or with its changes still pending.
    Mesh& MakeCubeMesh(bool uploaded);
    /// A mesh of `count` sub-meshes whose sub-mesh i has the box centre (i, 0, 0), extent 0.5 + i.
    Mesh& MakeBoxesMesh(uint32_t count);

    static MeshFilter& FilterOf(GameObject& gameObject);
    static MeshRenderer& RendererOf(GameObject& gameObject);

    NullGfxDevice* m_Device = nullptr;
    GfxDevice* m_PreviousDevice = nullptr;
    bool m_WasPlaying = false;
    std::vector<GameObject*> m_GameObjects;
};

/// "OnMeshFilterChanged" heard by filters since the fixture's set-up (tests may reset it).
int32_t& MeshFilterChangedCount();

/// Expects two boxes to be equal within `tolerance` per component.
void ExpectBoundsNear(const AABB& actual, const AABB& expected, float tolerance = 1e-5f);
