#pragma once
// Test support of the shared renderer component: a concrete renderer that records its scene hooks
// and the visibility message it receives (with the registry's node count at that moment), and a
// fixture with the object model's classes, active lists and message table, the Renderer class set
// up, and GameObjects with Transforms that are destroyed with the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/GameObject/Tests/ObjectModelTestSetup.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/Tests/NotedTestObjects.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Transform/TransformHierarchy.h"
#include "Runtime/Rendering/Culling/RendererRegistry.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

/// One recorded event of a test renderer: what, and the registry's node count then.
struct RendererTestEvent
{
    std::string what;
    int32_t nodeCount;

    bool operator==(const RendererTestEvent& other) const
    {
        return what == other.what && nodeCount == other.nodeCount;
    }
};

inline std::vector<RendererTestEvent>& GetRendererTestEvents()
{
    static std::vector<RendererTestEvent> s_Events;
    return s_Events;
}

inline void RecordRendererTestEvent(const char* what)
{
    GetRendererTestEvents().push_back({what, HasRendererRegistry() ? GetRendererRegistry().GetNodeCount() : -1});
}

/// The smallest concrete renderer: no geometry, renderer type 0 (no update callbacks).
class SceneTestRenderer : public Renderer
{
    QUELT_DECLARE_OBJECT_CLASS(SceneTestRenderer, Renderer)
public:
    SceneTestRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : Renderer(kRendererTypeNone, label, mode) {}

    void OnAddedToScene() override { RecordRendererTestEvent("added"); }
    void OnRemovedFromScene() override { RecordRendererTestEvent("removed"); }

    static void RecordBecameVisibleMessage(Object*, int32_t, MessageData*) { RecordRendererTestEvent("OnBecameVisible"); }
    static void RecordBecameInvisibleMessage(Object*, int32_t, MessageData*)
    {
        RecordRendererTestEvent("OnBecameInvisible");
    }
};

class RendererTest : public testing::Test
{
protected:
    void SetUp() override
    {
        MessageHandlerTable& table = SetUpObjectModelForTest();
        Renderer::InitializeClass();
        table.RegisterHandler(*SceneTestRenderer::GetClassTypeRecord(), g_OnBecameVisibleMessage,
            &SceneTestRenderer::RecordBecameVisibleMessage, nullptr);
        table.RegisterHandler(*SceneTestRenderer::GetClassTypeRecord(), g_OnBecameInvisibleMessage,
            &SceneTestRenderer::RecordBecameInvisibleMessage, nullptr);
        table.Build();
        ASSERT_TRUE(HasRendererRegistry());
        ASSERT_EQ(GetRendererRegistry().GetNodeCount(), 0);
        GetRendererTestEvents().clear();
    }
    void TearDown() override
    {
        DestroyObjectsMadeForTest(m_Objects);
        EXPECT_EQ(GetRendererRegistry().GetNodeCount(), 0) << "a renderer left its culling node behind";
        Renderer::CleanupClass();
        TearDownObjectModelForTest();
        GetRendererTestEvents().clear();
    }

    Object* MakeObject(const TypeRecord* type)
    {
        return MakeNotedTestObject(type, m_Objects);
    }
    template<class Class>
    Class* Make()
    {
        return static_cast<Class*>(MakeObject(Class::GetClassTypeRecord()));
    }
    /// An inactive GameObject with a Transform (a root, or under `parent`).
    GameObject* MakeNode(const char* name, GameObject* parent = nullptr)
    {
        GameObject* gameObject = Make<GameObject>();
        gameObject->Reset();
        gameObject->SetName(name);
        Transform* transform = Make<Transform>();
        transform->Reset();
        if (parent != nullptr)
        {
            Transform* parentTransform = parent->GetTransform();
            parentTransform->GetChildrenInternal().push_back(transform);
            transform->SetParentInternal(parentTransform);
        }
        gameObject->InsertComponentFirst(*transform);
        return gameObject;
    }
    /// A renderer as creation leaves it (reset and post-reset), attached to `gameObject`.
    SceneTestRenderer* AddRenderer(GameObject& gameObject)
    {
        SceneTestRenderer* renderer = Make<SceneTestRenderer>();
        renderer->Reset();
        renderer->PostReset();
        gameObject.AppendComponent(*renderer);
        return renderer;
    }
    /// An active GameObject with one renderer in the scene.
    SceneTestRenderer* MakeRendererInScene(const char* name = "Renderer")
    {
        GameObject* gameObject = MakeNode(name);
        gameObject->Activate();
        SceneTestRenderer* renderer = AddRenderer(*gameObject);
        EXPECT_TRUE(renderer->IsInScene());
        return renderer;
    }
    /// Destroys one object made by the test now.
    void DestroyNow(Object* object)
    {
        m_Objects.erase(std::remove(m_Objects.begin(), m_Objects.end(), object), m_Objects.end());
        DestroyObjectInstance(object);
    }

    std::vector<Object*> m_Objects;
};
