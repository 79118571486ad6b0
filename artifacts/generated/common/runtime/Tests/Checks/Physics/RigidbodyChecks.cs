// The Rigidbody and ConstantForce families: values through the body's clamps, a step driven by
// manual simulation that a velocity change and the sleep calls act on, a sweep against a box, and
// a destroyed body, which raises for every member but the zero-direction sweep of every hit.
using System;
using QueltEngine;
using Object = QueltEngine.Object;

public class RigidbodyChecks : CheckGroup
{
    public override string Name { get { return "Rigidbody"; } }

    public override void Run()
    {
        CheckValues();
        CheckMotion();
        CheckConstantForce();
        CheckDestroyed();
    }

    static void CheckValues()
    {
        GameObject holder = new GameObject("Values");
        holder.AddComponent<SphereCollider>();
        Rigidbody body = holder.AddComponent<Rigidbody>();
        body.mass = 2f;
        Check.Equal(2f, body.mass, "the mass");
        body.drag = 0.5f;
        body.angularDrag = 0.25f;
        Check.True(body.drag == 0.5f && body.angularDrag == 0.25f, "the drags");
        body.solverIterations = 0;
        Check.Equal(1, body.solverIterations, "solver iterations 0");
        body.solverIterations = 1000;
        Check.Equal(255, body.solverIterations, "solver iterations 1000");
        body.constraints = RigidbodyConstraints.FreezePositionY;
        Check.Equal(RigidbodyConstraints.FreezePositionY, body.constraints, "the constraints");
        body.freezeRotation = true;
        Check.Equal(RigidbodyConstraints.FreezePositionY | RigidbodyConstraints.FreezeRotation, body.constraints,
            "freezeRotation adds the rotation bits");
        body.constraints = RigidbodyConstraints.None;
        body.isKinematic = true;
        Check.True(body.isKinematic, "kinematic");
        body.isKinematic = false;
        body.useGravity = false;
        Check.True(!body.useGravity, "gravity off");
        body.interpolation = RigidbodyInterpolation.Interpolate;
        Check.Equal(RigidbodyInterpolation.Interpolate, body.interpolation, "the interpolation");
        body.collisionDetectionMode = CollisionDetectionMode.Continuous;
        Check.Equal(CollisionDetectionMode.Continuous, body.collisionDetectionMode, "the collision detection mode");
        body.useConeFriction = true;
        Check.True(!body.useConeFriction && body.sleepVelocity == 0f && body.sleepAngularVelocity == 0f, "the obsolete members");
        body.velocity = new Vector3(1f, 2f, 3f);
        Check.Equal(new Vector3(1f, 2f, 3f), body.velocity, "the velocity");
        Object.DestroyImmediate(holder);
    }

    static void CheckMotion()
    {
        GameObject holder = new GameObject("Moving");
        holder.AddComponent<SphereCollider>();
        Rigidbody body = holder.AddComponent<Rigidbody>();
        body.useGravity = false;
        holder.transform.position = new Vector3(200f, 0f, 0f);
        GameObject wall = new GameObject("Wall");
        wall.AddComponent<BoxCollider>();
        wall.transform.position = new Vector3(200f, 0f, 5f);
        Physics.SyncTransforms();

        RaycastHit hit;
        Check.True(body.SweepTest(Vector3.forward, out hit) && hit.collider != null && hit.collider.gameObject == wall,
            "the sweep meets the wall");
        Check.True(Math.Abs(hit.distance - 4f) < 1e-3f, "the sweep's distance: " + hit.distance);
        Check.True(!body.SweepTest(Vector3.zero, out hit) && hit.collider == null, "a zero-direction sweep");
        Check.Equal(1, body.SweepTestAll(Vector3.forward).Length, "every hit of the sweep");

        bool automatic = Physics.autoSimulation;
        Physics.autoSimulation = false;
        body.AddForce(new Vector3(0f, 0f, 2f), ForceMode.VelocityChange);
        Physics.Simulate(0.02f);
        Check.True(Math.Abs(body.velocity.z - 2f) < 1e-4f, "a velocity change of 2: " + body.velocity);
        Check.True(body.position.z > 0f, "the body moved: " + body.position);
        body.Sleep();
        Check.True(body.IsSleeping(), "asleep");
        body.WakeUp();
        Check.True(!body.IsSleeping(), "awake");
        Physics.autoSimulation = automatic;
        Object.DestroyImmediate(holder);
        Object.DestroyImmediate(wall);
    }

    static void CheckConstantForce()
    {
        GameObject holder = new GameObject("Pushed");
        holder.AddComponent<Rigidbody>();
        ConstantForce push = holder.AddComponent<ConstantForce>();
        Vector3 odd = new Vector3(0.1f, -3.75e-12f, float.MaxValue);
        push.force = odd;
        push.relativeForce = -odd;
        push.torque = new Vector3(1f, 2f, 3f);
        push.relativeTorque = new Vector3(-1f, -2f, -3f);
        Check.True(SameBits(odd, push.force) && SameBits(-odd, push.relativeForce), "the forces read back bit for bit");
        Check.True(SameBits(new Vector3(1f, 2f, 3f), push.torque) && SameBits(new Vector3(-1f, -2f, -3f), push.relativeTorque),
            "the torques read back");
        Object.DestroyImmediate(holder);
    }

    static bool SameBits(Vector3 a, Vector3 b)
    {
        return BitConverter.ToInt32(BitConverter.GetBytes(a.x), 0) == BitConverter.ToInt32(BitConverter.GetBytes(b.x), 0)
            && BitConverter.ToInt32(BitConverter.GetBytes(a.y), 0) == BitConverter.ToInt32(BitConverter.GetBytes(b.y), 0)
            && BitConverter.ToInt32(BitConverter.GetBytes(a.z), 0) == BitConverter.ToInt32(BitConverter.GetBytes(b.z), 0);
    }

    static void CheckDestroyed()
    {
        GameObject gone = new GameObject("GoneBody");
        Rigidbody body = gone.AddComponent<Rigidbody>();
        ConstantForce push = gone.AddComponent<ConstantForce>();
        Object.DestroyImmediate(gone);
        Check.Throws<NullReferenceException>(() => { float mass = body.mass; }, "", "the mass of a destroyed body");
        Check.Throws<NullReferenceException>(() => body.useConeFriction = true, "", "useConeFriction on a destroyed body");
        Check.Throws<NullReferenceException>(() => body.AddForce(Vector3.up), "", "AddForce on a destroyed body");
        RaycastHit hit;
        Check.Throws<NullReferenceException>(() => body.SweepTest(Vector3.forward, out hit), "", "SweepTest of a destroyed body");
        Check.Equal(0, body.SweepTestAll(Vector3.zero).Length, "a zero-direction SweepTestAll of a destroyed body");
        Check.Throws<NullReferenceException>(() => body.SweepTestAll(Vector3.forward), "", "SweepTestAll of a destroyed body");
        Check.Throws<NullReferenceException>(() => push.force = Vector3.one, "", "the force of a destroyed ConstantForce");
    }
}
