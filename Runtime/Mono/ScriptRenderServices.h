#pragma once
// How script behaviours take part in rendering without the scripting layer knowing cameras or the
// render manager: the camera of a behaviour's GameObject keeps image effects (OnRenderImage) and
// the render manager keeps a list of behaviours whose OnRenderObject it calls. The rendering
// subsystem installs these services; while none are installed behaviours register nothing.
// Main thread.
#include <cstdint>

class Component;
class GameObject;
class Object;
struct BehaviourListNode;

/// Called by a camera with the effect's user data and its source and destination textures (render
/// textures; null for the back buffer or a temporary the pool could not supply).
using RenderImageCallback = void (*)(Object* userData, Object* source, Object* destination);

/// One image effect of a camera: `userData` is the registering behaviour (native effects may pass
/// another component of the camera's GameObject, or null); removal matches it and the callback.
struct ScriptImageEffect
{
    Object* userData = nullptr;
    RenderImageCallback callback = nullptr;
    /// The effect turns a high-dynamic-range picture into a low one.
    uint8_t transformsToLDR = 0;
    /// The effect runs after opaque geometry.
    uint8_t opaque = 0;
};

struct ScriptRenderServices
{
    /// The Camera component of the GameObject, or null.
    Component* (*findCamera)(GameObject& gameObject) = nullptr;
    /// Appends an image effect to the camera's list.
    void (*addImageEffect)(Component& camera, const ScriptImageEffect& effect) = nullptr;
    /// Removes the camera's image effect of that behaviour and callback.
    void (*removeImageEffect)(Component& camera, const ScriptImageEffect& effect) = nullptr;
    /// The head of the render manager's circular OnRenderObject list (its nodes' owners are the
    /// behaviours it calls CallOnRenderObject on, in list order).
    BehaviourListNode* (*getOnRenderObjectList)() = nullptr;
};

/// Installs the services (null: none). Main thread, start-up.
void SetScriptRenderServices(const ScriptRenderServices* services);
/// The installed services, or null while none are.
const ScriptRenderServices* GetScriptRenderServices();
