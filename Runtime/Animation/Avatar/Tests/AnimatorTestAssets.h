#pragma once
// Test and tool support: the assets a real Animator plays, made the way a load makes them. Clip
// assets hold named-curve clips (and their events) read in through the clip's transfer; a
// controller asset plays them by the clip indices of a controller build; the procedural humanoid
// stands as GameObjects with an avatar built over them. The object model must be up (classes
// registered, a playable graph manager for the Animators' graphs).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Animation/Avatar/Tests/NamedCurveClip.h"
#include "Runtime/Animation/Blobs/ChainedBlobAllocator.h"
#include "Runtime/Animation/StateMachine/Tests/ControllerBuilder.h"

class AnimationClip;
class AnimatorController;
class Avatar;
class GameObject;
struct HumanoidRigNodes;

/// An event of a named-curve clip: its clip time in seconds and its arguments.
struct NamedClipEvent
{
    float time = 0.0f;
    std::string name;
    float floatParameter = 0.0f;
    int32_t intParameter = 0;
    std::string stringParameter;
};

struct NamedCurveClipDescription
{
    std::string name;
    std::vector<NamedCurve> curves;
    bool loop = true;
    std::vector<NamedClipEvent> events;
};

/// A clip asset (not legacy) of `description`; null with `error` set when its curves do not build.
AnimationClip* MakeNamedCurveClipAsset(const NamedCurveClipDescription& description, std::string& error);

/// A controller asset over `build` whose clip index i plays the clip asset made of `clips[i]`. The
/// controller, its constant and the clips go with it.
class NamedCurveController
{
public:
    NamedCurveController(const ControllerBuild& build, const std::vector<NamedCurveClipDescription>& clips,
        const char* name = "Controller");
    /// The same over clip assets the caller made some other way; they go with the controller.
    NamedCurveController(const ControllerBuild& build, std::vector<AnimationClip*> clips, const char* name);
    ~NamedCurveController();
    NamedCurveController(const NamedCurveController&) = delete;
    NamedCurveController& operator=(const NamedCurveController&) = delete;

    /// Null when a clip did not build (Error() says why).
    AnimatorController* Controller() const { return m_Controller; }
    const std::string& Error() const { return m_Error; }
    AnimationClip* Clip(size_t index) const { return m_Clips[index]; }
    /// The constant the controller borrows.
    ControllerConstant& Constant() { return m_Built->Constant(); }

private:
    void Assemble(const ControllerBuild& build, const char* name);

    ChainedBlobAllocator m_Blobs{kMemAnimation};
    std::unique_ptr<BuiltController> m_Built;
    std::vector<AnimationClip*> m_Clips;
    AnimatorController* m_Controller = nullptr;
    std::string m_Error;
};

/// Makes a GameObject named `name` below `parent` (null: a root).
using MakeGameObjectFunction = std::function<GameObject&(const char* name, GameObject* parent)>;

/// The nodes of `rig` as GameObjects made by `make` (node 0 the root), in their rest pose, and a
/// human avatar built over them with each human bone the rig has a node of that name for (the
/// caller destroys both). Null with `error` set when the avatar builder refuses it; `root` is set
/// once the GameObjects exist.
Avatar* MakeHumanoid(const HumanoidRigNodes& rig, const MakeGameObjectFunction& make, GameObject*& root, std::string& error);
/// The same over the procedural humanoid of the avatar tests.
Avatar* MakeProceduralHumanoid(const MakeGameObjectFunction& make, GameObject*& root, std::string& error);
