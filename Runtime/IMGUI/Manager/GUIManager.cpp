/*
 * Runs script GUI code for input and repaint events, one display at a time. Two player-loop hooks
 * lead to DoGUI: ProcessInputEvents passes it queued events and RepaintDisplay passes it a Repaint
 * made from the last event. DoGUI lends the display's kept keyboard and window state to its
 * GUIState, runs the behaviours that do not use layout, lays out the others, sorts those by the
 * depth they set, and then sends them the event with the windows in between. Behaviours are
 * reached through the s_GUIBehaviourAccess table, while RunGUIPassForBehaviour supplies the begin
 * and end brackets around a single OnGUI. CreateGUIManager must come first, as both hooks do
 * nothing without a manager.
 */
#include "Runtime/IMGUI/Manager/GUIManager.h"

#include <new>

#include "Runtime/Core/Logging/LogEntry.h"
#include "Runtime/IMGUI/GUIWindows/GUIWindowState.h"
#include "Runtime/IMGUI/State/GUIControlIDList.h"
#include "Runtime/IMGUI/State/GUIDisplayIndexStack.h"
#include "Runtime/IMGUI/State/GUIManagedCalls.h"
#include "Runtime/IMGUI/State/NamedControls.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/Pools/FixedSizePool.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Objects/GameObject/CircularListLinks.h"
#include "Runtime/Objects/Object/ObjectRegistry.h"
#include "Runtime/Player/Input/InputEventQueue.h"
#include "Runtime/Player/InputManager/InputManager.h"
#include "Runtime/Player/Loop/PlayerLoopSlots.h"
#include "Runtime/Player/Time/TimeManager.h"
#include "artifacts/generated/common/runtime/Application/ScriptPlatformServices.h"

namespace
{
// After the fixed steps, before the scripts' Update: "immediate-mode GUI: per-frame step".
constexpr int32_t kGUIEventPassEntry = 56;
constexpr int32_t kCursorLockModeLocked = 1;

GUIManager* s_GUIManager = nullptr;
FixedSizePool* s_GUICalledBehaviourPool = nullptr;

// The MonoBehaviour side: DoGUI's (first, second, third) are (display index, layout flag, skin
// mode), and come back to the module's CallOnGUI in the order (third, state, first, second).
int32_t GetMonoGUITargetMask(BehaviourListNode& node)
{
    // The cast is unchecked, so this table is valid only for nodes whose owner is a MonoBehaviour.
    // Nodes with other owners need their own table through SetGUIBehaviourAccess.
    return static_cast<MonoBehaviour*>(node.owner)->GetGUITargetMask();
}
bool GetMonoUsesGUILayout(BehaviourListNode& node)
{
    return static_cast<MonoBehaviour*>(node.owner)->GetUseGUILayout();
}
int32_t GetMonoInstanceID(BehaviourListNode& node)
{
    return static_cast<MonoBehaviour*>(node.owner)->GetInstanceID();
}
bool DoMonoGUI(BehaviourListNode& node, int32_t displayIndex, int32_t layout, int32_t skinMode)
{
    return static_cast<MonoBehaviour*>(node.owner)->DoGUI(displayIndex, layout, skinMode) != 0;
}
ObjectGUIState* GetMonoGUIState(BehaviourListNode& node)
{
    return &static_cast<MonoBehaviour*>(node.owner)->GetOrCreateGUIState();
}

const GUIBehaviourAccess kMonoGUIBehaviourAccess{&GetMonoGUITargetMask, &GetMonoUsesGUILayout, &GetMonoInstanceID, &DoMonoGUI, &GetMonoGUIState};
const GUIBehaviourAccess* s_GUIBehaviourAccess = &kMonoGUIBehaviourAccess;

// Makes the pool on first use, so nodeSize counts only on that first call. The pointer is never
// reset: after DestroyGUIManager releases the chunks, a later manager gets the same pool object
// again.
FixedSizePool& GetGUICalledBehaviourPool(size_t nodeSize)
{
    if (s_GUICalledBehaviourPool == nullptr)
    {
        void* memory = AllocateMemory(sizeof(FixedSizePool), 16, kMemPoolAlloc);
        s_GUICalledBehaviourPool = new (memory) FixedSizePool(kMemPoolAlloc, "mempoolalloc", static_cast<uint32_t>(nodeSize), 32768, 16);
        RegisterFixedSizePool(s_GUICalledBehaviourPool);
    }
    return *s_GUICalledBehaviourPool;
}

// Yields 0 when there is no time manager, the same value GetLastInputEventTime gives for a display
// that has had no input.
float GetGUIRealtime()
{
    const TimeManager* time = GetTimeManagerForReading();
    return time != nullptr ? static_cast<float>(time->GetRealtimeSinceStartup()) : 0.0f;
}

// The loop takes plain function pointers, so this forwards to the global manager. The null test
// covers the time between installing the hook and making the manager in CreateGUIManager.
void ProcessGUIInputEventsEntry()
{
    if (s_GUIManager != nullptr)
        s_GUIManager->ProcessInputEvents();
}

void RepaintGUIDisplayEntry(int32_t displayIndex)
{
    if (s_GUIManager != nullptr)
        s_GUIManager->RepaintDisplay(displayIndex);
}
} // namespace

