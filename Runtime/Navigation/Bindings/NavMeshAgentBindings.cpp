// The internal calls of NavMeshAgent: thin conversions over the agent's operations, which report
// and refuse bad values themselves. Each call finds its agent (or raises) before it does anything,
// and the path arguments are checked before the agent.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/ManagedExceptions.h"
#include "Runtime/Mono/ManagedWrappers.h"
#include "Runtime/Navigation/Bindings/NavMeshAgentBindings.h"
#include "Runtime/Navigation/Bindings/NavMeshPathBindings.h"
#include "Runtime/Navigation/Components/NavMeshAgent.h"
#include "Runtime/Navigation/Manager/NavMeshQueryResults.h"
#include "Runtime/Navigation/Query/NavMeshPathData.h"

namespace
{
// Turns the managed object into its native agent. It returns a reference, so the calls below use
// the result without a null check; when there is no agent, control does not come back to them.
NavMeshAgent& AgentOrRaise(ScriptingObjectPtr self)
{
    return NativeOrRaise<NavMeshAgent>(self);
}

// Shared by the SetDestination method and the destination setter, so both routes make the same
// request of the agent.
bool SetDestinationOf(ScriptingObjectPtr self, const Vector3f& target)
{
    return AgentOrRaise(self).SetDestination(target);
}

// Vectors cross the script boundary by pointer, in both directions, so the pointer has to refer to
// a valid vector for the length of the call. The bool is the agent's own answer, passed back
// unchanged.
bool NavMeshAgent_INTERNAL_CALL_SetDestination(ScriptingObjectPtr self, const Vector3f* target)
{
    return SetDestinationOf(self, *target);
}

// The vector getters write through the pointer only after the agent has been found; if the lookup
// raises, the script's variable keeps its old contents.
void NavMeshAgent_INTERNAL_get_destination(ScriptingObjectPtr self, Vector3f* value)
{
    *value = AgentOrRaise(self).GetDestination();
}

// A property setter has nothing to return, so the agent's answer is dropped here. A script that
// needs to know whether the request was taken has to use the method form.
void NavMeshAgent_INTERNAL_set_destination(ScriptingObjectPtr self, const Vector3f* value)
{
    SetDestinationOf(self, *value);
}
// Scalars are returned directly, where the vector getters fill a slot given by the caller.
float NavMeshAgent_get_stoppingDistance(ScriptingObjectPtr self)
{
    return AgentOrRaise(self).GetStoppingDistance();
}

void NavMeshAgent_set_stoppingDistance(ScriptingObjectPtr self, float value)
{
    AgentOrRaise(self).SetStoppingDistance(value);
}
float NavMeshAgent_get_baseOffset(ScriptingObjectPtr self)
{
    return AgentOrRaise(self).GetBaseOffset();
}

void NavMeshAgent_set_baseOffset(ScriptingObjectPtr self, float value)
{
    AgentOrRaise(self).SetBaseOffset(value);
}
float NavMeshAgent_get_speed(ScriptingObjectPtr self)
{
    return AgentOrRaise(self).GetSpeed();
}

void NavMeshAgent_set_speed(ScriptingObjectPtr self, float value)
{
    AgentOrRaise(self).SetSpeed(value);
}
float NavMeshAgent_get_angularSpeed(ScriptingObjectPtr self)
{
    return AgentOrRaise(self).GetAngularSpeed();
}

void NavMeshAgent_set_angularSpeed(ScriptingObjectPtr self, float value)
{
    AgentOrRaise(self).SetAngularSpeed(value);
}
float NavMeshAgent_get_acceleration(ScriptingObjectPtr self)
{
    return AgentOrRaise(self).GetAcceleration();
}

void NavMeshAgent_set_acceleration(ScriptingObjectPtr self, float value)
{
    AgentOrRaise(self).SetAcceleration(value);
}
float NavMeshAgent_get_radius(ScriptingObjectPtr self)
{
    return AgentOrRaise(self).GetRadius();
}

void NavMeshAgent_set_radius(ScriptingObjectPtr self, float value)
{
    AgentOrRaise(self).SetRadius(value);
}
float NavMeshAgent_get_height(ScriptingObjectPtr self)
{
    return AgentOrRaise(self).GetHeight();
}

void NavMeshAgent_set_height(ScriptingObjectPtr self, float value)
{
    AgentOrRaise(self).SetHeight(value);
}
bool NavMeshAgent_get_autoTraverseOffMeshLink(ScriptingObjectPtr self)
{
    return AgentOrRaise(self).GetAutoTraverseOffMeshLink();
}

// Script booleans arrive as a byte. Comparing with zero makes each non-zero value count as true,
// so 1 and 2 both switch the option on; the other boolean setters do the same.
void NavMeshAgent_set_autoTraverseOffMeshLink(ScriptingObjectPtr self, uint8_t value)
{
    AgentOrRaise(self).SetAutoTraverseOffMeshLink(value != 0);
}
bool NavMeshAgent_get_autoBraking(ScriptingObjectPtr self)
{
    return AgentOrRaise(self).GetAutoBraking();
}

void NavMeshAgent_set_autoBraking(ScriptingObjectPtr self, uint8_t value)
{
    AgentOrRaise(self).SetAutoBraking(value != 0);
}
bool NavMeshAgent_get_autoRepath(ScriptingObjectPtr self)
{
    return AgentOrRaise(self).GetAutoRepath();
}

void NavMeshAgent_set_autoRepath(ScriptingObjectPtr self, uint8_t value)
{
    AgentOrRaise(self).SetAutoRepath(value != 0);
}
void NavMeshAgent_INTERNAL_get_velocity(ScriptingObjectPtr self, Vector3f* value)
{
    *value = AgentOrRaise(self).GetVelocity();
}

void NavMeshAgent_INTERNAL_set_velocity(ScriptingObjectPtr self, const Vector3f* value)
{
    AgentOrRaise(self).SetVelocity(*value);
}

void NavMeshAgent_INTERNAL_get_nextPosition(ScriptingObjectPtr self, Vector3f* value)
{
    *value = AgentOrRaise(self).GetNextPosition();
}

// The vector is handed on as it came, with no conversion between coordinate spaces at this level.
void NavMeshAgent_INTERNAL_set_nextPosition(ScriptingObjectPtr self, const Vector3f* value)
{
    AgentOrRaise(self).SetNextPosition(*value);
}

void NavMeshAgent_INTERNAL_get_steeringTarget(ScriptingObjectPtr self, Vector3f* value)
{
    *value = AgentOrRaise(self).GetSteeringTarget();
}

void NavMeshAgent_INTERNAL_get_desiredVelocity(ScriptingObjectPtr self, Vector3f* value)
{
    *value = AgentOrRaise(self).GetDesiredVelocity();
}

float NavMeshAgent_get_remainingDistance(ScriptingObjectPtr self)
{
    return AgentOrRaise(self).GetRemainingDistance();
}

bool NavMeshAgent_get_isOnOffMeshLink(ScriptingObjectPtr self)
{
    return AgentOrRaise(self).IsOnOffMeshLink();
}

void NavMeshAgent_ActivateCurrentOffMeshLink(ScriptingObjectPtr self, uint8_t activated)
{
    AgentOrRaise(self).ActivateCurrentOffMeshLink(activated != 0);
}

// The link record goes back by value, so there is no slot for the script to supply, unlike the
// vector getters.
OffMeshLinkData NavMeshAgent_GetCurrentOffMeshLinkDataInternal(ScriptingObjectPtr self)
{
    return AgentOrRaise(self).GetCurrentOffMeshLinkData();
}

OffMeshLinkData NavMeshAgent_GetNextOffMeshLinkDataInternal(ScriptingObjectPtr self)
{
    return AgentOrRaise(self).GetNextOffMeshLinkData();
}

void NavMeshAgent_CompleteOffMeshLink(ScriptingObjectPtr self)
{
    AgentOrRaise(self).CompleteOffMeshLink();
}

bool NavMeshAgent_get_hasPath(ScriptingObjectPtr self)
{
    return AgentOrRaise(self).HasPath();
}

bool NavMeshAgent_get_pathPending(ScriptingObjectPtr self)
{
    return AgentOrRaise(self).IsPathPending();
}

bool NavMeshAgent_get_isPathStale(ScriptingObjectPtr self)
{
    return AgentOrRaise(self).IsPathStale();
}

// Relies on an implicit conversion to a 32-bit integer. If the agent's return type became a scoped
// enum, this line would need a cast.
int32_t NavMeshAgent_get_pathStatus(ScriptingObjectPtr self)
{
    return AgentOrRaise(self).GetPathStatus();
}

void NavMeshAgent_INTERNAL_get_pathEndPosition(ScriptingObjectPtr self, Vector3f* value)
{
    *value = AgentOrRaise(self).GetPathEndPosition();
}

// Warp reports the agent's success or failure to the script, while Move below returns nothing.
bool NavMeshAgent_INTERNAL_CALL_Warp(ScriptingObjectPtr self, const Vector3f* position)
{
    return AgentOrRaise(self).Warp(*position);
}

void NavMeshAgent_INTERNAL_CALL_Move(ScriptingObjectPtr self, const Vector3f* offset)
{
    AgentOrRaise(self).Move(*offset);
}

void NavMeshAgent_StopInternal(ScriptingObjectPtr self)
{
    AgentOrRaise(self).Stop();
}

void NavMeshAgent_Resume(ScriptingObjectPtr self)
{
    AgentOrRaise(self).Resume();
}

bool NavMeshAgent_get_isStopped(ScriptingObjectPtr self)
{
    return AgentOrRaise(self).IsStopped();
}

// Property form of StopInternal and Resume, ending in the same two agent operations. The current
// state is not compared first, so setting true twice calls Stop twice.
void NavMeshAgent_set_isStopped(ScriptingObjectPtr self, uint8_t value)
{
    // Found once, ahead of the branch, so a missing agent raises whichever value was passed.
    NavMeshAgent& agent = AgentOrRaise(self);
    if (value != 0)
        agent.Stop();
    else
        agent.Resume();
}

void NavMeshAgent_ResetPath(ScriptingObjectPtr self)
{
    AgentOrRaise(self).ResetPath();
}

// A disposed path (no native record) reads as an empty one.
bool SetPathFrom(NavMeshAgent& agent, const NavMeshPathData* path)
{
    if (path != nullptr)
        return agent.SetPath(*path);
    // This empty path lives only until the return, so SetPath must not hold on to its address.
    const NavMeshPathData empty;
    return agent.SetPath(empty);
}

bool NavMeshAgent_SetPath(ScriptingObjectPtr self, ScriptingObjectPtr path)
{
    // Separates two cases: a null path object raises, while a path object whose native record is
    // gone passes this check and is handled by SetPathFrom.
    RaiseNullReferenceIfNull(path);
    return SetPathFrom(AgentOrRaise(self), NavMeshPathOfWrapper(path));
}

// Copies in the opposite direction to SetPath, from the agent into the script's path. With a
// disposed path there is nowhere to write, so the call does nothing, but the agent is still looked
// up first and can still raise.
void NavMeshAgent_CopyPathTo(ScriptingObjectPtr self, ScriptingObjectPtr path)
{
    RaiseNullReferenceIfNull(path);
    const NavMeshAgent& agent = AgentOrRaise(self);
    if (NavMeshPathData* native = NavMeshPathOfWrapper(path))
        agent.CopyPathTo(*native);
}

// Runs the agent's DistanceToEdge under the script's name. The hit record is passed by reference
// for the agent to fill, and the bool is returned as it came.
bool NavMeshAgent_FindClosestEdge(ScriptingObjectPtr self, QueryHit* hit)
{
    return AgentOrRaise(self).DistanceToEdge(*hit);
}

bool NavMeshAgent_INTERNAL_CALL_Raycast(ScriptingObjectPtr self, const Vector3f* target, QueryHit* hit)
{
    return AgentOrRaise(self).Raycast(*target, *hit);
}

// A null path is refused as the other path arguments are; a disposed one takes no path.
bool NavMeshAgent_INTERNAL_CALL_CalculatePathInternal(ScriptingObjectPtr self, const Vector3f* target, ScriptingObjectPtr path)
{
    RaiseNullReferenceIfNull(path);
    NavMeshAgent& agent = AgentOrRaise(self);
    NavMeshPathData* native = NavMeshPathOfWrapper(path);
    // The null test short-circuits, so a disposed path starts no calculation and gives false.
    // Otherwise the agent's number decides: 0 gives false, 3 gives true.
    return native != nullptr && agent.CalculatePolygonPath(*target, *native) > 0;
}

// The arguments pass straight through; the mask stays signed here, whereas walkableMask below is
// cast explicitly.
bool NavMeshAgent_SamplePathPosition(ScriptingObjectPtr self, int32_t areaMask, float maxDistance, QueryHit* hit)
{
    return AgentOrRaise(self).SamplePathPosition(areaMask, maxDistance, *hit);
}

// The area index is not range-checked at this level; cost and index reach the agent as the script
// gave them.
void NavMeshAgent_SetAreaCost(ScriptingObjectPtr self, int32_t area, float cost)
{
    AgentOrRaise(self).SetAreaCost(area, cost);
}

float NavMeshAgent_GetAreaCost(ScriptingObjectPtr self, int32_t area)
{
    return AgentOrRaise(self).GetAreaCost(area);
}

int32_t NavMeshAgent_get_agentTypeID(ScriptingObjectPtr self)
{
    return AgentOrRaise(self).GetAgentTypeID();
}

void NavMeshAgent_set_agentTypeID(ScriptingObjectPtr self, int32_t value)
{
    AgentOrRaise(self).SetAgentTypeID(value);
}

// The owner is a native object, so the script receives its managed wrapper rather than a pointer.
ScriptingObjectPtr NavMeshAgent_GetOwnerInternal(ScriptingObjectPtr self)
{
    return GetOrCreateManagedWrapper(AgentOrRaise(self).GetOwner());
}

// Scripts see the mask as a signed integer of the same bits.
int32_t NavMeshAgent_get_walkableMask(ScriptingObjectPtr self)
{
    // The cast keeps the bit pattern: a mask of 0xFFFFFFFF reads as -1 in scripts, and 0x80000000
    // as -2147483648.
    return static_cast<int32_t>(AgentOrRaise(self).GetWalkableMask());
}

void NavMeshAgent_set_walkableMask(ScriptingObjectPtr self, int32_t value)
{
    // Reverses the getter's cast, so -1 becomes 0xFFFFFFFF again and a mask that is read and
    // written back is unchanged.
    AgentOrRaise(self).SetWalkableMask(static_cast<uint32_t>(value));
}

// Position has a getter of its own on the agent, while rotation and up axis below are read as bits
// of the update flags.
bool NavMeshAgent_get_updatePosition(ScriptingObjectPtr self)
{
    return AgentOrRaise(self).GetUpdatePosition();
}

void NavMeshAgent_set_updatePosition(ScriptingObjectPtr self, uint8_t value)
{
    AgentOrRaise(self).SetUpdatePosition(value != 0);
}

bool NavMeshAgent_get_updateRotation(ScriptingObjectPtr self)
{
    // Isolates the rotation bit, so the state of the other update flags does not affect the
    // answer.
    return (AgentOrRaise(self).GetUpdateFlags() & kNavMeshAgentUpdateRotation) != 0;
}

// Writing goes through the agent's own method instead of editing the flags here, which leaves the
// agent in charge of whatever else a change involves.
void NavMeshAgent_set_updateRotation(ScriptingObjectPtr self, uint8_t value)
{
    AgentOrRaise(self).SetUpdateRotation(value != 0);
}

bool NavMeshAgent_get_updateUpAxis(ScriptingObjectPtr self)
{
    // Same flags as the rotation getter with another bit; the two options are reported
    // independently.
    return (AgentOrRaise(self).GetUpdateFlags() & kNavMeshAgentUpdateUpAxis) != 0;
}

void NavMeshAgent_set_updateUpAxis(ScriptingObjectPtr self, uint8_t value)
{
    AgentOrRaise(self).SetUpdateUpAxis(value != 0);
}

int32_t NavMeshAgent_get_obstacleAvoidanceType(ScriptingObjectPtr self)
{
    return AgentOrRaise(self).GetObstacleAvoidanceType();
}

// The integer is not checked against the known kinds here; it reaches the agent as given, as the
// priority below does.
void NavMeshAgent_set_obstacleAvoidanceType(ScriptingObjectPtr self, int32_t value)
{
    AgentOrRaise(self).SetObstacleAvoidanceType(value);
}

int32_t NavMeshAgent_get_avoidancePriority(ScriptingObjectPtr self)
{
    return AgentOrRaise(self).GetAvoidancePriority();
}

void NavMeshAgent_set_avoidancePriority(ScriptingObjectPtr self, int32_t value)
{
    AgentOrRaise(self).SetAvoidancePriority(value);
}

// No mesh query is made. The agent counts as on the mesh while its crowd handle is non-zero, so a
// handle of 0 gives false; a change to the meaning of handle 0 would change what scripts read
// here.
bool NavMeshAgent_get_isOnNavMesh(ScriptingObjectPtr self)
{
    return AgentOrRaise(self).GetCrowdHandle() != 0;
}
} // namespace

#include "NavMeshAgentBindings.gen.h"
