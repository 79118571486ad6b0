// Script components that hear the physics reports and write who heard what into BehaviourLog, as
// "receiver:message:other:other's class" (the other side's GameObject and the class its wrapper
// came out as).
using QueltEngine;

namespace QueltTests
{
    public class PhysicsReportProbe : MonoBehaviour
    {
        protected void Heard(string message, Component other)
        {
            string about = other != null ? ":" + other.gameObject.name + ":" + other.GetType().Name : ":null";
            BehaviourLog.Add(gameObject.name + ":" + message + about);
        }

        void OnTriggerEnter(Collider other) { Heard("OnTriggerEnter", other); }
        void OnTriggerExit(Collider other) { Heard("OnTriggerExit", other); }
        // The message alone is written (PhysicsCollisionProbe reads the collision object).
        void OnCollisionEnter(Collision collision) { BehaviourLog.Add(gameObject.name + ":OnCollisionEnter"); }
        void OnCollisionExit(Collision collision) { BehaviourLog.Add(gameObject.name + ":OnCollisionExit"); }
    }

    public class PhysicsStayProbe : PhysicsReportProbe
    {
        void OnTriggerStay(Collider other) { Heard("OnTriggerStay", other); }
        void OnCollisionStay(Collision collision) { BehaviourLog.Add(gameObject.name + ":OnCollisionStay"); }
    }

    // Writes what the collision object it hears holds: the other side's GameObject and whether a
    // body came with it ("body" or "static"), the relative velocity, the impulse's y, then each contact's point x,
    // normal and separation (tenths, rounded).
    public class PhysicsCollisionProbe : MonoBehaviour
    {
        static int Tenths(float value) { return (int)System.Math.Round(value * 10.0f); }

        void OnCollisionEnter(Collision collision)
        {
            string text = gameObject.name + ":" + collision.collider.gameObject.name + ":" +
                (collision.rigidbody != null ? "body" : "static") + ":" + Tenths(collision.relativeVelocity.x) + "," +
                Tenths(collision.relativeVelocity.y) + "," + Tenths(collision.relativeVelocity.z) + ":" +
                Tenths(collision.impulse.y) + ":" + collision.contacts.Length;
            foreach (ContactPoint contact in collision.contacts)
                text += ":" + Tenths(contact.point.x) + "/" + Tenths(contact.normal.x) + "," + Tenths(contact.normal.y) + "," +
                    Tenths(contact.normal.z) + "/" + Tenths(contact.separation);
            BehaviourLog.Add(text);
        }
    }

    // Finds the body beside it by its managed class, as a script's GetComponent does.
    public class PhysicsBodyLookup : MonoBehaviour
    {
        public void Look()
        {
            Rigidbody body = GetComponent<Rigidbody>();
            Collider collider = GetComponent<Collider>();
            BehaviourLog.Add((body != null ? "Rigidbody" : "no body") + ":" + (collider != null ? collider.GetType().Name : "no collider"));
        }
    }
}
