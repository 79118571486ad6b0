#pragma once
// The fixture of the update manager's tests: a null device that records what the updates hand it
// (each procedural draw and clear with the surface, face and slice it went to, texture copies and
// viewports), the blit set-up with the built-in copy material, the manager made and destroyed
// with the test, and custom render textures on materials of the shader fixture file.
#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Core/Logging/LogOnce.h"
#include "Runtime/GfxDevice/Geometry/DrawBuffersRange.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/RenderPasses/RenderPassSetup.h"
#include "Runtime/GfxDevice/RenderPasses/RenderSurface.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Rendering/Core/Tests/BlitTestFixture.h"
#include "Runtime/Rendering/CustomRenderTextures/CustomRenderTextureManager.h"
#include "Runtime/Rendering/Textures/RenderTextures/CustomRenderTexture.h"

/// Where one draw, clear or copy went.
struct CrtTestEvent
{
    enum Kind
    {
        kDraw,
        kClear,
        kCopy,
        /// A quad drawn from buffers (the initialisation blits).
        kBlit,
    };
    Kind kind = kDraw;
    /// The colour surface bound (draws and clears), the vertex count of a draw.
    RenderSurface* target = nullptr;
    int32_t face = -1;
    int32_t slice = 0;
    int32_t vertices = 0;
    ColorRGBAf color;
    /// A copy's source and destination.
    TextureID source = 0;
    TextureID destination = 0;
};

class CrtTestDevice : public NullGfxDevice
{
public:
    void SetRenderTargets(const RenderTargetSetup& setup) override
    {
        NullGfxDevice::SetRenderTargets(setup);
        m_Face = setup.cubeFace;
        m_Slice = setup.depthSlice;
    }
    void DrawNullGeometry(int32_t, int32_t vertexCount, int32_t instanceCount) override
    {
        CrtTestEvent event = Here(CrtTestEvent::kDraw);
        event.vertices = vertexCount * instanceCount;
        events.push_back(event);
    }
    void DrawBuffers(GfxBuffer*, const VertexStreamSource*, int32_t, const DrawBuffersRange*, int32_t, VertexDeclaration*,
        uint32_t) override
    {
        events.push_back(Here(CrtTestEvent::kBlit));
    }
    void Clear(uint32_t, const ColorRGBAf& color, float, uint32_t) override
    {
        CrtTestEvent event = Here(CrtTestEvent::kClear);
        event.color = color;
        events.push_back(event);
    }
    void CopyTexture(TextureID source, TextureID destination) override
    {
        CrtTestEvent event;
        event.kind = CrtTestEvent::kCopy;
        event.source = source;
        event.destination = destination;
        events.push_back(event);
    }
    void SetViewport(const RectInt& rect) override { viewport = rect; }
    RectInt GetViewport() override { return viewport; }

    /// The events of one kind, oldest first.
    std::vector<CrtTestEvent> Of(CrtTestEvent::Kind kind) const
    {
        std::vector<CrtTestEvent> found;
        for (const CrtTestEvent& event : events)
        {
            if (event.kind == kind)
                found.push_back(event);
        }
        return found;
    }

    std::vector<CrtTestEvent> events;
    RectInt viewport {0, 0, 640, 480};

private:
    CrtTestEvent Here(CrtTestEvent::Kind kind)
    {
        CrtTestEvent event;
        event.kind = kind;
        event.target = GetActiveRenderColorSurface(0);
        event.face = m_Face;
        event.slice = m_Slice;
        return event;
    }
    int32_t m_Face = -1;
    int32_t m_Slice = 0;
};

class CustomRenderTextureManagerTest : public BlitTestFixture<CrtTestDevice>
{
protected:
    void SetUp() override
    {
        SetUpBlitTest(640, 480);
        ClearReportedMessages();
        // A manager of the test's own, whatever the runner's start-up installed.
        m_HadManager = GetCustomRenderTextureManager() != nullptr;
        CustomRenderTextureManager::Cleanup();
        CustomRenderTextureManager::Initialize();
    }
    void TearDown() override
    {
        // The textures leave the manager as they are destroyed; the manager goes after them.
        RenderTexture::SetActive(nullptr);
        for (Object* object : m_Objects)
            DestroyObjectInstance(object);
        m_Objects.clear();
        CustomRenderTextureManager::Cleanup();
        if (m_HadManager)
            CustomRenderTextureManager::Initialize();
        TearDownBlitTest({kBlitMaterialCopy});
        ClearReportedMessages();
    }

    CustomRenderTextureManager& Manager() { return *GetCustomRenderTextureManager(); }

    /// A 2D (or `dimension`) custom render texture named `name`, set up by `setUp` before it is
    /// loaded (and so registered).
    template<class SetUpFunction>
    CustomRenderTexture& MakeCustomTexture(const char* name, int32_t width, int32_t height, SetUpFunction setUp,
        int32_t dimension = kRTDimension2D, int32_t depth = 1)
    {
        auto* texture = static_cast<CustomRenderTexture*>(CreateObjectOfType(CustomRenderTexture::GetClassTypeRecord()));
        m_Objects.insert(m_Objects.begin(), texture);
        texture->SetName(name);
        RenderTextureDescriptor desc;
        desc.width = width;
        desc.height = height;
        desc.dimension = dimension;
        desc.volumeDepth = depth;
        texture->SetRenderTextureDesc(desc);
        setUp(*texture);
        texture->ApplyLoadedState(0);
        return *texture;
    }
    CustomRenderTexture& MakeCustomTexture(const char* name, int32_t width = 64, int32_t height = 64)
    {
        return MakeCustomTexture(name, width, height, [](CustomRenderTexture&) {});
    }

    /// One frame of the manager, `deltaTime` after the last.
    void Frame(float deltaTime = 0.02f) { Manager().Update(++m_Frame, deltaTime); }
    /// Frame after clearing the device's records; the draws it made.
    std::vector<CrtTestEvent> DrawsOfFrame(float deltaTime = 0.02f)
    {
        m_Device->events.clear();
        Frame(deltaTime);
        return m_Device->Of(CrtTestEvent::kDraw);
    }

    int32_t m_Frame = 0;
    bool m_HadManager = false;
};
