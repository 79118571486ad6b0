// On the floor, the trigger slab and every body: logs the trigger and collision messages it gets
// with the other collider's GameObject, the step, and for a collision the relative velocity as
// this side sees it and the contact count.
using QueltEngine;

public class BodyEvents : MonoBehaviour
{
    void OnTriggerEnter(Collider other) { LogTrigger("OnTriggerEnter", other); }
    void OnTriggerExit(Collider other) { LogTrigger("OnTriggerExit", other); }
    void OnCollisionEnter(Collision collision) { LogCollision(this, "OnCollisionEnter", collision); }
    void OnCollisionExit(Collision collision) { LogCollision(this, "OnCollisionExit", collision); }

    void LogTrigger(string message, Collider other)
    {
        PhysicsGameLog.Line(message + "|" + PhysicsGameRun.Step + "|" + name + "|" + other.name);
    }

    public static void LogCollision(Component self, string message, Collision collision)
    {
        ContactPoint[] contacts = collision.contacts;
        PhysicsGameLog.Line(message + "|" + PhysicsGameRun.Step + "|" + self.name + "|" + collision.collider.name + "|" +
            PhysicsGameLog.Vector(collision.relativeVelocity) + "|" + (contacts != null ? contacts.Length : 0));
    }
}

// On one body only: the contacts it keeps, every step.
public class StayEvents : MonoBehaviour
{
    void OnCollisionStay(Collision collision) { BodyEvents.LogCollision(this, "OnCollisionStay", collision); }
}

// On the bodies that start moving: their starting velocity (the scene's), before the first step.
public class Launcher : MonoBehaviour
{
    void Awake()
    {
        Rigidbody body = GetComponent<Rigidbody>();
        if (name == "Pendulum")
            body.velocity = new Vector3(2.5f, 0.0f, 0.0f);
        else if (name == "Sliding Box")
            body.velocity = new Vector3(3.0f, 0.0f, 0.0f);
    }
}
