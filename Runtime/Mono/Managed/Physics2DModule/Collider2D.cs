// The 2D colliders as scripts see them: the vector and bounds properties and the casts sit over
// the internal calls, whose declarations the build generates from the 2D physics family's binding
// table.
namespace QueltEngine
{
    public enum CapsuleDirection2D
    {
        Vertical = 0,
        Horizontal = 1,
    }

    public partial class Collider2D : Behaviour
    {
        public Vector2 offset
        {
            get { Vector2 value; INTERNAL_get_offset(out value); return value; }
            set { INTERNAL_set_offset(ref value); }
        }

        public Bounds bounds
        {
            get { Bounds value; INTERNAL_get_bounds(out value); return value; }
        }

        public bool IsTouching(Collider2D collider, ContactFilter2D contactFilter)
        {
            return INTERNAL_CALL_Internal_IsTouching(this, collider, ref contactFilter);
        }

        public bool IsTouching(ContactFilter2D contactFilter)
        {
            return INTERNAL_CALL_IsTouching(this, ref contactFilter);
        }

        public bool OverlapPoint(Vector2 point)
        {
            return INTERNAL_CALL_OverlapPoint(this, ref point);
        }

        public int Raycast(Vector2 direction, RaycastHit2D[] results)
        {
            return Raycast(direction, results, float.PositiveInfinity);
        }

        public int Raycast(Vector2 direction, RaycastHit2D[] results, float distance)
        {
            ContactFilter2D filter = ContactFilter2D.CreateLegacyFilter(Physics2D.AllLayers, float.NegativeInfinity, float.PositiveInfinity);
            return INTERNAL_CALL_Internal_Raycast(this, ref direction, ref filter, results, distance);
        }

        public int Raycast(Vector2 direction, ContactFilter2D contactFilter, RaycastHit2D[] results, float distance)
        {
            return INTERNAL_CALL_Internal_Raycast(this, ref direction, ref contactFilter, results, distance);
        }

        public int Cast(Vector2 direction, RaycastHit2D[] results, float distance, bool ignoreSiblingColliders)
        {
            ContactFilter2D filter = new ContactFilter2D();
            filter.useTriggers = Physics2D.queriesHitTriggers;
            filter.layerMask = Physics2D.AllLayers;
            filter.maxNormalAngle = ContactFilter2D.NormalAngleUpperLimit;
            return INTERNAL_CALL_Internal_Cast(this, ref direction, ref filter, results, distance, ignoreSiblingColliders);
        }

        public int Cast(Vector2 direction, ContactFilter2D contactFilter, RaycastHit2D[] results, float distance, bool ignoreSiblingColliders)
        {
            return INTERNAL_CALL_Internal_Cast(this, ref direction, ref contactFilter, results, distance, ignoreSiblingColliders);
        }
    }

    public partial class CircleCollider2D : Collider2D
    {
    }

    public partial class BoxCollider2D : Collider2D
    {
        public Vector2 size
        {
            get { Vector2 value; INTERNAL_get_size(out value); return value; }
            set { INTERNAL_set_size(ref value); }
        }
    }

    public partial class EdgeCollider2D : Collider2D
    {
    }

    public partial class CapsuleCollider2D : Collider2D
    {
        public Vector2 size
        {
            get { Vector2 value; INTERNAL_get_size(out value); return value; }
            set { INTERNAL_set_size(ref value); }
        }
    }
}
