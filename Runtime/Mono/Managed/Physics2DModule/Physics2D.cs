// The 2D world's settings and queries as scripts call them: the public overloads fill in the
// defaults (every layer but "Ignore Raycast", an infinite distance, every depth) and hand over to
// the internal calls, whose declarations the build generates from the 2D physics family's binding
// table.
namespace QueltEngine
{
    public static partial class Physics2D
    {
        public const int IgnoreRaycastLayer = 1 << 2;
        public const int DefaultRaycastLayers = ~IgnoreRaycastLayer;
        public const int AllLayers = ~0;

        public static Vector2 gravity
        {
            get { Vector2 value; INTERNAL_get_gravity(out value); return value; }
            set { INTERNAL_set_gravity(ref value); }
        }

        public static Color colliderAwakeColor
        {
            get { Color value; INTERNAL_get_colliderAwakeColor(out value); return value; }
            set { INTERNAL_set_colliderAwakeColor(ref value); }
        }

        public static Color colliderAsleepColor
        {
            get { Color value; INTERNAL_get_colliderAsleepColor(out value); return value; }
            set { INTERNAL_set_colliderAsleepColor(ref value); }
        }

        public static Color colliderContactColor
        {
            get { Color value; INTERNAL_get_colliderContactColor(out value); return value; }
            set { INTERNAL_set_colliderContactColor(ref value); }
        }

        public static Color colliderAABBColor
        {
            get { Color value; INTERNAL_get_colliderAABBColor(out value); return value; }
            set { INTERNAL_set_colliderAABBColor(ref value); }
        }

        static ContactFilter2D Filter(int layerMask, float minDepth, float maxDepth)
        {
            return ContactFilter2D.CreateLegacyFilter(layerMask, minDepth, maxDepth);
        }

        public static bool IsTouching(Collider2D collider1, Collider2D collider2, ContactFilter2D contactFilter)
        {
            return INTERNAL_CALL_Internal_IsTouching(collider1, collider2, ref contactFilter);
        }

        public static bool IsTouching(Collider2D collider, ContactFilter2D contactFilter)
        {
            return INTERNAL_CALL_IsTouching(collider, ref contactFilter);
        }

        public static ColliderDistanceResult2D Distance(Collider2D colliderA, Collider2D colliderB)
        {
            ColliderDistanceResult2D value;
            INTERNAL_CALL_Distance(colliderA, colliderB, out value);
            return value;
        }

        // Line and ray casts.

        public static RaycastHit2D Linecast(Vector2 start, Vector2 end, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            RaycastHit2D hit = new RaycastHit2D();
            INTERNAL_CALL_Internal_Linecast(ref start, ref end, ref filter, out hit);
            return hit;
        }

        public static RaycastHit2D[] LinecastAll(Vector2 start, Vector2 end, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_LinecastAll(ref start, ref end, ref filter);
        }

        public static int LinecastNonAlloc(Vector2 start, Vector2 end, RaycastHit2D[] results, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_LinecastNonAlloc(ref start, ref end, ref filter, results);
        }

        public static RaycastHit2D Raycast(Vector2 origin, Vector2 direction)
        {
            return Raycast(origin, direction, float.PositiveInfinity, DefaultRaycastLayers, float.NegativeInfinity);
        }

        public static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance)
        {
            return Raycast(origin, direction, distance, DefaultRaycastLayers, float.NegativeInfinity);
        }

