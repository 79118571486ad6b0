/*
 * Translates the behaviour's add and remove calls into AddCamera and RemoveCamera on the
 * FlareManager, looking the camera up on the layer's own GameObject each time and passing null
 * when there is no GameObject or no camera.
 */
#include "Runtime/Rendering/Lighting/FlareLayer.h"

#include "Runtime/Objects/BaseLevels/ObjectTransferInstantiation.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Lighting/FlareManager.h"

QUELT_IMPLEMENT_CATALOGUE_CLASS(FlareLayer, 124)

namespace
{
const Camera* FlareLayerCamera(const FlareLayer& layer)
{
    const GameObject* gameObject = layer.GetGameObjectPtr();
    if (gameObject == nullptr)
        return nullptr;
    return static_cast<const Camera*>(FindComponentOfType(*gameObject, *Camera::GetClassTypeRecord()));
}
} // namespace

FlareLayer::FlareLayer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode)
{
}

FlareLayer::~FlareLayer() = default;

void FlareLayer::AddToManager()
{
    FlareManager::Get().AddCamera(FlareLayerCamera(*this));
}

void FlareLayer::RemoveFromManager()
{
    // GetIfCreated rather than Get: a layer that leaves after the manager was destroyed must not
    // build a new one.
    if (FlareManager* manager = FlareManager::GetIfCreated())
        manager->RemoveCamera(FlareLayerCamera(*this));
}

template<class TransferFunction>
void FlareLayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

QUELT_IMPLEMENT_OBJECT_TRANSFERS(FlareLayer)