void SetGUIBehaviourAccess(const GUIBehaviourAccess* access)
{
    // Only the pointer is stored, so an installed table must outlive its use. Passing null goes
    // back to the built-in table, which keeps the pointer non-null for DoGUI's unchecked calls.
    s_GUIBehaviourAccess = access != nullptr ? access : &kMonoGUIBehaviourAccess;
}

// Looks the behaviour up by ID and never touches its node, because the node may have been
// destroyed together with the behaviour. An ID of 0 skips the lookup and counts as alive.
bool IsGUIBehaviourAlive(int32_t instanceID)
{
    return instanceID == 0 || FindRegisteredObject(instanceID) != nullptr;
}

// Opens the clip state, the GUI state and the managed GUI in that order and closes them in
// reverse. The opening calls must stay paired with the closing ones on both exits, or the next
// behaviour would start inside this one's clips and controls.
bool RunGUIPassForBehaviour(int32_t displayIndex, ObjectGUIState& objectGUIState, int32_t layout, int32_t skinMode,
    int32_t instanceID, GUIOnGUIInvoker invoker, void* userData)
{
    if (GetGUIControlCounters().guiSuspended)
        return false;
    GUIState* state = GetGUIState(displayIndex);
    if (state == nullptr)
        return false;
    GUIClipState& clip = state->GetClipState();
    clip.BeginOnGUI(state->GetEvent());
    state->BeginOnGUI(&objectGUIState);
    const GUIManagedCalls& calls = GetGUIManagedCalls();
    if (calls.beginGUI != nullptr)
        calls.beginGUI(skinMode, instanceID, layout);
    MonoObject* exception = nullptr;
    if (invoker != nullptr)
        invoker(userData, &exception);
    // A raised exception takes endGUIFromException in place of endGUI, and the clip state has its
    // own way out since the script may have left clips open. The exception is logged only if the
    // managed side did not report it as handled. The false result does not hide a used event from
    // DoGUI's main loop, which also tests the event type itself.
    if (exception != nullptr)
    {
        const bool handled = calls.endGUIFromException != nullptr && calls.endGUIFromException(exception);
        clip.EndThroughException();
        state->EndOnGUI();
        if (!handled && calls.logException != nullptr)
            calls.logException(exception, instanceID);
        return false;
    }
    if (calls.endGUI != nullptr)
        calls.endGUI(layout);
    state->EndOnGUI();
    clip.EndOnGUI(state->GetEvent());
    // The answer is read from the state's own event, since that is the one the OnGUI worked on.
    return state->GetEvent().type == InputEventType::Used;
}

