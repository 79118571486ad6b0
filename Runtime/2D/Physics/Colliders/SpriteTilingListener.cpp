/*
 * Keeps a collider's tiling switch and record up to date with a SpriteRenderer.
 * StoreTilingProperty alone decides what counts as a change; OnTilingPropertyChange notifies on
 * its result, while UpdateFromRenderer drops it and leaves any rebuild to its caller.
 */
#include "Runtime/2D/Physics/Colliders/SpriteTilingListener.h"

#include "Runtime/Math/Geometry/AABB.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Rendering/Renderers/Renderer.h"

namespace
{
SpriteRenderer* FindTilingSpriteRenderer(const Component& collider)
{
    const GameObject* gameObject = collider.GetGameObjectPtr();
    if (gameObject == nullptr)
        return nullptr;
    return static_cast<SpriteRenderer*>(FindComponentOfType(*gameObject, *SpriteRenderer::GetClassTypeRecord()));
}
} // namespace

void SpriteTilingListener::SetAutoTiling(bool autoTiling)
{
    if (autoTiling == m_AutoTiling)
        return;
    // Stored before the call, because the rebuild it starts reads the switch through
    // IsTilingActive.
    m_AutoTiling = autoTiling;
    OnTilingChanged();
}

bool SpriteTilingListener::StoreTilingProperty(const SpriteTilingProperty* property)
{
    if (property == nullptr)
    {
        // Only the draw mode changes; border, sizes and the other fields keep their last values.
        m_SpriteTilingProperty.drawMode = kSpriteDrawModeSimple;
        return true;
    }
    if (*property == m_SpriteTilingProperty)
        return false;
    m_SpriteTilingProperty = *property;
    return true;
}

void SpriteTilingListener::OnTilingPropertyChange(const SpriteTilingProperty* property)
{
    if (StoreTilingProperty(property))
        OnTilingChanged();
}

void SpriteTilingListener::UpdateFromRenderer(const Component& collider)
{
    const SpriteRenderer* renderer = FindTilingSpriteRenderer(collider);
    if (renderer == nullptr)
        return;
    SpriteTilingProperty current;
    renderer->GetSpriteTilingProperty(current);
    StoreTilingProperty(&current);
}

bool SpriteTilingListener::GetRendererBounds(const Component& collider, AABB& bounds)
{
    GameObject* gameObject = collider.GetGameObjectPtr();
    if (gameObject == nullptr)
        return false;
    // A sprite renderer wins over other renderers, and its bounds are accepted even when they are
    // zero.
    if (const SpriteRenderer* renderer = FindTilingSpriteRenderer(collider))
    {
        bounds = renderer->GetSpriteBounds(renderer->GetDrawMode());
        return true;
    }
    bounds = GetRendererWorldBounds(*gameObject);
    const AABB& none = AABB::zero;
    // Bounds with both centre and extent exactly zero mean that nothing was found; a zero extent
    // away from the origin still counts.
    return !(bounds.m_Center == none.m_Center && bounds.m_Extent == none.m_Extent);
}
