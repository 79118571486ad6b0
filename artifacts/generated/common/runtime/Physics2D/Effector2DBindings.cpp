// The members of the 2D effectors and of constant 2D force that scripts call: the collider mask
// and what the kind is designed for, and each kind's settings. The components' setters keep the
// old value for a non-finite argument and clamp ranges themselves.
#include <cstdint>

#include "artifacts/generated/common/runtime/BindingConventions.h"
#include "artifacts/generated/common/runtime/Physics2D/ComponentPropertyBindings2D.h"
#include "artifacts/generated/common/runtime/Physics2D/Physics2DBindingFunctions.h"
#include "Runtime/2D/Physics/Effectors/AreaEffector2D.h"
#include "Runtime/2D/Physics/Effectors/BuoyancyEffector2D.h"
#include "Runtime/2D/Physics/Effectors/ConstantForce2D.h"
#include "Runtime/2D/Physics/Effectors/Effector2D.h"
#include "Runtime/2D/Physics/Effectors/PlatformEffector2D.h"
#include "Runtime/2D/Physics/Effectors/PointEffector2D.h"
#include "Runtime/2D/Physics/Effectors/SurfaceEffector2D.h"

// Every line here expands into complete accessor functions, so the list is the whole
// implementation and needs no semicolons. The chosen macro fixes the calling shape: vectors travel
// by pointer under INTERNAL_ names, flags are set as bytes, and masks and modes pass as 32-bit
// integers. The three GETTER lines are read-only, because what an effector requires or is designed
// for can't be assigned by a script. Mask members are bound once on Effector2D, while settings
// such as drag are bound separately for each kind that has them. A native rename must be followed
// in the getter and setter arguments.
QUELT_COMPONENT2D_VALUE_PROPERTY(ConstantForce2D, force, Vector2f, GetForce, SetForce)
QUELT_COMPONENT2D_VALUE_PROPERTY(ConstantForce2D, relativeForce, Vector2f, GetRelativeForce, SetRelativeForce)
QUELT_COMPONENT2D_PROPERTY(ConstantForce2D, torque, float, GetTorque, SetTorque)

QUELT_COMPONENT2D_BOOL_PROPERTY(Effector2D, useColliderMask, GetUseColliderMask, SetUseColliderMask)
QUELT_COMPONENT2D_PROPERTY(Effector2D, colliderMask, int32_t, GetColliderMask, SetColliderMask)
QUELT_COMPONENT2D_GETTER(Effector2D, requiresCollider, bool, GetRequiresCollider)
QUELT_COMPONENT2D_GETTER(Effector2D, designedForTrigger, bool, GetDesignedForTrigger)
QUELT_COMPONENT2D_GETTER(Effector2D, designedForNonTrigger, bool, GetDesignedForNonTrigger)

QUELT_COMPONENT2D_PROPERTY(AreaEffector2D, forceAngle, float, GetForceAngle, SetForceAngle)
QUELT_COMPONENT2D_BOOL_PROPERTY(AreaEffector2D, useGlobalAngle, GetUseGlobalAngle, SetUseGlobalAngle)
QUELT_COMPONENT2D_PROPERTY(AreaEffector2D, forceMagnitude, float, GetForceMagnitude, SetForceMagnitude)
QUELT_COMPONENT2D_PROPERTY(AreaEffector2D, forceVariation, float, GetForceVariation, SetForceVariation)
QUELT_COMPONENT2D_PROPERTY(AreaEffector2D, drag, float, GetDrag, SetDrag)
QUELT_COMPONENT2D_PROPERTY(AreaEffector2D, angularDrag, float, GetAngularDrag, SetAngularDrag)
QUELT_COMPONENT2D_PROPERTY(AreaEffector2D, forceTarget, int32_t, GetForceTarget, SetForceTarget)