GUIManager::GUIManager()
{
    // Both lists are circular with a head inside the manager, so an empty list is a head that
    // points to itself. The last events get a defined value because RepaintDisplay may copy one
    // before any input has arrived.
    CircularListLinks::MakeEmpty(m_Behaviours);
    m_CalledHead.prev = m_CalledHead.next = &m_CalledHead;
    for (int32_t d = 0; d < kGUIDisplayCount; ++d)
        m_LastEvent[d] = InputEvent(0);
}

GUIManager::~GUIManager()
{
    // Between hand-overs the manager owns these objects, SaveKeyboardState having taken them back
    // from the GUIState. They are destroyed by hand and returned under their memory label, not
    // with delete.
    for (KeyboardState& kept : m_KeyboardState)
    {
        if (kept.windowState != nullptr)
        {
            kept.windowState->~GUIWindowState();
            FreeMemory(kept.windowState, kMemEditorGui);
        }
        if (kept.namedControls != nullptr)
        {
            kept.namedControls->~NamedControls();
            FreeMemory(kept.namedControls, kMemEditorGui);
        }
        kept = KeyboardState();
    }
    // Gives the nodes back to the pool, so the pool must still hold its chunks here.
    // DestroyGUIManager therefore releases it only after deleting the manager.
    ClearCalledBehaviours();
    // The behaviours keep their nodes; they are cut loose from the head that dies here.
    CircularListLinks::CutLoose(m_Behaviours);
}

void GUIManager::RegisterOnGUIBehaviour(BehaviourListNode& node)
{
    // Unlinking the head would detach it from the nodes already registered. A node that is
    // registered twice is not duplicated but moves to the end of the order.
    if (&node == &m_Behaviours)
        return;
    node.Unlink();
    CircularListLinks::Append(m_Behaviours, node);
}

float GUIManager::GetLastInputEventTime(int32_t displayIndex) const
{
    return displayIndex >= 0 && displayIndex < kGUIDisplayCount ? m_LastInputEventTime[displayIndex] : 0.0f;
}

void GUIManager::SetLastInputEventTime(int32_t displayIndex)
{
    if (displayIndex >= 0 && displayIndex < kGUIDisplayCount)
        m_LastInputEventTime[displayIndex] = GetGUIRealtime();
}

void GUIManager::SetDidWindowsEatLastEvent(bool value)
{
    // The mask wraps the index into 0 to 7, so 9 would land on entry 1 and no index can leave the
    // array.
    m_DidWindowsEatLastEvent[GetCurrentDisplayIndex() & 7] = value;
}

bool GUIManager::GetDidWindowsEatLastEvent(int32_t displayIndex) const
{
    return displayIndex >= 0 && displayIndex < kGUIDisplayCount && m_DidWindowsEatLastEvent[displayIndex];
}

void GUIManager::ProcessInputEvents()
{
    InputEventQueue* queue = GetInputEventQueue();
    if (queue == nullptr)
        return;
    // Recorded before any event is removed, so the repaint pass still has the last event of a
    // display even if a behaviour uses it up. A display with no queued event keeps its earlier
    // one.
    for (int32_t d = 0; d < kGUIDisplayCount; ++d)
        if (const InputEvent* last = queue->FindLastEventForDisplay(d))
            m_LastEvent[d] = *last;
    dynamic_array<int32_t> used(kMemTempAlloc);
    const int32_t count = queue->GetEventCount();
    for (int32_t j = 0; j < count; ++j)
    {
        const InputEvent* queued = queue->GetEvent(j);
        if (queued == nullptr)
            continue;
        // DoGUI works on this copy and writes the resulting type into it, so the queued event
        // stays unchanged and Used is read from the copy below.
        InputEvent event(*queued);
        if (event.type == InputEventType::MouseMove)
            continue;
        if (event.type == InputEventType::MouseDown || event.type == InputEventType::MouseUp || event.type == InputEventType::KeyDown)
            SetLastInputEventTime(event.displayIndex);
        DoGUI(event, true);
        if (event.type == InputEventType::Used)
            used.push_back(j);
    }
    // Highest index first, so the lower recorded indices stay valid.
    for (size_t i = used.size(); i-- > 0;)
        queue->RemoveEvent(used[i]);
}

