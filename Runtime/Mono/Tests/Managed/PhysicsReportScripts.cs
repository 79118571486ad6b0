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
        // The collision object is not made yet: the message alone is written.
        void OnCollisionEnter(Collision collision) { BehaviourLog.Add(gameObject.name + ":OnCollisionEnter"); }
        void OnCollisionExit(Collision collision) { BehaviourLog.Add(gameObject.name + ":OnCollisionExit"); }
    }

    public class PhysicsStayProbe : PhysicsReportProbe
    {
        void OnTriggerStay(Collider other) { Heard("OnTriggerStay", other); }
        void OnCollisionStay(Collision collision) { BehaviourLog.Add(gameObject.name + ":OnCollisionStay"); }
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
