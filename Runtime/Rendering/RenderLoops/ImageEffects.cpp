#include "Runtime/Rendering/RenderLoops/ImageEffects.h"

#include "Runtime/Memory/Containers/DynamicArrayEdits.h"
#include "Runtime/Objects/BaseLevels/Component.h"
#include "Runtime/Objects/GameObject/GameObject.h"

namespace
{
bool SameImageFilter(const ImageFilter& a, const ImageFilter& b)
{
    return a.userData == b.userData && a.callback == b.callback;
}

/// The position of the effect's behaviour among its GameObject's components; -1 when it is no
/// component, has no GameObject or is not among its components.
int32_t ImageFilterComponentIndex(const ImageFilter& filter)
{
    Object* object = filter.userData;
    if (object == nullptr || !object->IsDerivedFrom(*Component::GetClassTypeRecord()))
        return -1;
    const Component* component = static_cast<const Component*>(object);
    const GameObject* gameObject = component->GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetComponentIndex(component) : -1;
}
} // namespace

ImageFilters::ImageFilters(MemLabelIdentifier label) : m_Lists{dynamic_array<ImageFilter>(label), dynamic_array<ImageFilter>(label)} {}

void ImageFilters::AddImageFilter(const ImageFilter& filter)
{
    // A behaviour registers again when it is enabled again or its attributes changed: it keeps one
    // entry, which may move to the other list.
    RemoveImageFilter(filter);
    dynamic_array<ImageFilter>& list = m_Lists[filter.opaque != 0 ? kOpaqueList : kFinalList];
    const int32_t index = ImageFilterComponentIndex(filter);
    size_t position = 0;
    for (size_t i = list.size(); i-- > 0;)
    {
        const int32_t present = ImageFilterComponentIndex(list[i]);
        if (present < 0 || index >= present)
        {
            position = i + 1;
            break;
        }
    }
    list.push_back(filter);
    MoveArrayElement(list, list.size() - 1, position);
}

void ImageFilters::RemoveImageFilter(const ImageFilter& filter)
{
    for (dynamic_array<ImageFilter>& list : m_Lists)
    {
        for (size_t i = list.size(); i-- > 0;)
        {
            if (SameImageFilter(list[i], filter))
                EraseArrayElement(list, i);
        }
    }
}

bool ImageFilters::IsRegistered(int32_t list, const ImageFilter& filter) const
{
    for (const ImageFilter& present : m_Lists[list])
    {
        if (SameImageFilter(present, filter))
            return true;
    }
    return false;
}