void GUIManager::RepaintDisplay(int32_t displayIndex)
{
    if (displayIndex < 0 || displayIndex >= kGUIDisplayCount)
        return;
    // Cleared ahead of the pass so that a value from an earlier repaint does not linger.
    if (InputManager* input = GetInputManagerPtr())
        input->textFieldInput = false;
    // Takes over position, modifiers and the rest of the last event, but replaces the type. The
    // stored event keeps its own type for later readers.
    InputEvent event(m_LastEvent[displayIndex]);
    event.displayIndex = displayIndex;
    event.type = InputEventType::Repaint;
    DoGUI(event, false);
}

// Moves the two pointers into the state instead of sharing them, so there is one owner at a time.
// Each call in DoGUI is matched by SaveKeyboardState before it returns; without that the kept
// window state and named controls would be lost to the manager.
void GUIManager::LoadKeyboardState(int32_t displayIndex, GUIState& state)
{
    KeyboardState& kept = m_KeyboardState[displayIndex];
    state.m_KeyboardControl = kept.keyboardControl;
    state.m_ShowKeyboardControl = kept.showKeyboardControl;
    state.m_WindowState = kept.windowState;
    state.m_NamedControls = kept.namedControls;
    kept.windowState = nullptr;
    kept.namedControls = nullptr;
}

void GUIManager::SaveKeyboardState(int32_t displayIndex, GUIState& state)
{
    KeyboardState& kept = m_KeyboardState[displayIndex];
    kept.keyboardControl = state.m_KeyboardControl;
    kept.showKeyboardControl = state.m_ShowKeyboardControl;
    kept.windowState = state.m_WindowState;
    kept.namedControls = state.m_NamedControls;
    state.m_WindowState = nullptr;
    state.m_NamedControls = nullptr;
    // The window state outlives the hand-over, but its references to managed objects are let go so
    // that it does not carry them into the next frame.
    if (kept.windowState != nullptr)
        kept.windowState->ReleaseManagedReferences();
}

void GUIManager::ClearCalledBehaviours()
{
    CalledBehaviour* node = m_CalledHead.next;
    while (node != &m_CalledHead)
    {
        // The next pointer is read first because the node's memory belongs to the pool again after
        // Deallocate.
        CalledBehaviour* following = node->next;
        s_GUICalledBehaviourPool->Deallocate(node);
        node = following;
    }
    m_CalledHead.prev = m_CalledHead.next = &m_CalledHead;
}

void GUIManager::AppendCalledBehaviour(int32_t depth, BehaviourListNode* behaviour, int32_t instanceID)
{
    void* memory = GetGUICalledBehaviourPool(sizeof(CalledBehaviour)).Allocate();
    // If the pool gives no memory the behaviour is left out of the list: it has had its layout
    // pass but misses the event in this hand-over.
    if (memory == nullptr)
        return;
    CalledBehaviour* node = new (memory) CalledBehaviour{m_CalledHead.prev, &m_CalledHead, depth, behaviour, instanceID};
    m_CalledHead.prev->next = node;
    m_CalledHead.prev = node;
}

void GUIManager::SortCalledBehaviours()
{
    // A stable insertion sort: equal depths keep their layout order, and the lists are short.
    CalledBehaviour* node = m_CalledHead.next;
    while (node != &m_CalledHead)
    {
        // Saved before the node moves, as its next pointer changes when it is relinked. Depths 2,
        // 0, 2, -1 become -1, 0, 2, 2, and the strict comparison above keeps the two entries of
        // depth 2 in their old order.
        CalledBehaviour* following = node->next;
        CalledBehaviour* before = node->prev;
        while (before != &m_CalledHead && before->depth > node->depth)
            before = before->prev;
        if (before != node->prev)
        {
            node->prev->next = node->next;
            node->next->prev = node->prev;
            node->prev = before;
            node->next = before->next;
            before->next->prev = node;
            before->next = node;
        }
        node = following;
    }
}

