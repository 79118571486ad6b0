/*
 * Keeps two parallel arrays in step: Add pushes one node and one box, and Resize deletes renderers
 * through the node pointers before shortening both.
 */
#include "Runtime/Rendering/Core/IntermediateRenderers.h"

#include "Runtime/Rendering/Core/IntermediateRenderer.h"

IntermediateRenderers::IntermediateRenderers() : m_Nodes(kMemDynamicArray), m_Bounds(kMemDynamicArray) {}

IntermediateRenderers::~IntermediateRenderers()
{
    Resize(0);
}

void IntermediateRenderers::Add(IntermediateRenderer& renderer)
{
    // Layer, mask, shadow mode and bounds are copied here, so later changes to the renderer do not
    // reach the list.
    CullingNode node(&renderer, renderer.GetLayer());
    node.m_SceneMask = renderer.GetSceneCullingMask();
    node.SetShadowCastingMode(renderer.GetShadowCastingMode());
    m_Nodes.push_back(node);
    m_Bounds.push_back(renderer.GetRendererData().m_WorldBounds);
}

void IntermediateRenderers::Resize(size_t count)
{
    // With five nodes and a count of 2, this deletes renderers 2, 3 and 4.
    for (size_t i = count; i < m_Nodes.size(); ++i)
    {
        delete m_Nodes[i].m_Renderer;
        m_Nodes[i].m_Renderer = nullptr;
    }
    if (count < m_Nodes.size())
        m_Nodes.resize_uninitialized(count);
    if (count < m_Bounds.size())
        m_Bounds.resize_uninitialized(count);
}

IntermediateRenderer& IntermediateRenderers::GetRenderer(size_t index) const
{
    return *static_cast<IntermediateRenderer*>(m_Nodes[index].m_Renderer);
}
