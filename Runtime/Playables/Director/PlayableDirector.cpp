/*
 * Runs a playable asset as a graph owned by one component. Playing the director, or adding it to
 * the manager in the playing state, builds the graph from the asset, binds its outputs to objects
 * found through m_SceneBindings and starts it. The graph is disposable: m_CurrentTime and
 * m_CurrentState carry the position and the wish to play from one graph to the next. ClearGraph
 * leaves that pair alone, so code that needs the live position saves it before tearing down.
 * GetState asks the graph and not m_CurrentState, so the two can differ.
 */
#include "Runtime/Playables/Director/PlayableDirector.h"

#include <limits>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/Core/Services/ModuleInterfaceBases.h"
#include "Runtime/Core/Services/ModuleInterfaces.h"
#include "Runtime/Memory/Hashing/PropertyNameId.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Objects/GameObject/GameObject.h"
#include "Runtime/Objects/Messages/EngineMessages.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Objects/Object/WorldState.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Playables/Assets/PlayableAssetCalls.h"
#include "Runtime/Playables/Graph/Playable.h"
#include "Runtime/Playables/Graph/PlayableGraph.h"
#include "Runtime/Playables/Manager/PlayableGraphManager.h"
#include "Runtime/Playables/Outputs/ScriptPlayableOutput.h"

namespace
{
constexpr PersistentTypeID kPlayableDirectorClassID = 320;
constexpr PersistentTypeID kGameObjectClassID = 1;
constexpr PersistentTypeID kAudioSourceClassID = 82;
constexpr PersistentTypeID kAnimatorClassID = 95;
// The late-update list orders by key; the director comes before every keyed behaviour.
constexpr int32_t kDirectorLateUpdateKey = -1;
// Deactivation modes with either low bit set are on the way to destruction.
constexpr int32_t kDeactivateForDestructionBits = 3;

// Whether the object is of the class or derives from it; false while the class is not registered
// (its module is not part of the player).
bool IsOfClass(const Object* object, PersistentTypeID classID)
{
    if (object == nullptr)
        return false;
    const TypeRecord* type = FindTypeByPersistentID(classID);
    return type != nullptr && object->IsDerivedFrom(*type);
}

// Drops the whole graph without saving its position, so GetTime falls back to the last stored
// m_CurrentTime.
void HandleDeletedMotion(Object* receiver, int32_t messageIndex, MessageData* data)
{
    (void)messageIndex;
    (void)data;
    auto* director = static_cast<PlayableDirector*>(receiver);
    if (director->GetGraph().IsValid())
        director->ClearGraph();
}
} // namespace

void PlayableDirector::InitializeClass()
{
    GetMessageHandlerTable().RegisterHandler(*GetClassTypeRecord(), g_OnDidDeleteMotionMessage, &HandleDeletedMotion,
        nullptr);
}

// The director module's registration registers the class: it has no registrar of its own.
QUELT_IMPLEMENT_MODULE_CATALOGUE_CLASS(PlayableDirector, kPlayableDirectorClassID)

void PlayableDirector::RegisterClass()
{
    RegisterCatalogueClass(kPlayableDirectorClassID, &PlayableDirector::CreateInstance,
        int32_t(sizeof(PlayableDirector)), ClassCallbacks{&PlayableDirector::InitializeClass, nullptr, nullptr});
}

PlayableDirector::PlayableDirector(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode)
{
}

PlayableDirector::~PlayableDirector() = default;

void PlayableDirector::CheckConsistency()
{
    Super::CheckConsistency();
    const int32_t asset = m_PlayableAsset.m_InstanceID;
    // Only an ID that resolves to something other than a playable asset is zeroed. An ID that
    // resolves to nothing is kept, and AssetResolves tests it again at each use.
    if (DereferencePPtr(asset) != nullptr && !IsPlayableAsset(asset))
        m_PlayableAsset.m_InstanceID = 0;
}

void PlayableDirector::ApplyLoadedState(int32_t mode)
{
    // Only a live root needs the wrap mode pushed into it; a graph built later takes it in
    // InstantiateGraph.
    if (mode == 0 && m_Graph.IsValid())
        if (Playable* root = ResolvePlayableHandle(m_RootPlayable))
            root->SetExtrapolation(m_WrapMode);
    m_CurrentTime = m_InitialTime;
    // AddToManager reads this state, so an initial state of kPlaying is what starts a freshly
    // loaded director by itself.
    m_CurrentState = m_InitialState;
    Super::ApplyLoadedState(mode);
}

