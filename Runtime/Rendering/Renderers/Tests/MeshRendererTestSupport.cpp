/*
 * Builds and takes down the small engine world that the mesh filter and mesh renderer tests run
 * in. Set-up saves the device and the playing state, installs a null device and fills the message
 * table; tear-down undoes this in an order where objects go before the tables and the device they
 * use. The helpers create GameObjects and meshes and record them for that tear-down. The message
 * counter is process-wide and is reset at each set-up.
 */
#include "Runtime/Rendering/Renderers/Tests/MeshRendererTestSupport.h"

#include <cstring>

#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/Memory/Containers/String.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Rendering/Renderers/Tests/RendererClassesMessageTable.h"

namespace
{
// Ignores its arguments, since the tests need only the number of messages and not their sender.
void CountMeshFilterChanged(Object*, int32_t, MessageData*)
{
    ++MeshFilterChangedCount();
}
} // namespace

// Returns a reference to one shared static, so the handler can raise it and a test can reset it by
// assignment.
int32_t& MeshFilterChangedCount()
{
    static int32_t s_Count = 0;
    return s_Count;
}

void ExpectBoundsNear(const AABB& actual, const AABB& expected, float tolerance)
{
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_NEAR(actual.m_Center[axis], expected.m_Center[axis], tolerance) << "centre axis " << axis;
        EXPECT_NEAR(actual.m_Extent[axis], expected.m_Extent[axis], tolerance) << "extent axis " << axis;
    }
}

void MeshRendererTest::SetUp()
{
    MeshTestBase::SetUp();
    m_WasPlaying = IsWorldPlaying();
    SetWorldPlaying(true);
    m_PreviousDevice = GetGfxDevice();
    m_Device = CreateNullGfxDevice();
    SetGfxDevice(m_Device);
    CreateActiveGameObjectLists();
    MessageHandlerTable& table = PrepareRendererClassesMessageTable();
    // The counting handler has to be registered before Build, which finishes the table.
    table.RegisterHandler(*MeshFilter::GetClassTypeRecord(), g_OnMeshFilterChangedMessage, &CountMeshFilterChanged,
        g_OnMeshFilterChangedMessage.m_ParameterType);
    table.Build();
    MeshFilterChangedCount() = 0;
}

void MeshRendererTest::TearDown()
{
    // Tree blocks go first: a released tree no longer reaches its transforms.
    for (GameObject* gameObject : m_GameObjects)
        for (int32_t index = 0; index < gameObject->GetComponentCount(); ++index)
        {
            Component* component = gameObject->GetComponentPtrAtIndex(index);
            if (!component->IsDerivedFrom(*Transform::GetClassTypeRecord()))
                continue;
            Transform& transform = static_cast<Transform&>(*component);
            // Releasing is done from the root alone, so a hierarchy with several transforms is
            // released once and not once per transform.
            if (transform.GetParent() == nullptr && transform.GetHierarchy() != nullptr)
                ReleaseTransformHierarchy(transform);
        }
    for (GameObject* gameObject : m_GameObjects)
    {
        // Runs from the last component to the first, so a removal never shifts an index still to
        // be visited. The pointer is fetched before the removal, as the index no longer leads to
        // it afterwards.
        for (int32_t index = gameObject->GetComponentCount(); index-- > 0;)
        {
            Component* component = gameObject->GetComponentPtrAtIndex(index);
            gameObject->RemoveComponentAtIndex(index);
            DestroyObjectInstance(component);
        }
        DestroyObjectInstance(gameObject);
    }
    m_GameObjects.clear();
    // Device buffers are given back while both the meshes and the null device still exist.
    for (Object* object : m_Objects)
        if (object->IsDerivedFrom(*Mesh::GetClassTypeRecord()))
            static_cast<Mesh*>(object)->ReleaseDeviceBuffers(*m_Device);
    MeshTestBase::TearDown();
    MeshRenderer::CleanupClass();
    MeshFilter::CleanupClass();
    GetMessageHandlerTable().Clear();
    DestroyActiveGameObjectLists();
    // The earlier device is reinstated before the null device is deleted, so the global device
    // never points at freed memory.
    SetGfxDevice(m_PreviousDevice);
    delete m_Device;
    m_Device = nullptr;
    SetWorldPlaying(m_WasPlaying);
}

GameObject& MeshRendererTest::MakeGameObjectWith(std::initializer_list<const TypeRecord*> components)
{
    GameObject* gameObject = static_cast<GameObject*>(CreateObjectOfType(GameObject::GetClassTypeRecord()));
    gameObject->Reset();
    gameObject->SetName("MeshRendererTestObject");
    // Recorded before the components are attached, so tear-down covers the object from here on.
    m_GameObjects.push_back(gameObject);
    for (const TypeRecord* type : components)
        Attach(*gameObject, *type);
    return *gameObject;
}

Component& MeshRendererTest::Attach(GameObject& gameObject, const TypeRecord& type)
{
    core::string error;
    Component* component = gameObject.CreateAndAttachComponent(&type, nullptr, nullptr, &error);
    EXPECT_NE(component, nullptr) << error.c_str();
    return *component;
}

// Without the upload the mesh keeps its change flags, which the deferral test relies on.
Mesh& MeshRendererTest::MakeCubeMesh(bool uploaded)
{
    Mesh& mesh = *MakeMesh();
    MakeCube(mesh);
    if (uploaded)
        mesh.UpdateDeviceBuffers(*m_Device);
    return mesh;
}

Mesh& MeshRendererTest::MakeBoxesMesh(uint32_t count)
{
    Mesh& mesh = *MakeMesh();
    mesh.ResizeVertices(3, 0x01);
    dynamic_array<uint8_t> indices(kMemVertexData);
    // Writes each index as two bytes, low byte first: 0, 0, 1, 0, 2, 0. The sub-meshes all
    // describe this one triangle and differ only in their boxes.
    for (uint16_t index : {0, 1, 2})
    {
        indices.push_back(uint8_t(index));
        indices.push_back(0);
    }
    dynamic_array<SubMesh> subMeshes;
    for (uint32_t i = 0; i < count; ++i)
    {
        SubMesh subMesh;
        subMesh.indexCount = 3;
        subMesh.vertexCount = 3;
        subMeshes.push_back(subMesh);
    }
    mesh.SetIndexData(indices, subMeshes);
    dynamic_array<SubMesh>& stored = mesh.GetGeometry().m_SubMeshes;
    // Written straight into the mesh's own list after SetIndexData, because the shared triangle
    // could not produce different boxes.
    for (uint32_t i = 0; i < count; ++i)
        stored[i].localAABB = AABB(Vector3f(float(i), 0.0f, 0.0f), Vector3f(0.5f + float(i), 0.5f, 0.5f));
    // Far larger than the sub-mesh boxes together for the small counts used, so a test can tell
    // which of the two a renderer took its bounds from.
    mesh.SetBounds(AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(100.0f, 100.0f, 100.0f)));
    return mesh;
}

MeshFilter& MeshRendererTest::FilterOf(GameObject& gameObject)
{
    // The GameObject must hold a filter, as the search result is dereferenced at once.
    return *static_cast<MeshFilter*>(FindComponentOfType(gameObject, *MeshFilter::GetClassTypeRecord()));
}

MeshRenderer& MeshRendererTest::RendererOf(GameObject& gameObject)
{
    return *static_cast<MeshRenderer*>(FindComponentOfType(gameObject, *MeshRenderer::GetClassTypeRecord()));
}
