// The stored form of GUI textures (class 131) from untrusted bytes, read by the binary read or
// type-checked under its current layout, then placed over an 800 x 600 camera and drawn through
// the GUI layer on the null device. Checked on every input:
// - an accepted record written back reads again to the same bytes;
// - the grid the element draws keeps every texture coordinate inside the texture ([0, 1]), every
//   index inside its 16 vertices and, for a finite rectangle, its columns and rows in order inside
//   the snapped rectangle, whatever the inset and the borders;
// - the GUI layer's draw of it leaves no per-frame memory behind.
//
// Input: byte 0 picks the read (bit 0: type-checked); the rest is the object's bytes. Run with
// QUELT_FUZZ_WRITE_SEEDS=<folder> the target writes its seeds there: the default element, one with
// an inset and borders, one with borders past its texture.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "Fuzz/FuzzObjectTarget.h"
#include "Fuzz/FuzzTransfers.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/GfxDevice/Interface/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/Null/NullGfxDevice.h"
#include "Runtime/GfxDevice/ShaderState/GlobalShaderState.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Core/DrawTexture.h"
#include "Runtime/Rendering/Core/ScreenTextureMesh.h"
#include "Runtime/Rendering/GUI/GUIElementRegistry.h"
#include "Runtime/Rendering/GUI/GUILayer.h"
#include "Runtime/Rendering/GUI/GUITexture.h"
#include "Runtime/Rendering/Textures/Texture2D.h"

namespace
{
const Rectf kGUITextureFuzzCamera(0.0f, 0.0f, 800.0f, 600.0f);

struct GUITextureFuzzState
{
    GUITextureFuzzState()
    {
        FillNullGpuCapabilities(GetGpuCapabilities());
        device = CreateNullGfxDevice();
        SetGfxDevice(device);
        SetExecutingGfxDevice(device);
        GUILayer::InitializeClass();
        camera = static_cast<Camera*>(CreateObjectOfType(Camera::GetClassTypeRecord()));
        if (camera != nullptr)
            camera->Reset();
        texture = static_cast<Texture2D*>(CreateObjectOfType(Texture2D::GetClassTypeRecord()));
        if (texture != nullptr && texture->CreatePixelStorage(16, 8, 4, 0, 1, 1, 0))
            texture->Apply(false, false);
    }

    NullGfxDevice* device = nullptr;
    Camera* camera = nullptr;
    Texture2D* texture = nullptr;
    FuzzObjectTarget<GUITexture> element {"GUITexture", FuzzObjectReset::kBeforeEachRead};
};

void CheckGUITextureGrid(GUITexture& element)
{
    const Rectf rect = element.GetScreenRect(kGUITextureFuzzCamera);
    const float x0 = GUITexture::SnapEdge(rect.x), x1 = GUITexture::SnapEdge(rect.x + rect.width);
    const float y0 = GUITexture::SnapEdge(rect.y), y1 = GUITexture::SnapEdge(rect.y + rect.height);
    GUITextureVertex vertices[16];
    uint16_t indices[54];
    GUITexture::BuildGrid(x0, y0, x1, y1, element.GetLeftBorder(), element.GetRightBorder(), element.GetTopBorder(),
        element.GetBottomBorder(), element.GetTextureWidth(), element.GetTextureHeight(), 0xFFFFFFFFu, vertices, indices);
    for (const GUITextureVertex& vertex : vertices)
    {
        QUELT_FUZZ_CHECK(vertex.u >= 0.0f && vertex.u <= 1.0f && vertex.v >= 0.0f && vertex.v <= 1.0f,
            "a texture coordinate lies outside the texture");
    }
    for (const uint16_t index : indices)
        QUELT_FUZZ_CHECK(index < 16, "an index lies past the grid");
    const bool finite = std::isfinite(x0) && std::isfinite(x1) && std::isfinite(y0) && std::isfinite(y1);
    if (!finite || x1 < x0 || y1 < y0 || x1 - x0 > 1e6f || y1 - y0 > 1e6f)
        return;
    for (int32_t row = 0; row < 4; ++row)
        for (int32_t column = 1; column < 4; ++column)
        {
            QUELT_FUZZ_CHECK(vertices[row * 4 + column].x >= vertices[row * 4 + column - 1].x, "the grid's columns fold over");
            QUELT_FUZZ_CHECK(vertices[column * 4 + row].y >= vertices[(column - 1) * 4 + row].y, "the grid's rows fold over");
        }
    QUELT_FUZZ_CHECK(vertices[0].x == x0 && vertices[15].x == x1 && vertices[0].y == y0 && vertices[15].y == y1,
        "the grid leaves the snapped rectangle");
}

void WriteSeeds(GUITextureFuzzState& state, const std::string& folder)
{
    GUITexture& element = *state.element.read;
    element.Reset();
    WriteFuzzSeedFile(folder, "default-binary", 0, WriteFuzzRoot(element, "GUITexture"));
    WriteFuzzSeedFile(folder, "default-type-checked", 1, WriteFuzzRoot(element, "GUITexture"));
    element.SetPixelInset(Rectf(10.0f, 20.0f, -20.0f, -40.0f));
    element.SetBorders(4, 4, 2, 2);
    element.SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 0.5f));
    WriteFuzzSeedFile(folder, "inset-borders-binary", 0, WriteFuzzRoot(element, "GUITexture"));
    WriteFuzzSeedFile(folder, "inset-borders-type-checked", 1, WriteFuzzRoot(element, "GUITexture"));
    element.SetBorders(1000, -5, 1 << 30, 7);
    WriteFuzzSeedFile(folder, "borders-past-texture-binary", 0, WriteFuzzRoot(element, "GUITexture"));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    GUITextureFuzzState& state = FuzzObjectState<GUITextureFuzzState>();
    if (const char* folder = std::getenv("QUELT_FUZZ_WRITE_SEEDS"))
    {
        WriteSeeds(state, folder);
        std::_Exit(0);
    }
    if (size == 0)
        return 0;
    const bool typeChecked = (data[0] & 1) != 0;
    GUITexture& element = *state.element.read;
    if (!state.element.RoundTrip(typeChecked, data + 1, size - 1))
        return 0;
    // The stored reference may name any object: the element draws the target's own texture.
    element.SetTexture(state.texture);
    CheckGUITextureGrid(element);
    GUIElementRegistry& registry = *GUIElementRegistry::Get();
    registry.QueueAdd(element.GetInstanceID());
    if (state.camera != nullptr)
        GUILayer::Render(*state.camera, ~0u, GetGlobalShaderState(), kGUITextureFuzzCamera);
    registry.QueueRemove(element.GetInstanceID());
    registry.ApplyPendingChanges();
    QUELT_FUZZ_CHECK(GetMemoryLabelLiveBytes(kMemTempJobAlloc) == 0, "a GUI draw left per-frame memory behind");
    return 0;
}