void PlayableDirector::AddToManager()
{
    if (IsWorldPlaying())
        if (BehaviourManager* manager = GetLateUpdateBehaviourManager())
            manager->AddBehaviour(m_LateUpdateNode, kDirectorLateUpdateKey);
    if (m_CurrentState != kPlaying)
        return;
    // A graph that was only stopped by disabling the director is still valid here and is reused;
    // after a deactivation it is gone and is rebuilt at m_CurrentTime.
    if (!m_Graph.IsValid() && AssetResolves())
        InstantiateGraph();
    if (m_Graph.IsValid())
        Play();
}

void PlayableDirector::RemoveFromManager()
{
    if (BehaviourManager* manager = GetLateUpdateBehaviourManager())
        manager->RemoveBehaviour(m_LateUpdateNode);
    // Disabled rather than deactivated: the graph waits, stopped, for the director to come back.
    if (m_Graph.IsValid() && !GetEnabled())
    {
        // Saving has to come before Stop: SaveGraphState asks the graph whether it is playing, and
        // a stopped graph would be recorded as kPaused, so enabling the director again would not
        // resume it.
        SaveGraphState();
        ResolvePlayableGraphHandle(m_Graph)->Stop();
    }
}

void PlayableDirector::Deactivate(int32_t deactivationMode)
{
    // Mode 2 gives 2 & 3 = 2 and resets to the initial values; mode 4 gives 4 & 3 = 0 and keeps
    // the live position for the next activation.
    if ((deactivationMode & kDeactivateForDestructionBits) != 0)
    {
        m_CurrentState = m_InitialState;
        m_CurrentTime = m_InitialTime;
    }
    else if (m_Graph.IsValid())
    {
        // Must run before ClearGraph, which nulls the two handles the position and the state are
        // read through.
        SaveGraphState();
    }
    if (m_Graph.IsValid())
        ClearGraph();
    Super::Deactivate(deactivationMode);
}

void PlayableDirector::ReleaseBeforeDestroy()
{
    m_BoundAnimators.Clear();
    if (m_Graph.IsValid())
        ClearGraph();
    Super::ReleaseBeforeDestroy();
}

// Needs a valid m_Graph, which is dereferenced unchecked; both callers test it first. When the
// root no longer resolves, the stored time stays as it was.
void PlayableDirector::SaveGraphState()
{
    if (const Playable* root = ResolvePlayableHandle(m_RootPlayable))
        m_CurrentTime = root->GetTime();
    m_CurrentState = ResolvePlayableGraphHandle(m_Graph)->IsPlaying() ? kPlaying : kPaused;
}

bool PlayableDirector::IsGameObjectActive() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr && gameObject->IsActiveInHierarchy();
}

bool PlayableDirector::IsActiveAndEnabled() const
{
    return IsGameObjectActive() && GetEnabled();
}

bool PlayableDirector::AssetResolves() const
{
    return DereferencePPtr(m_PlayableAsset.m_InstanceID) != nullptr;
}

// Leaves either a complete graph that has not been started, or a null m_Graph; callers test the
// handle again before playing.
void PlayableDirector::InstantiateGraph()
{
    if (m_Graph.IsValid())
        ClearGraph();
    m_Graph = GetPlayableGraphManager().CreateGraph();
    PlayableGraph& graph = *ResolvePlayableGraphHandle(m_Graph);
    graph.SetUpdateMode(m_DirectorUpdateMode);
    // Scripts resolving the exposed references of the graph's playables reach this director.
    graph.SetResolver(GetOrCreateManagedWrapper(this));

    double duration = std::numeric_limits<double>::infinity();
    const PlayableHandle root = CreateRootPlayable(graph, duration);
    Playable* rootPlayable = ResolvePlayableHandle(root);
    if (rootPlayable == nullptr)
    {
        // The handle is nulled along with the graph, so Play and AddToManager find no valid graph
        // and start nothing.
        GetPlayableGraphManager().DestroyGraph(m_Graph);
        m_Graph = kNullPlayableGraphHandle;
        ReportLogEntry("PlayableAsset returned a null Playable on Instantiate", 0, "", 0, kLogModeError);
        return;
    }
    m_RootPlayable = root;
    // Picks up the time saved by an earlier graph or set through SetTime while there was none.
    rootPlayable->SetTime(m_CurrentTime);
    rootPlayable->SetExtrapolation(m_WrapMode);
    rootPlayable->SetDuration(duration);

    BindOutputs();
    if (graph.GetOutputCount() > 0)
        return;
    // The asset made no output: the root feeds a script output of its own, bound from the next
    // BindOutputs on.
    auto* output = CreatePlayableOutput<ScriptPlayableOutput>(graph, Crc32OfText("root"));
    output->Handle();
    // The asset itself becomes the binding key of this output: BindOutputs looks for a scene
    // binding whose key is the asset's instance ID.
    if (AssetResolves())
        output->SetReferenceObject(m_PlayableAsset.m_InstanceID);
    output->SetSourcePlayable(rootPlayable);
    output->SetSourceInputPort(-1);
}