bool GUIManager::CallNode(const CalledBehaviour& node, int32_t displayIndex)
{
    // An earlier OnGUI in the same hand-over may have destroyed this behaviour, so the ID is
    // tested before the node is dereferenced.
    if (!IsGUIBehaviourAlive(node.instanceID))
        return false;
    return s_GUIBehaviourAccess->doGUI(*node.node, displayIndex, 1, 0);
}

// Steps must keep their order: load the kept state, run the non-layout behaviours, lay out the
// rest to learn their depths, dispatch by depth, handle tabbing, save. From the push onwards, both
// exits have to save the keyboard state and pop the display index.
void GUIManager::DoGUI(InputEvent& callerEvent, bool processEvent)
{
    const int32_t d = callerEvent.displayIndex;
    GUIState* statePointer = GetGUIState(d);
    if (statePointer == nullptr)
        return;
    GUIState& state = *statePointer;
    if (!PushDisplayIndex(d))
        return;
    // Without any OnGUI there is no managed GUI to tell about the event: games that never use the
    // GUI make no call into its assembly.
    if (CircularListLinks::IsEmpty(m_Behaviours))
        state.GetEvent() = callerEvent;
    else
        state.SetEvent(callerEvent);
    // A reference, not a copy: a type changed by an OnGUI or by the window code shows up here at
    // once, and the later tests rely on that.
    InputEvent& event = state.GetEvent();
    LoadKeyboardState(d, state);
    state.m_PixelsPerPoint = 1.0f;

    if (CircularListLinks::IsEmpty(m_Behaviours))
    {
        SaveKeyboardState(d, state);
        m_MouseUsedLastEvent = false;
        PopDisplayIndex();
        return;
    }
    // Moves the pointer far outside the display while the cursor is locked, so controls are not
    // hit at a stale position. Only the state's event changes, as the caller gets back nothing but
    // the type.
    if (GetScriptPlatformServices().GetCursorLockMode() == kCursorLockModeLocked)
        event.mousePosition = Vector2f(-10000.0f, -10000.0f);
    // Kept aside because the layout pass overwrites event.type and behaviours may turn it into
    // Used.
    const InputEventType startType = event.type;
    int32_t tabDirection = 0;
    if (event.type == InputEventType::KeyDown && (event.character == 9 || event.character == 25))
        tabDirection = (event.modifiers & kInputModifierShift) != 0 ? -1 : 1;

    // The safe walk: nodes go back to the list before they run, so a node unregistered by an OnGUI
    // is never reached and one registered during the walk waits for the next hand-over.
    // Instance IDs are taken now: an OnGUI may destroy a behaviour (and its node) before its turn.
    struct LayoutEntry
    {
        BehaviourListNode* node;
        int32_t instanceID;
    };
    dynamic_array<LayoutEntry> layoutNodes(kMemTempAlloc);
    bool used = false;
    BehaviourListNode walk(nullptr);
    CircularListLinks::MakeEmpty(walk);
    CircularListLinks::Splice(walk, m_Behaviours);
    while (!CircularListLinks::IsEmpty(walk))
    {
        BehaviourListNode& node = *walk.next;
        CircularListLinks::Unlink(node);
        CircularListLinks::Append(m_Behaviours, node);
        // For display 2 the tested bit is 4: a mask of 5 (displays 0 and 2) passes, a mask of 3
        // (displays 0 and 1) does not.
        if ((s_GUIBehaviourAccess->getTargetMask(node) & (1 << d)) == 0)
            continue;
        // Behaviours without layout run right here, in registration order and ahead of depth
        // sorting, until one of them uses the event. The others are only collected, because their
        // depth is unknown until their layout pass has run.
        if (s_GUIBehaviourAccess->usesGUILayout(node))
            layoutNodes.push_back(LayoutEntry{&node, s_GUIBehaviourAccess->getInstanceID(node)});
        else if (!used)
            used = s_GUIBehaviourAccess->doGUI(node, d, 0, 0);
    }
    CircularListLinks::CutLoose(walk);

    GUIWindowState* windows = state.GetWindowState();
    const bool hasModal = windows != nullptr && windows->HasModalWindow();
    // The list of the previous hand-over survives until here, and its node pointers may be out of
    // date by now.
    ClearCalledBehaviours();

    if (!layoutNodes.empty())
    {
        event.type = InputEventType::Layout;
        GUIWindowState::BeginWindows(state, true, !hasModal);
        for (const LayoutEntry& entry : layoutNodes)
        {
            if (IsGUIBehaviourAlive(entry.instanceID))
                s_GUIBehaviourAccess->doGUI(*entry.node, d, 1, 0);
            // The depth is read straight after the behaviour's own OnGUI, before the next one can
            // replace it in the shared state.
            AppendCalledBehaviour(state.m_Depth, entry.node, entry.instanceID);
        }
        // EndWindows runs here outside any behaviour's pass, so the clip state has to be opened
        // and closed around it.
        state.GetClipState().BeginOnGUI(event);
        GUIWindowState::EndWindows(state, !hasModal);
        state.GetClipState().EndOnGUI(event);
        SortCalledBehaviours();
        // An event a non-layout behaviour used stays used: the layout pass must not revive it.
        event.type = used ? InputEventType::Used : startType;
    }

    const bool haveCalled = m_CalledHead.next != &m_CalledHead;
    if (processEvent)
    {
        state.m_MouseUsed = m_MouseUsedLastEvent ? 1 : 0;
        if (haveCalled && !used)
        {
            bool windowsDone = false;
            bool first = true;
            for (CalledBehaviour* node = m_CalledHead.next; node != &m_CalledHead; node = node->next)
            {
                const bool isLast = node->next == &m_CalledHead;
                // Windows get their turn once, around the first behaviour with a depth above 0, or
                // around the last one if there is none. With depths -1, 0, 3 they bracket the 3,
                // so the first two see the event before the windows do. A modal window moves the
                // turn to the very first behaviour.
                const bool windowsTurn = !windowsDone && (isLast || node->depth > 0 || (first && hasModal));
                first = false;
                if (windowsTurn)
                {
                    GUIWindowState::BeginWindows(state, true, !hasModal);
                }
                const bool nodeUsed = CallNode(*node, d);
                if (windowsTurn)
                {
                    GUIWindowState::EndWindows(state, !hasModal);
                    windowsDone = true;
                }
                // Stops at the first user of the event, so behaviours further back never see it.
                // The type is tested as well because a window may have used the event although the
                // behaviour itself reported false.
                if (nodeUsed || event.type == InputEventType::Used)
                {
                    used = true;
                    break;
                }
            }
        }
        // A press that nothing used takes the keyboard focus away from the current control.
        if (startType == InputEventType::MouseDown && !used)
            state.m_KeyboardControl = 0;
        // Once set, the flag stays set over later presses and releases, as it is seeded from
        // m_MouseUsedLastEvent; a repaint clears it.
        if (startType == InputEventType::MouseDown || startType == InputEventType::MouseUp)
            state.m_MouseUsed = state.m_MouseUsed != 0 || used ? 1 : 0;
    }
    else
    {
        state.m_MouseUsed = 0;
        m_MouseUsedLastEvent = false;
        GUIWindowState::BeginWindows(state, true, !hasModal);
        bool windowsPainted = false;
        // Runs from the highest depth to the lowest, the reverse of the event pass, so that what
        // is painted last and lies on top is also what gets input first.
        for (CalledBehaviour* node = m_CalledHead.prev; node != &m_CalledHead; node = node->prev)
        {
            CallNode(*node, d);
            const bool frontMost = node->prev == &m_CalledHead;
            // Windows are painted once, just before the behaviours of depth 0 or less. With depths
            // -1, 0, 3 the order is 3, windows, 0, -1. The frontMost test must come first, because
            // node->prev is then the list head, whose depth is never set.
            if (!windowsPainted && (frontMost || node->prev->depth <= 0))
            {
                state.GetClipState().BeginOnGUI(event);
                GUIWindowState::EndWindows(state, !hasModal);
                state.GetClipState().EndOnGUI(event);
                windowsPainted = true;
            }
        }
        // Painted after everything else so that the modal window covers the behaviours as well as
        // the other windows.
        if (hasModal)
        {
            state.GetClipState().BeginOnGUI(event);
            GUIWindowState::RepaintModalWindow(state);
            state.GetClipState().EndOnGUI(event);
        }
    }

    // Tabbing is a fallback: it moves the focus only if no behaviour or window used the key.
    if (tabDirection != 0 && !used && event.type != InputEventType::Used && haveCalled)
    {
        dynamic_array<const ObjectGUIState*> lists(kMemTempAlloc);
        // A focused window confines tabbing to its own controls. Otherwise the controls of the
        // living behaviours are joined in depth order, and the search runs across them as one
        // sequence.
        if (GUIWindow* focused = FindFocusedWindow(state))
            lists.push_back(&focused->controlState);
        else
            for (CalledBehaviour* node = m_CalledHead.next; node != &m_CalledHead; node = node->next)
                if (IsGUIBehaviourAlive(node->instanceID))
                    lists.push_back(s_GUIBehaviourAccess->getGUIState(*node->node));
        state.m_KeyboardControl = FindNextKeyboardControl(lists.data(), static_cast<int32_t>(lists.size()), tabDirection > 0);
    }

    // Has to follow the focus changes above, or the next hand-over would load the old keyboard
    // control.
    SaveKeyboardState(d, state);
    m_MouseUsedLastEvent = state.m_MouseUsed != 0;
    if (m_MouseUsedLastEvent && GetGUIManagedCalls().setMouseMoved != nullptr)
        GetGUIManagedCalls().setMouseMoved();
    // This is how ProcessInputEvents learns that an event was used and must leave the queue.
    callerEvent.type = event.type;
    PopDisplayIndex();
}

