#pragma once
// Test support for canvases: GameObjects with a RectTransform and a Canvas (or canvas renderers)
// made active as a game does, a screen of a settable size with a settable display list, the UI
// manager fresh for every case, and the tracing device installed so batch builds have a device.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/TestSupport/Tests/InstalledTracingGfxDevice.h"
#include "Runtime/Objects/Destruction/DestroyObject.h"
#include "Runtime/Objects/GameObject/ActiveGameObjectLists.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/RectTransform/RectTransform.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Objects/Types/Tests/RegisteredClasses.h"
#include "Runtime/Player/Loop/FrameScreenServices.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Textures/RenderTextures/RenderTargetBinding.h"
#include "Runtime/UI/Components/Canvas.h"
#include "Runtime/UI/Components/CanvasGroup.h"
#include "Runtime/UI/Components/CanvasRenderer.h"
#include "Runtime/UI/Manager/UIManager.h"

/// A screen of `width` × `height` with extra displays (display 0 is the screen).
class CanvasTestScreen : public FrameScreenServices
{
public:
    struct Display
    {
        int32_t width;
        int32_t height;
        bool active;
    };
    int32_t width = 1920;
    int32_t height = 1080;
    std::vector<Display> extraDisplays;

    int32_t GetScreenWidth() const override { return width; }
    int32_t GetScreenHeight() const override { return height; }
    int32_t GetDisplayCount() const override { return 1 + int32_t(extraDisplays.size()); }
    bool IsDisplayActive(int32_t index) const override
    {
        return index == 0 || (index > 0 && index <= int32_t(extraDisplays.size()) && extraDisplays[size_t(index - 1)].active);
    }
    bool GetDisplayRenderingSize(int32_t index, int32_t& w, int32_t& h) const override
    {
        if (index == 0)
        {
            w = width;
            h = height;
            return true;
        }
        if (index < 0 || index > int32_t(extraDisplays.size()))
            return false;
        w = extraDisplays[size_t(index - 1)].width;
        h = extraDisplays[size_t(index - 1)].height;
        return true;
    }
};

class CanvasTest : public testing::Test
{
protected:
    void SetUp() override
    {
        TypeRegistry& registry = EnsureAllClassesRegistered();
        CreateActiveGameObjectLists();
        MessageHandlerTable& table = GetMessageHandlerTable();
        table.Initialize(registry, *Object::GetClassTypeRecord());
        Transform::InitializeClass();
        RectTransform::InitializeClass();
        CanvasGroup::InitializeClass();
        CanvasRenderer::InitializeClass();
        Canvas::InitializeClass();
        table.Build();
        SetFrameScreenServices(&m_Screen);
        SetRenderTargetScreenSizeOverride(m_Screen.width, m_Screen.height);
    }
    void TearDown() override
    {
        // Children first would leave parents to find destroyed children; roots take their subtrees.
        for (GameObject* gameObject : m_Roots)
            DestroyGameObject(*gameObject);
        m_Roots.clear();
        ClearRenderTargetScreenSizeOverride();
        SetFrameScreenServices(nullptr);
        DestroyUIManager();
        RectTransform::CleanupClass();
        Transform::CleanupClass();
        GetMessageHandlerTable().Clear();
        DestroyActiveGameObjectLists();
    }

    /// An active GameObject with a RectTransform under `parent` (a root when null), with a Canvas
    /// when `canvas`, and a CanvasRenderer when `renderer`.
    GameObject& MakeNode(const char* name, GameObject* parent, bool canvas, bool renderer = false)
    {
        std::vector<const char*> names = {"RectTransform"};
        GameObject& gameObject = CreateGameObject(name, {"RectTransform"});
        if (parent != nullptr)
            gameObject.GetTransform()->SetParent(parent->GetTransform(), 0);
        else
            m_Roots.push_back(&gameObject);
        if (canvas)
            gameObject.AddComponentByName("Canvas", nullptr);
        if (renderer)
            gameObject.AddComponentByName("CanvasRenderer", nullptr);
        return gameObject;
    }
    static Canvas& CanvasOf(GameObject& gameObject)
    {
        return *static_cast<Canvas*>(FindComponentOfType(gameObject, *Canvas::GetClassTypeRecord()));
    }
    static CanvasRenderer& RendererOf(GameObject& gameObject)
    {
        return *static_cast<CanvasRenderer*>(FindComponentOfType(gameObject, *CanvasRenderer::GetClassTypeRecord()));
    }
    static RectTransform& RectOf(GameObject& gameObject) { return *static_cast<RectTransform*>(gameObject.GetTransform()); }
    /// A reset perspective camera on its own GameObject.
    Camera& MakeCamera(const char* name)
    {
        GameObject& gameObject = CreateGameObject(name, {"Transform", "Camera"});
        m_Roots.push_back(&gameObject);
        Camera& camera = *static_cast<Camera*>(FindComponentOfType(gameObject, *Camera::GetClassTypeRecord()));
        camera.Reset();
        camera.ResetAspect();
        return camera;
    }
    const std::vector<Canvas*>& Listed() const { return GetUIManager()->GetCanvases(); }

    CanvasTestScreen m_Screen;
    InstalledTracingGfxDevice m_Device;
    std::vector<GameObject*> m_Roots;
};