// Returns the null handle when the asset is not a playable asset or its playable does not resolve;
// InstantiateGraph turns both into the same logged error.
PlayableHandle PlayableDirector::CreateRootPlayable(PlayableGraph& graph, double& duration)
{
    const int32_t asset = m_PlayableAsset.m_InstanceID;
    if (!IsPlayableAsset(asset))
        return kNullPlayableHandle;
    duration = std::numeric_limits<double>::infinity();
    const PlayableHandle handle = CreatePlayableFromAsset(asset, graph.Handle(), GetGameObjectPtr());
    Playable* playable = ResolvePlayableHandle(handle);
    if (playable == nullptr)
        return kNullPlayableHandle;
    // The asset's duration wins over the playable's. An asset reporting 5.0 sets the playable to
    // 5.0; if it reports none and the playable says 8.0, the caller gets 8.0.
    if (GetPlayableAssetDuration(asset, duration))
        playable->SetDuration(duration);
    else
        duration = playable->GetDuration();
    return handle;
}

void PlayableDirector::ClearGraph()
{
    PlayableGraph* graph = ResolvePlayableGraphHandle(m_Graph);
    if (graph != nullptr)
    {
        // Animation and audio targets are detached while the outputs still exist, since destroying
        // the graph alone is not relied on to release them.
        graph->ForEachOutput([](PlayableOutput& output) {
            if (output.GetKind() == kPlayableKindAnimation)
                GetAnimationModuleInterface().SetAnimationOutputTarget(output, nullptr);
            else if (output.GetKind() == kPlayableKindAudio)
                GetAudioModuleInterface().SetAudioOutputTarget(output, 0);
        });
        GetPlayableGraphManager().DestroyGraph(m_Graph);
    }
    m_RootPlayable = kNullPlayableHandle;
    m_Graph = kNullPlayableGraphHandle;
}

void PlayableDirector::BindOutputs()
{
    PlayableGraph* graph = ResolvePlayableGraphHandle(m_Graph);
    if (graph == nullptr)
        return;
    // Links are collected afresh on every call, so animators that are no longer bound do not stay
    // linked.
    m_BoundAnimators.Clear();
    graph->ForEachOutput([this](PlayableOutput& output) {
        const Object* reference = DereferencePPtr(output.GetReferenceObject());
        // An output whose reference object does not resolve has no key to look up, and keeps
        // whatever target it had.
        if (reference == nullptr || reference->GetInstanceID() == 0)
            return;
        const int32_t key = reference->GetInstanceID();
        switch (output.GetKind())
        {
        case kPlayableKindAnimation:
        {
            Object* animator = ResolveAnimatorBinding(key);
            // A null animator is passed on deliberately: it clears the target of an output whose
            // binding is gone.
            GetAnimationModuleInterface().SetAnimationOutputTarget(output, animator);
            if (animator != nullptr)
                if (ObjectLinkList* users = GetAnimationModuleInterface().GetAnimatorUserList(*animator))
                    m_BoundAnimators.AddLink(*users);
            break;
        }
        case kPlayableKindAudio:
        {
            const Object* source = FindBindingValue(key);
            GetAudioModuleInterface().SetAudioOutputTarget(
                output, IsOfClass(source, kAudioSourceClassID) ? source->GetInstanceID() : 0);
            break;
        }
        case kPlayableKindScript:
        {
            const ScriptingObjectPtr managed = GetOrCreateManagedWrapper(FindBindingValue(key));
            // When no wrapper comes back, the output keeps the user data it already had.
            if (managed != nullptr)
                output.SetUserData(managed);
            break;
        }
        default:
            break;
        }
    });
}