void CreateGUIManager()
{
    if (s_GUIManager != nullptr)
        return;
    // Safe to install ahead of the manager, since both entry functions test for it. A second call
    // returns above without touching the hooks or the states.
    SetPlayerLoopEntry(kGUIEventPassEntry, &ProcessGUIInputEventsEntry);
    SetPlayerLoopDisplayEntry(kPlayerLoopHookGUIPass, &RepaintGUIDisplayEntry);
    s_GUIManager = new GUIManager();
    for (int32_t d = 0; d < kGUIDisplayCount; ++d)
        CreateGUIState(d);
}

void DestroyGUIManager()
{
    if (s_GUIManager == nullptr)
        return;
    // Teardown starts with the hooks so that the loop no longer calls into the GUI. The pool comes
    // after the manager, whose destructor still hands nodes back to it.
    SetPlayerLoopEntry(kGUIEventPassEntry, nullptr);
    SetPlayerLoopDisplayEntry(kPlayerLoopHookGUIPass, nullptr);
    for (int32_t d = 0; d < kGUIDisplayCount; ++d)
        DestroyGUIState(d);
    delete s_GUIManager;
    s_GUIManager = nullptr;
    // The pool stays registered for the life of the process; its chunks go with the manager.
    if (s_GUICalledBehaviourPool != nullptr)
        s_GUICalledBehaviourPool->Release();
    DestroyGUIStateGlobals();
}

GUIManager* GetGUIManager()
{
    return s_GUIManager;
}
