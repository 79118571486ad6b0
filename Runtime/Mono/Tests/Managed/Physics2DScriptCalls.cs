// A script calling the Physics2D class as games do, for the 2D physics binding tests and the
// benchmark: each method answers what the call returned in a form the native test reads back
// (counts, instance IDs of hit colliders, exception class names).
using QueltEngine;

namespace QueltTests
{
    public static class Physics2DScriptCalls
    {
        static int IdOf(Collider2D collider) { return collider != null ? collider.GetInstanceID() : 0; }

        // The hit's collider and its distance in hundredths.
        public static string RaycastFrom(float x, float y, float dx, float dy, float distance)
        {
            RaycastHit2D hit = Physics2D.Raycast(new Vector2(x, y), new Vector2(dx, dy), distance);
            return IdOf(hit.collider) + ":" + (int)System.Math.Round(hit.distance * 100.0f);
        }

        // The count, then every stored hit's collider in order.
        public static string RaycastNonAlloc(float x, float y, float dx, float dy, int slots)
        {
            RaycastHit2D[] results = new RaycastHit2D[slots];
            int count = Physics2D.RaycastNonAlloc(new Vector2(x, y), new Vector2(dx, dy), results);
            string text = count.ToString();
            for (int i = 0; i < slots; ++i)
                text += ":" + IdOf(results[i].collider);
            return text;
        }

        // "null" for a null array, else its length.
        public static string RaycastAllCount(float x, float y, float dx, float dy)
        {
            RaycastHit2D[] hits = Physics2D.RaycastAll(new Vector2(x, y), new Vector2(dx, dy));
            return hits == null ? "null" : hits.Length.ToString();
        }

        public static string OverlapCircleNonAlloc(float x, float y, float radius, int slots)
        {
            Collider2D[] results = new Collider2D[slots];
            int count = Physics2D.OverlapCircleNonAlloc(new Vector2(x, y), radius, results);
            string text = count.ToString();
            for (int i = 0; i < slots; ++i)
                text += ":" + IdOf(results[i]);
            return text;
        }

        // The colliders the area holds, by instance ID, in the order found.
        public static string OverlapAreaAll(float ax, float ay, float bx, float by)
        {
            Collider2D[] found = Physics2D.OverlapAreaAll(new Vector2(ax, ay), new Vector2(bx, by));
            string text = found.Length.ToString();
            foreach (Collider2D collider in found)
                text += ":" + IdOf(collider);
            return text;
        }

        // The count written, or the exception's class and parameter.
        public static string GetContacts(Collider2D collider, int slots)
        {
            try
            {
                ContactPoint2D[] results = slots < 0 ? null : new ContactPoint2D[slots];
                return Physics2D.GetContacts(collider, results).ToString();
            }
            catch (System.ArgumentNullException exception)
            {
                return "ArgumentNullException:" + exception.ParamName;
            }
        }

        public static string ColliderFromInstanceID(int instanceID)
        {
            Collider2D collider = Physics2D.GetColliderFromInstanceID(instanceID);
            return collider == null ? "null" : collider.GetType().Name;
        }

        public static string RigidbodyFromInstanceID(int instanceID)
        {
            Rigidbody2D rigidbody = Physics2D.GetRigidbodyFromInstanceID(instanceID);
            return rigidbody == null ? "null" : rigidbody.GetType().Name;
        }

        public static bool Simulate(float step) { return Physics2D.Simulate(step); }

        // The distance in hundredths and the validity, or the exception's class and message.
        public static string Distance(Collider2D colliderA, Collider2D colliderB)
        {
            try
            {
                ColliderDistanceResult2D result = Physics2D.Distance(colliderA, colliderB);
                return (int)System.Math.Round(result.distance * 100.0f) + ":" + result.isValid;
            }
            catch (System.ArgumentNullException exception)
            {
                return "ArgumentNullException:" + exception.Message;
            }
        }

        public static CompositeCollider2D ColliderComposite(Collider2D collider)
        {
            return collider.composite;
        }

        // Assigns the points; answers the point count afterwards.
        public static int AssignEdgePoints(EdgeCollider2D edge, int count)
        {
            Vector2[] points = new Vector2[count];
            for (int i = 0; i < count; ++i)
                points[i] = new Vector2(i, 0.0f);
            edge.points = points;
            return edge.pointCount;
        }

        // The benchmark's loop: one ray into a reused three-slot array per call, straight at the
        // colliders the benchmark lines up ahead of the origin.
        static readonly RaycastHit2D[] s_Hits = new RaycastHit2D[3];

        public static int CastRaysNonAlloc(int count)
        {
            int hits = 0;
            Vector2 origin = new Vector2(0.0f, 0.0f);
            Vector2 right = new Vector2(1.0f, 0.0f);
            for (int i = 0; i < count; ++i)
                hits += Physics2D.RaycastNonAlloc(origin, right, s_Hits, 100.0f);
            return hits;
        }
    }

    // Writes the points its collision holds when it enters, as "name:count:x,y" per point (tenths).
    public class Physics2DContactsProbe : MonoBehaviour
    {
        static int Tenths(float value) { return (int)System.Math.Round(value * 10.0f); }

        void OnCollisionEnter2D(Collision2D collision)
        {
            ContactPoint2D[] contacts = collision.contacts;
            string text = gameObject.name + ":" + contacts.Length;
            foreach (ContactPoint2D contact in contacts)
                text += ":" + Tenths(contact.point.x) + "," + Tenths(contact.point.y);
            BehaviourLog.Add(text);
        }
    }
}
