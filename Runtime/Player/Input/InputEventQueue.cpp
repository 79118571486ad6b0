#include "Runtime/Player/Input/InputEventQueue.h"

#include "Runtime/Memory/Startup/RuntimeInitializeAndCleanup.h"

namespace
{
LazyGlobalObjectSlot g_InputEventQueueSlot = {nullptr, kMemInput, 16, "GUIEventManager"};
RegisterLazyGlobalObject<InputEventQueue> g_InputEventQueueRegistration(g_InputEventQueueSlot);
} // namespace

InputEventQueue::InputEventQueue() = default;

InputEventQueue::~InputEventQueue() = default;

void InputEventQueue::QueueEvent(const InputEvent& event)
{
    // Records the platform left unfilled, and window entries, mean nothing to the GUI or scripts.
    if (event.type == InputEventType::Ignore || event.type == InputEventType::MouseEnterWindow)
        return;
    m_Events.push_back(event);
}

bool InputEventQueue::PopEvent(InputEvent& destination)
{
    if (m_Events.empty())
        return false;
    destination = std::move(m_Events.front());
    m_Events.pop_front();
    return true;
}

int InputEventQueue::GetEventCount() const
{
    return static_cast<int>(m_Events.size());
}

const InputEvent* InputEventQueue::GetEvent(int index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_Events.size())
        return nullptr;
    return &m_Events[static_cast<size_t>(index)];
}

void InputEventQueue::RemoveEvent(int index)
{
    if (index < 0 || static_cast<size_t>(index) >= m_Events.size())
        return;
    m_Events.erase(m_Events.begin() + index);
}

const InputEvent* InputEventQueue::FindLastEventForDisplay(int displayIndex) const
{
    for (auto it = m_Events.rbegin(); it != m_Events.rend(); ++it)
    {
        if (it->displayIndex == displayIndex)
            return &*it;
    }
    return nullptr;
}

void InputEventQueue::EndFrame()
{
    m_Events.clear();
}

InputEventQueue* GetInputEventQueue()
{
    return GetLazyGlobalObject<InputEventQueue>(g_InputEventQueueSlot);
}