// Null means either no entry for the key or an entry whose object does not resolve.
Object* PlayableDirector::FindBindingValue(int32_t keyID) const
{
    for (const DirectorGenericBinding& binding : m_SceneBindings)
        if (binding.key.m_InstanceID == keyID)
            return DereferencePPtr(binding.value.m_InstanceID);
    return nullptr;
}

// A binding may name the animator itself or the game object carrying it; for a game object its
// animator component is looked up. Any other object gives null.
Object* PlayableDirector::ResolveAnimatorBinding(int32_t keyID) const
{
    Object* value = FindBindingValue(keyID);
    if (IsOfClass(value, kGameObjectClassID))
    {
        const TypeRecord* animator = FindTypeByPersistentID(kAnimatorClassID);
        return animator != nullptr ? FindComponentOfType(*static_cast<GameObject*>(value), *animator) : nullptr;
    }
    return IsOfClass(value, kAnimatorClassID) ? value : nullptr;
}

// With kWrapFinish, a playing graph whose root is done is torn down and the director goes back to
// its initial time and state. In other wrap modes, or while the graph is stopped, nothing happens.
void PlayableDirector::HandleEndOfPlay()
{
    if (m_WrapMode != kWrapFinish)
        return;
    const PlayableGraph* graph = ResolvePlayableGraphHandle(m_Graph);
    if (graph == nullptr || !graph->IsPlaying())
        return;
    const Playable* root = ResolvePlayableHandle(m_RootPlayable);
    if (root == nullptr || !root->IsDone())
        return;
    m_CurrentState = m_InitialState;
    m_CurrentTime = m_InitialTime;
    ClearGraph();
}

void PlayableDirector::Play()
{
    // Comes first so that a finished graph is thrown away and rebuilt at m_InitialTime instead of
    // being played on from its end.
    HandleEndOfPlay();
    // Building needs only an active game object, while starting also needs the component enabled.
    // A disabled director can thus hold a graph that waits.
    if (!m_Graph.IsValid() && IsGameObjectActive() && AssetResolves())
        InstantiateGraph();
    if (m_Graph.IsValid() && GetEnabled())
        ResolvePlayableGraphHandle(m_Graph)->Play();
    // Set even when nothing could start, so that AddToManager starts the director once it is
    // enabled.
    m_CurrentState = kPlaying;
}

void PlayableDirector::Pause()
{
    // Without a graph the state is left alone too, so a director still waiting to be added keeps
    // its wish to play.
    if (PlayableGraph* graph = ResolvePlayableGraphHandle(m_Graph))
    {
        graph->Stop();
        m_CurrentState = kPaused;
    }
}

void PlayableDirector::Resume()
{
    // A finished director loses its graph here, and since Resume builds none, the call then has no
    // further effect.
    HandleEndOfPlay();
    if (m_Graph.IsValid() && IsActiveAndEnabled())
    {
        m_CurrentState = kPlaying;
        ResolvePlayableGraphHandle(m_Graph)->Play();
    }
}

void PlayableDirector::Stop()
{
    m_CurrentState = m_InitialState;
    // Discards a time given through SetTime as well: the next graph starts at m_InitialTime.
    m_CurrentTime = m_InitialTime;
    if (m_Graph.IsValid())
        ClearGraph();
}

void PlayableDirector::Evaluate()
{
    // Evaluating without a graph goes through Play, so on an enabled director it also leaves the
    // graph running.
    if (!m_Graph.IsValid())
        Play();
    // A step of 0.0 evaluates the graph at its present time without moving it on.
    if (PlayableGraph* graph = ResolvePlayableGraphHandle(m_Graph))
        graph->Evaluate(0.0);
}

void PlayableDirector::DeferredEvaluate()
{
    if (!IsActiveAndEnabled())
        return;
    // Unlike Evaluate, this builds the graph without starting it and leaves m_CurrentState
    // untouched.
    if (!m_Graph.IsValid() && AssetResolves())
        InstantiateGraph();
    if (PlayableGraph* graph = ResolvePlayableGraphHandle(m_Graph))
        graph->RequestDeferredEvaluate();
}