QUELT_COMPONENT2D_PROPERTY(BuoyancyEffector2D, surfaceLevel, float, GetSurfaceLevel, SetSurfaceLevel)
QUELT_COMPONENT2D_PROPERTY(BuoyancyEffector2D, density, float, GetDensity, SetDensity)
QUELT_COMPONENT2D_PROPERTY(BuoyancyEffector2D, linearDrag, float, GetLinearDrag, SetLinearDrag)
QUELT_COMPONENT2D_PROPERTY(BuoyancyEffector2D, angularDrag, float, GetAngularDrag, SetAngularDrag)
QUELT_COMPONENT2D_PROPERTY(BuoyancyEffector2D, flowAngle, float, GetFlowAngle, SetFlowAngle)
QUELT_COMPONENT2D_PROPERTY(BuoyancyEffector2D, flowMagnitude, float, GetFlowMagnitude, SetFlowMagnitude)
QUELT_COMPONENT2D_PROPERTY(BuoyancyEffector2D, flowVariation, float, GetFlowVariation, SetFlowVariation)

QUELT_COMPONENT2D_PROPERTY(PointEffector2D, forceMagnitude, float, GetForceMagnitude, SetForceMagnitude)
QUELT_COMPONENT2D_PROPERTY(PointEffector2D, forceVariation, float, GetForceVariation, SetForceVariation)
QUELT_COMPONENT2D_PROPERTY(PointEffector2D, distanceScale, float, GetDistanceScale, SetDistanceScale)
QUELT_COMPONENT2D_PROPERTY(PointEffector2D, drag, float, GetDrag, SetDrag)
QUELT_COMPONENT2D_PROPERTY(PointEffector2D, angularDrag, float, GetAngularDrag, SetAngularDrag)
QUELT_COMPONENT2D_PROPERTY(PointEffector2D, forceSource, int32_t, GetForceSource, SetForceSource)
QUELT_COMPONENT2D_PROPERTY(PointEffector2D, forceTarget, int32_t, GetForceTarget, SetForceTarget)
QUELT_COMPONENT2D_PROPERTY(PointEffector2D, forceMode, int32_t, GetForceMode, SetForceMode)

QUELT_COMPONENT2D_BOOL_PROPERTY(PlatformEffector2D, useOneWay, GetUseOneWay, SetUseOneWay)
QUELT_COMPONENT2D_BOOL_PROPERTY(PlatformEffector2D, useOneWayGrouping, GetUseOneWayGrouping, SetUseOneWayGrouping)
QUELT_COMPONENT2D_BOOL_PROPERTY(PlatformEffector2D, useSideFriction, GetUseSideFriction, SetUseSideFriction)
QUELT_COMPONENT2D_BOOL_PROPERTY(PlatformEffector2D, useSideBounce, GetUseSideBounce, SetUseSideBounce)
QUELT_COMPONENT2D_PROPERTY(PlatformEffector2D, surfaceArc, float, GetSurfaceArc, SetSurfaceArc)
QUELT_COMPONENT2D_PROPERTY(PlatformEffector2D, sideArc, float, GetSideArc, SetSideArc)
QUELT_COMPONENT2D_PROPERTY(PlatformEffector2D, rotationalOffset, float, GetRotationalOffset, SetRotationalOffset)

QUELT_COMPONENT2D_PROPERTY(SurfaceEffector2D, speed, float, GetSpeed, SetSpeed)
QUELT_COMPONENT2D_PROPERTY(SurfaceEffector2D, speedVariation, float, GetSpeedVariation, SetSpeedVariation)
QUELT_COMPONENT2D_PROPERTY(SurfaceEffector2D, forceScale, float, GetForceScale, SetForceScale)
QUELT_COMPONENT2D_BOOL_PROPERTY(SurfaceEffector2D, useContactForce, GetUseContactForce, SetUseContactForce)
QUELT_COMPONENT2D_BOOL_PROPERTY(SurfaceEffector2D, useFriction, GetUseFriction, SetUseFriction)
QUELT_COMPONENT2D_BOOL_PROPERTY(SurfaceEffector2D, useBounce, GetUseBounce, SetUseBounce)
