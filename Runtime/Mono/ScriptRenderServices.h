#pragma once
// How script behaviours take part in rendering without the scripting layer knowing cameras or the
// render manager: the camera of a behaviour's GameObject keeps image effects (OnRenderImage) and
// the render manager keeps a list of behaviours whose OnRenderObject it calls. The rendering
// subsystem installs these services; while none are installed behaviours register nothing.
// Main thread.
class Component;
class GameObject;
class Object;
struct BehaviourListNode;

/// Called by a camera with its source and destination textures for one image effect.
using RenderImageCallback = void (*)(Object& behaviour, Object* source, Object* destination);

/// One image effect of a camera: removal matches the behaviour and the callback.
struct ScriptImageEffect
{
    Object* behaviour = nullptr;
    RenderImageCallback callback = nullptr;
    bool transformsToLDR = false;
    bool opaque = false;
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
