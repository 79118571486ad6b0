/*
 * Registers three vertex layouts with their channel masks during static initialisation and later
 * turns them into device declarations. The inner layout pointer is filled by a separate resolve
 * step, which has to run before a declaration can be had.
 */
#include "Runtime/Rendering/Core/StaticDrawLayouts.h"

#include "Runtime/GfxDevice/Interface/GfxDevice.h"
#include "Runtime/GfxDevice/Caps/GraphicsCaps.h"
#include "Runtime/Rendering/Meshes/VertexLayout.h"

namespace
{
// These stand above the registration object because objects of one source file are constructed in
// order, so the layouts exist before its constructor hands them out.
StaticVertexLayout g_UnitQuadLayout;
StaticVertexLayout g_LineGeometryLayout;
StaticVertexLayout g_LineGeometryLitLayout;

struct CoreDrawLayoutRegistration
{
    CoreDrawLayoutRegistration()
    {
        RegisterStaticVertexLayout(g_UnitQuadLayout, kUnitQuadChannels);
        RegisterStaticVertexLayout(g_LineGeometryLayout, kLineGeometryChannels);
        RegisterStaticVertexLayout(g_LineGeometryLitLayout, kLineGeometryLitChannels);
    }
} g_CoreDrawLayoutRegistration;
} // namespace

StaticVertexLayout& GetUnitQuadLayout()
{
    return g_UnitQuadLayout;
}

StaticVertexLayout& GetLineGeometryLayout(bool withNormalsAndTangents)
{
    return withNormalsAndTangents ? g_LineGeometryLitLayout : g_LineGeometryLayout;
}

VertexDeclaration* GetStaticLayoutDeclaration(GfxDevice& device, const StaticVertexLayout& layout, uint32_t requested)
{
    if (layout.layout == nullptr)
        return nullptr;
    const VertexChannelLayout elements =
        layout.layout->BuildDeclarationElements(GetGpuCapabilities().defaultStreamChannels, requested, nullptr, false);
    return device.GetVertexDeclaration(elements);
}
