// The 2D rigid body as scripts see it: the vector properties, moves, forces, conversions and the
// questions asked over its attached colliders sit over the internal calls, whose declarations the
// build generates from the 2D physics family's binding table.
using System;

namespace QueltEngine
{
    public enum RigidbodyType2D
    {
        Dynamic = 0,
        Kinematic = 1,
        Static = 2,
    }

    public enum RigidbodyInterpolation2D
    {
        None = 0,
        Interpolate = 1,
        Extrapolate = 2,
    }

    public enum RigidbodySleepMode2D
    {
        NeverSleep = 0,
        StartAwake = 1,
        StartAsleep = 2,
    }

    public enum CollisionDetectionMode2D
    {
        Discrete = 0,
        Continuous = 1,
    }

    [Flags]
    public enum RigidbodyConstraints2D
    {
        None = 0,
        FreezePositionX = 1,
        FreezePositionY = 2,
        FreezeRotation = 4,
        FreezePosition = FreezePositionX | FreezePositionY,
        FreezeAll = FreezePosition | FreezeRotation,
    }

    public enum ForceMode2D
    {
        Force = 0,
        Impulse = 1,
    }

    public partial class Rigidbody2D : Component
    {
        public Vector2 position
        {
            get { Vector2 value; INTERNAL_get_position(out value); return value; }
            set { INTERNAL_set_position(ref value); }
        }

        public Vector2 velocity
        {
            get { Vector2 value; INTERNAL_get_velocity(out value); return value; }
            set { INTERNAL_set_velocity(ref value); }
        }

        public Vector2 centerOfMass
        {
            get { Vector2 value; INTERNAL_get_centerOfMass(out value); return value; }
            set { INTERNAL_set_centerOfMass(ref value); }
        }

        public Vector2 worldCenterOfMass
        {
            get { Vector2 value; INTERNAL_get_worldCenterOfMass(out value); return value; }
        }

        public void MovePosition(Vector2 position) { INTERNAL_CALL_MovePosition(this, ref position); }
        public void MoveRotation(float angle) { INTERNAL_CALL_MoveRotation(this, angle); }

        public void AddForce(Vector2 force) { INTERNAL_CALL_AddForce(this, ref force, ForceMode2D.Force); }
        public void AddForce(Vector2 force, ForceMode2D mode) { INTERNAL_CALL_AddForce(this, ref force, mode); }
        public void AddRelativeForce(Vector2 relativeForce) { INTERNAL_CALL_AddRelativeForce(this, ref relativeForce, ForceMode2D.Force); }
        public void AddRelativeForce(Vector2 relativeForce, ForceMode2D mode) { INTERNAL_CALL_AddRelativeForce(this, ref relativeForce, mode); }
        public void AddForceAtPosition(Vector2 force, Vector2 position) { AddForceAtPosition(force, position, ForceMode2D.Force); }

        public void AddForceAtPosition(Vector2 force, Vector2 position, ForceMode2D mode)
        {
            INTERNAL_CALL_AddForceAtPosition(this, ref force, ref position, mode);
        }

        public void AddTorque(float torque) { AddTorque(torque, ForceMode2D.Force); }

        public Vector2 GetPoint(Vector2 point) { Vector2 value; INTERNAL_CALL_Internal_GetPoint(this, ref point, out value); return value; }
        public Vector2 GetRelativePoint(Vector2 relativePoint) { Vector2 value; INTERNAL_CALL_Internal_GetRelativePoint(this, ref relativePoint, out value); return value; }
        public Vector2 GetVector(Vector2 vector) { Vector2 value; INTERNAL_CALL_Internal_GetVector(this, ref vector, out value); return value; }
        public Vector2 GetRelativeVector(Vector2 relativeVector) { Vector2 value; INTERNAL_CALL_Internal_GetRelativeVector(this, ref relativeVector, out value); return value; }
        public Vector2 GetPointVelocity(Vector2 point) { Vector2 value; INTERNAL_CALL_Internal_GetPointVelocity(this, ref point, out value); return value; }
        public Vector2 GetRelativePointVelocity(Vector2 relativePoint) { Vector2 value; INTERNAL_CALL_Internal_GetRelativePointVelocity(this, ref relativePoint, out value); return value; }

        public bool IsTouching(Collider2D collider, ContactFilter2D contactFilter)
        {
            return INTERNAL_CALL_Internal_IsTouching(this, collider, ref contactFilter);
        }

        public bool IsTouching(ContactFilter2D contactFilter) { return INTERNAL_CALL_IsTouching(this, ref contactFilter); }
        public bool OverlapPoint(Vector2 point) { return INTERNAL_CALL_OverlapPoint(this, ref point); }

        public int OverlapCollider(ContactFilter2D contactFilter, Collider2D[] results)
        {
            return INTERNAL_CALL_OverlapCollider(this, ref contactFilter, results);
        }

        public int Cast(Vector2 direction, RaycastHit2D[] results)
        {
            return INTERNAL_CALL_Cast(this, ref direction, results, float.PositiveInfinity);
        }

        public int Cast(Vector2 direction, RaycastHit2D[] results, float distance)
        {
            return INTERNAL_CALL_Cast(this, ref direction, results, distance);
        }

        public int Cast(Vector2 direction, ContactFilter2D contactFilter, RaycastHit2D[] results, float distance)
        {
            return INTERNAL_CALL_Internal_Cast(this, ref direction, ref contactFilter, results, distance);
        }

        public ColliderDistanceResult2D Distance(Collider2D collider)
        {
            ColliderDistanceResult2D value;
            Distance(collider, out value);
            return value;
        }
    }
}
