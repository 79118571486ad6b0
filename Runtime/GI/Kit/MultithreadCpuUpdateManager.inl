#pragma once
// Template bodies of MultithreadCpuUpdateManager.h: the system and probe-set call commands.
#include <cstring>
#include <type_traits>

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
    m_Commands.Enqueue(&RunSystemCall<Argument>, &call, sizeof(call));
}

template <class Argument>
void MultithreadCpuUpdateManager::EnqueueProbeSetCall(
    const Geo::GeoGuid& id, void (CpuProbeSet::*operation)(Argument), const Argument& argument)
{
    static_assert(std::is_trivially_copyable<Argument>::value && sizeof(Argument) <= 48,
        "a probe-set command carries a small plain argument by value");
    const UpdateManagerDetail::ObjectCall<CpuProbeSet, Argument> call = {id, operation, argument};
    m_Commands.Enqueue(&RunProbeSetCall<Argument>, &call, sizeof(call));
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
} // namespace Enlighten
