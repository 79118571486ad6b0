#pragma once
// Template bodies of MultithreadCpuUpdateManager.h: the system and probe-set call commands.
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace Enlighten
{
namespace UpdateManagerDetail
{
template <class Object, class Argument>
struct ObjectCall
{
    Geo::GeoGuid m_Id;
    void (Object::*m_Operation)(Argument);
    Argument m_Argument;
};
} // namespace UpdateManagerDetail

template <class Argument>
void MultithreadCpuUpdateManager::EnqueueSystemCall(
    const Geo::GeoGuid& id, void (CpuSystem::*operation)(Argument), const Argument& argument)
{
    static_assert(std::is_trivially_copyable<Argument>::value && sizeof(Argument) <= 48,
        "a system command carries a small plain argument by value");
    const UpdateManagerDetail::ObjectCall<CpuSystem, Argument> call = {id, operation, argument};
    QueueCommand(&RunSystemCall<Argument>, &call, sizeof(call));
}

template <class Argument>
void MultithreadCpuUpdateManager::EnqueueProbeSetCall(
    const Geo::GeoGuid& id, void (CpuProbeSet::*operation)(Argument), const Argument& argument)
{
    static_assert(std::is_trivially_copyable<Argument>::value && sizeof(Argument) <= 48,
        "a probe-set command carries a small plain argument by value");
    const UpdateManagerDetail::ObjectCall<CpuProbeSet, Argument> call = {id, operation, argument};
    QueueCommand(&RunProbeSetCall<Argument>, &call, sizeof(call));
}

template <class Argument>
void MultithreadCpuUpdateManager::RunSystemCall(void* context, const void* payload, uint32_t)
{
    UpdateManagerDetail::ObjectCall<CpuSystem, Argument> call;
    std::memcpy(static_cast<void*>(&call), payload, sizeof(call));
    if (CpuSystem* system = static_cast<MultithreadCpuUpdateManager*>(context)->FindSolverSystem(call.m_Id))
        (system->*call.m_Operation)(call.m_Argument);
}

template <class Argument>
void MultithreadCpuUpdateManager::RunProbeSetCall(void* context, const void* payload, uint32_t)
{
    UpdateManagerDetail::ObjectCall<CpuProbeSet, Argument> call;
    std::memcpy(static_cast<void*>(&call), payload, sizeof(call));
    if (CpuProbeSet* probeSet = static_cast<MultithreadCpuUpdateManager*>(context)->FindSolverProbeSet(call.m_Id))
        (probeSet->*call.m_Operation)(call.m_Argument);
}
template <class Command>
void MultithreadCpuUpdateManager::EnqueueCommand(Command&& command)
{
    using Stored = std::decay_t<Command>;
    static_assert(sizeof(Stored) <= SolverCommandThread::kMaxPayloadBytes, "a command object fits the command ring");
    ++m_QueuedCommandCount;
    if (!m_Commands.IsThreaded())
    {
        command.Execute(*this);
        return;
    }
    void* room = m_Commands.ReserveCommand(&RunCommandObject<Stored>, uint32_t(sizeof(Stored)));
    new (room) Stored(std::forward<Command>(command));
    m_Commands.CommitCommand();
}

template <class Command>
void MultithreadCpuUpdateManager::RunCommandObject(void* context, const void* payload, uint32_t)
{
    // The ring's copy is the object itself, constructed in place and destroyed here.
    Command* command = static_cast<Command*>(const_cast<void*>(payload));
    command->Execute(*static_cast<MultithreadCpuUpdateManager*>(context));
    command->~Command();
}
} // namespace Enlighten
