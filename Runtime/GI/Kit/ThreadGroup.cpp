#include "Runtime/GI/Kit/ThreadGroup.h"

namespace Enlighten
{
bool ExecuteTaskStep(TaskProcessor* processor, int32_t workerIndex)
{
    if (processor == nullptr || processor->m_Function == nullptr)
        return false;
    const int32_t item = processor->m_NextItem.fetch_add(1, std::memory_order_relaxed);
    if (item >= processor->m_ItemCount)
        return false;
    processor->m_Function(processor->m_Data, item, workerIndex);
    return item + 1 < processor->m_ItemCount;
}

void RunThreadGroupTask(const ThreadGroupTask& task)
{
    while (ExecuteTaskStep(task.m_Processor, task.m_WorkerIndex))
    {
        if (task.m_Interrupt != nullptr && task.m_Interrupt->ShouldStop())
            break;
    }
}
} // namespace Enlighten