        public static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int layerMask)
        {
            return Raycast(origin, direction, distance, layerMask, float.NegativeInfinity);
        }

        public static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int layerMask, float minDepth)
        {
            return Raycast(origin, direction, distance, layerMask, minDepth, float.PositiveInfinity);
        }

        public static RaycastHit2D Raycast(Vector2 origin, Vector2 direction, float distance, int layerMask, float minDepth,
            float maxDepth)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            RaycastHit2D hit = new RaycastHit2D();
            INTERNAL_CALL_Internal_Raycast(ref origin, ref direction, ref filter, out hit, distance);
            return hit;
        }

        public static int Raycast(Vector2 origin, Vector2 direction, ContactFilter2D contactFilter, RaycastHit2D[] results,
            float distance = float.PositiveInfinity)
        {
            return INTERNAL_CALL_RaycastNonAlloc(ref origin, ref direction, ref contactFilter, results, distance);
        }

        public static RaycastHit2D[] RaycastAll(Vector2 origin, Vector2 direction, float distance = float.PositiveInfinity,
            int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_RaycastAll(ref origin, ref direction, ref filter, distance);
        }

        public static int RaycastNonAlloc(Vector2 origin, Vector2 direction, RaycastHit2D[] results,
            float distance = float.PositiveInfinity, int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity,
            float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_RaycastNonAlloc(ref origin, ref direction, ref filter, results, distance);
        }

        // Shape casts.

        public static RaycastHit2D CircleCast(Vector2 origin, float radius, Vector2 direction, float distance = float.PositiveInfinity,
            int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            RaycastHit2D hit = new RaycastHit2D();
            INTERNAL_CALL_Internal_CircleCast(ref origin, ref direction, ref filter, out hit, radius, distance);
            return hit;
        }

        public static RaycastHit2D[] CircleCastAll(Vector2 origin, float radius, Vector2 direction, float distance = float.PositiveInfinity,
            int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_CircleCastAll(ref origin, ref direction, ref filter, radius, distance);
        }

        public static int CircleCastNonAlloc(Vector2 origin, float radius, Vector2 direction, RaycastHit2D[] results,
            float distance = float.PositiveInfinity, int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity,
            float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_CircleCastNonAlloc(ref origin, ref direction, ref filter, results, radius, distance);
        }

        public static RaycastHit2D BoxCast(Vector2 origin, Vector2 size, float angle, Vector2 direction,
            float distance = float.PositiveInfinity, int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity,
            float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            RaycastHit2D hit = new RaycastHit2D();
            INTERNAL_CALL_Internal_BoxCast(ref origin, ref size, ref direction, ref filter, out hit, angle, distance);
            return hit;
        }

        public static RaycastHit2D[] BoxCastAll(Vector2 origin, Vector2 size, float angle, Vector2 direction,
            float distance = float.PositiveInfinity, int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity,
            float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_BoxCastAll(ref origin, ref size, ref direction, ref filter, angle, distance);
        }

        public static int BoxCastNonAlloc(Vector2 origin, Vector2 size, float angle, Vector2 direction, RaycastHit2D[] results,
            float distance = float.PositiveInfinity, int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity,
            float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_BoxCastNonAlloc(ref origin, ref size, ref direction, ref filter, results, angle, distance);
        }

        public static RaycastHit2D CapsuleCast(Vector2 origin, Vector2 size, CapsuleDirection2D capsuleDirection, float angle,
            Vector2 direction, float distance = float.PositiveInfinity, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            RaycastHit2D hit = new RaycastHit2D();
            INTERNAL_CALL_Internal_CapsuleCast(ref origin, ref size, capsuleDirection, ref direction, ref filter, out hit, angle, distance);
            return hit;
        }

        public static RaycastHit2D[] CapsuleCastAll(Vector2 origin, Vector2 size, CapsuleDirection2D capsuleDirection, float angle,
            Vector2 direction, float distance = float.PositiveInfinity, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_CapsuleCastAll(ref origin, ref size, capsuleDirection, ref direction, ref filter, angle, distance);
        }

        public static int CapsuleCastNonAlloc(Vector2 origin, Vector2 size, CapsuleDirection2D capsuleDirection, float angle,
            Vector2 direction, RaycastHit2D[] results, float distance = float.PositiveInfinity, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_CapsuleCastNonAlloc(ref origin, ref size, capsuleDirection, ref direction, ref filter, results, angle, distance);
        }

        // Rays from 3D into the 2D world's depth planes.

        public static RaycastHit2D GetRayIntersection(Ray ray, float distance = float.PositiveInfinity, int layerMask = DefaultRaycastLayers)
        {
            RaycastHit2D hit = new RaycastHit2D();
            INTERNAL_CALL_Internal_GetRayIntersection(ref ray, layerMask, out hit, distance);
            return hit;
        }

        public static RaycastHit2D[] GetRayIntersectionAll(Ray ray, float distance = float.PositiveInfinity, int layerMask = DefaultRaycastLayers)
        {
            return INTERNAL_CALL_GetRayIntersectionAll(ref ray, layerMask, distance);
        }

        public static int GetRayIntersectionNonAlloc(Ray ray, RaycastHit2D[] results, float distance = float.PositiveInfinity,
            int layerMask = DefaultRaycastLayers)
        {
            return INTERNAL_CALL_GetRayIntersectionNonAlloc(ref ray, layerMask, results, distance);
        }

        // Overlaps.

        public static Collider2D OverlapPoint(Vector2 point, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapPoint(ref point, ref filter);
        }

        public static Collider2D[] OverlapPointAll(Vector2 point, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_OverlapPointAll(ref point, ref filter);
        }

        public static int OverlapPointNonAlloc(Vector2 point, Collider2D[] results, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_OverlapPointNonAlloc(ref point, ref filter, results);
        }

        public static Collider2D OverlapCircle(Vector2 point, float radius, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapCircle(ref point, ref filter, radius);
        }

        public static Collider2D[] OverlapCircleAll(Vector2 point, float radius, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_OverlapCircleAll(ref point, ref filter, radius);
        }

        public static int OverlapCircleNonAlloc(Vector2 point, float radius, Collider2D[] results, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_OverlapCircleNonAlloc(ref point, ref filter, results, radius);
        }

        public static Collider2D OverlapBox(Vector2 point, Vector2 size, float angle, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapBox(ref point, ref size, ref filter, angle);
        }

        public static Collider2D[] OverlapBoxAll(Vector2 point, Vector2 size, float angle, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_OverlapBoxAll(ref point, ref size, ref filter, angle);
        }

        public static int OverlapBoxNonAlloc(Vector2 point, Vector2 size, float angle, Collider2D[] results,
            int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_OverlapBoxNonAlloc(ref point, ref size, ref filter, results, angle);
        }

        public static Collider2D OverlapArea(Vector2 pointA, Vector2 pointB, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapArea(ref pointA, ref pointB, ref filter);
        }

        public static Collider2D[] OverlapAreaAll(Vector2 pointA, Vector2 pointB, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_OverlapAreaAll(ref pointA, ref pointB, ref filter);
        }

        public static int OverlapAreaNonAlloc(Vector2 pointA, Vector2 pointB, Collider2D[] results, int layerMask = DefaultRaycastLayers,
            float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_OverlapAreaNonAlloc(ref pointA, ref pointB, ref filter, results);
        }

        public static Collider2D OverlapCapsule(Vector2 point, Vector2 size, CapsuleDirection2D direction, float angle,
            int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_Internal_OverlapCapsule(ref point, ref size, direction, ref filter, angle);
        }

        public static Collider2D[] OverlapCapsuleAll(Vector2 point, Vector2 size, CapsuleDirection2D direction, float angle,
            int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity, float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_OverlapCapsuleAll(ref point, ref size, direction, ref filter, angle);
        }

        public static int OverlapCapsuleNonAlloc(Vector2 point, Vector2 size, CapsuleDirection2D direction, float angle,
            Collider2D[] results, int layerMask = DefaultRaycastLayers, float minDepth = float.NegativeInfinity,
            float maxDepth = float.PositiveInfinity)
        {
            ContactFilter2D filter = Filter(layerMask, minDepth, maxDepth);
            return INTERNAL_CALL_OverlapCapsuleNonAlloc(ref point, ref size, direction, ref filter, results, angle);
        }

        public static int OverlapCollider(Collider2D collider, ContactFilter2D contactFilter, Collider2D[] results)
        {
            return INTERNAL_CALL_OverlapCollider(collider, ref contactFilter, results);
        }

        // Contacts.

        public static int GetContacts(Collider2D collider, ContactPoint2D[] contacts)
        {
            ContactFilter2D filter = new ContactFilter2D().NoFilter();
            return INTERNAL_CALL_GetColliderContacts(collider, ref filter, contacts);
        }

        public static int GetContacts(Collider2D collider, ContactFilter2D contactFilter, ContactPoint2D[] contacts)
        {
            return INTERNAL_CALL_GetColliderContacts(collider, ref contactFilter, contacts);
        }

        public static int GetContacts(Collider2D collider1, Collider2D collider2, ContactFilter2D contactFilter, ContactPoint2D[] contacts)
        {
            return INTERNAL_CALL_GetColliderColliderContacts(collider1, collider2, ref contactFilter, contacts);
        }

        public static int GetContacts(Rigidbody2D rigidbody, ContactFilter2D contactFilter, ContactPoint2D[] contacts)
        {
            return INTERNAL_CALL_GetRigidbodyContacts(rigidbody, ref contactFilter, contacts);
        }

        public static int GetContacts(Collider2D collider, ContactFilter2D contactFilter, Collider2D[] colliders)
        {
            return INTERNAL_CALL_GetColliderContactsCollidersOnly(collider, ref contactFilter, colliders);
        }

        public static int GetContacts(Rigidbody2D rigidbody, ContactFilter2D contactFilter, Collider2D[] colliders)
        {
            return INTERNAL_CALL_GetRigidbodyContactsCollidersOnly(rigidbody, ref contactFilter, colliders);
        }
    }
}