double PlayableDirector::GetTime() const
{
    // The root's clock is the live one; the stored time is only brought up to date by saves,
    // resets and SetTime.
    if (m_Graph.IsValid())
        if (const Playable* root = ResolvePlayableHandle(m_RootPlayable))
            return root->GetTime();
    return m_CurrentTime;
}

void PlayableDirector::SetTime(double time)
{
    // Stored as well as passed to the root, so a time set before the graph exists is applied when
    // it is built.
    m_CurrentTime = time;
    if (m_Graph.IsValid())
        if (Playable* root = ResolvePlayableHandle(m_RootPlayable))
            root->SetTime(time);
}

// kPlaying is reported only when all the tests pass: a graph exists, it still follows the
// director's update mode, the director is added to its manager, the root is not done and the graph
// is playing.
int32_t PlayableDirector::GetState() const
{
    const PlayableGraph* graph = ResolvePlayableGraphHandle(m_Graph);
    if (graph == nullptr)
        return kPaused;
    // A manual graph counts as paused only when the director asks for another mode; if both are
    // manual, the remaining tests decide.
    if (graph->GetUpdateMode() == kUpdateManual && m_DirectorUpdateMode != kUpdateManual)
        return kPaused;
    if (!IsAddedToManager())
        return kPaused;
    if (const Playable* root = ResolvePlayableHandle(m_RootPlayable); root != nullptr && root->IsDone())
        return kPaused;
    return graph->IsPlaying() ? kPlaying : kPaused;
}

// Asks the asset and not the graph, so it works before anything is built. An asset that gives no
// duration yields 0.0 here, although its graph would use the root playable's own duration.
double PlayableDirector::GetDuration() const
{
    double duration = 0.0;
    if (!AssetResolves() || !GetPlayableAssetDuration(m_PlayableAsset.m_InstanceID, duration))
        return 0.0;
    return duration;
}

// Tears the graph down even for the same ID and builds no new one; that waits for the next call
// that needs it. The stored time and state carry over to the new asset.
void PlayableDirector::SetPlayableAsset(int32_t instanceID)
{
    if (m_Graph.IsValid())
        ClearGraph();
    m_PlayableAsset.m_InstanceID = instanceID;
}

void PlayableDirector::SetWrapMode(int32_t mode)
{
    m_WrapMode = mode;
    if (Playable* root = ResolvePlayableHandle(m_RootPlayable))
        root->SetExtrapolation(mode);
}

// Keeps one entry per key by overwriting in place. A null value is stored as 0 and the entry
// stays: binding key 12 to 40 and then to null leaves 12 with 0, and HasSceneBinding still answers
// true. A live graph sees the change at the next BindOutputs.
void PlayableDirector::SetSceneBinding(Object* key, Object* value)
{
    if (key == nullptr)
        return;
    const int32_t keyID = key->GetInstanceID();
    const int32_t valueID = InstanceIDOrZero(value);
    for (DirectorGenericBinding& binding : m_SceneBindings)
    {
        if (binding.key.m_InstanceID == keyID)
        {
            binding.value.m_InstanceID = valueID;
            return;
        }
    }
    DirectorGenericBinding binding;
    binding.key.m_InstanceID = keyID;
    binding.value.m_InstanceID = valueID;
    m_SceneBindings.push_back(binding);
}

Object* PlayableDirector::FindSceneBinding(Object* key) const
{
    if (key == nullptr)
        return nullptr;
    const int32_t keyID = key->GetInstanceID();
    for (const DirectorGenericBinding& binding : m_SceneBindings)
    {
        if (binding.key.m_InstanceID == keyID)
            return DereferencePPtr(binding.value.m_InstanceID);
    }
    return nullptr;
}

// Tells a key stored with an empty or unresolvable value from a key never stored; FindSceneBinding
// returns null for both.
bool PlayableDirector::HasSceneBinding(Object* key) const
{
    if (key == nullptr)
        return false;
    const int32_t keyID = key->GetInstanceID();
    for (const DirectorGenericBinding& binding : m_SceneBindings)
    {
        if (binding.key.m_InstanceID == keyID)
            return true;
    }
    return false;
}
