// The Physics family: the manager's settings through their clamps, the layer and collider ignore
// rules, manual simulation against automatic simulation, the queries over two boxes with their
// arrays sized to the hits and never written past a caller's length, and the refusals of null and
// destroyed colliders. Every setting changed is put back.
using System;
using System.Runtime.InteropServices;
using QueltEngine;
using Object = QueltEngine.Object;

public class PhysicsChecks : CheckGroup
{
    public override string Name { get { return "Physics"; } }

    // A bool whose byte is 2, as a script's native caller may hand one over: any non-zero byte is true.
    [StructLayout(LayoutKind.Explicit)]
    struct BoolBytes
    {
        [FieldOffset(0)] public byte raw;
        [FieldOffset(0)] public bool value;
    }

    public override void Run()
    {
        CheckSettings();
        CheckIgnoreRules();
        CheckSimulate();
        CheckQueries();
        CheckRefusals();
    }

    static void CheckSettings()
    {
        Vector3 gravity = Physics.gravity;
        Check.Equal(new Vector3(0f, -9.81f, 0f), gravity, "the default gravity");
        Physics.gravity = new Vector3(1f, -5f, 0f);
        Check.Equal(new Vector3(1f, -5f, 0f), Physics.gravity, "the gravity set");
        Physics.gravity = gravity;

        int iterations = Physics.defaultSolverIterations;
        Physics.defaultSolverIterations = 0;
        Check.Equal(1, Physics.defaultSolverIterations, "solver iterations 0");
        Physics.defaultSolverIterations = 1000;
        Check.Equal(255, Physics.defaultSolverIterations, "solver iterations 1000");
        Physics.defaultSolverIterations = iterations;
        int velocityIterations = Physics.defaultSolverVelocityIterations;
        Physics.defaultSolverVelocityIterations = -4;
        Check.Equal(1, Physics.defaultSolverVelocityIterations, "solver velocity iterations -4");
        Physics.defaultSolverVelocityIterations = velocityIterations;

        float offset = Physics.defaultContactOffset;
        Physics.defaultContactOffset = 0.05f;
        Check.Equal(0.05f, Physics.defaultContactOffset, "the default contact offset set");
        Physics.defaultContactOffset = offset;

        bool hitTriggers = Physics.queriesHitTriggers;
        Physics.queriesHitTriggers = !hitTriggers;
        Check.Equal(!hitTriggers, Physics.queriesHitTriggers, "queriesHitTriggers toggled");
        Physics.queriesHitTriggers = hitTriggers;

        // The obsolete members read 0 whatever is stored.
        Physics.sleepVelocity = 3f;
        Physics.maxAngularVelocity = 3f;
        Physics.penetrationPenaltyForce = 3f;
        Physics.minPenetrationForPenalty = 3f;
        Check.Equal(0f, Physics.sleepVelocity + Physics.sleepAngularVelocity + Physics.maxAngularVelocity
            + Physics.penetrationPenaltyForce + Physics.minPenetrationForPenalty, "the obsolete members");
    }

    static void CheckIgnoreRules()
    {
        Check.Equal(false, Physics.GetIgnoreLayerCollision(3, 40), "layers 3 and 40 (logged with 31)");
        Check.Equal(false, Physics.GetIgnoreLayerCollision(8, 9), "layers 8 and 9 collide by default");
        BoolBytes two = new BoolBytes();
        two.raw = 2;
        Physics.IgnoreLayerCollision(8, 9, two.value);
        Check.Equal(true, Physics.GetIgnoreLayerCollision(9, 8), "a bool of 2 ignores, both ways");
        Physics.IgnoreLayerCollision(8, 9, false);
        Check.Equal(false, Physics.GetIgnoreLayerCollision(8, 9), "layers 8 and 9 collide again");
    }

    static void CheckSimulate()
    {
        GameObject falling = new GameObject("Falling");
        falling.AddComponent<SphereCollider>();
        falling.AddComponent<Rigidbody>();
        falling.transform.position = new Vector3(100f, 10f, 0f);
        Physics.SyncTransforms();
        bool automatic = Physics.autoSimulation;
        Physics.autoSimulation = true;
        Physics.Simulate(0.1f);
        Check.Equal(new Vector3(100f, 10f, 0f), falling.transform.position, "Simulate with auto simulation on (warned)");
        Physics.autoSimulation = false;
        Physics.Simulate(0.1f);
        Check.True(falling.transform.position.y < 10f, "Simulate with auto simulation off moves the body: " + falling.transform.position);
        Physics.autoSimulation = automatic;
        Object.DestroyImmediate(falling);
    }

    static void CheckQueries()
    {
        GameObject near = new GameObject("Near");
        BoxCollider nearBox = near.AddComponent<BoxCollider>();
        near.transform.position = new Vector3(0f, 0f, 5f);
        GameObject far = new GameObject("Far");
        far.AddComponent<BoxCollider>();
        far.transform.position = new Vector3(0f, 0f, 8f);
        Physics.SyncTransforms();

        RaycastHit hit;
        Check.True(Physics.Raycast(Vector3.zero, new Vector3(0f, 0f, 2f), out hit), "the ray along +z hits");
        Check.Equal(nearBox, hit.collider, "the nearer box is hit");
        Check.True(Math.Abs(hit.distance - 4.5f) < 1e-4f, "the hit's distance: " + hit.distance);
        Check.True(Math.Abs(hit.point.z - 4.5f) < 1e-4f && Math.Abs(hit.normal.z + 1f) < 1e-4f, "the hit's point and normal");
        Check.True(!Physics.Raycast(Vector3.zero, new Vector3(0f, 0f, -1f), out hit) && hit.collider == null,
            "a ray that misses leaves no collider");
        Check.True(Physics.Raycast(Vector3.zero, Vector3.forward, 10f), "the test form");
        Check.True(!Physics.Raycast(Vector3.zero, Vector3.forward, 4f), "the test form short of the box");
        Check.True(!Physics.Raycast(Vector3.zero, Vector3.zero, out hit), "a zero direction finds nothing");

        Check.Equal(0, Physics.RaycastAll(Vector3.zero, Vector3.zero).Length, "RaycastAll along a zero direction");
        Check.Equal(2, Physics.RaycastAll(Vector3.zero, Vector3.forward).Length, "RaycastAll through both boxes");
        Check.Equal(0, Physics.RaycastNonAlloc(Vector3.zero, Vector3.forward, new RaycastHit[0]), "RaycastNonAlloc into no room");
        RaycastHit[] one = new RaycastHit[1];
        Check.Equal(1, Physics.RaycastNonAlloc(Vector3.zero, Vector3.forward, one), "RaycastNonAlloc into one slot");
        Check.True(one[0].collider != null, "the slot's collider");
        RaycastHit[] room = new RaycastHit[4];
        Check.Equal(2, Physics.RaycastNonAlloc(Vector3.zero, Vector3.forward, room), "RaycastNonAlloc into four slots");
        Check.True(room[2].collider == null && room[3].collider == null, "the slots past the hits stay empty");

        Check.Equal(2, Physics.OverlapSphere(new Vector3(0f, 0f, 6.5f), 3f).Length, "OverlapSphere over both boxes");
        Check.Equal(1, Physics.OverlapSphere(new Vector3(0f, 0f, 5f), 1f).Length, "OverlapSphere over the near box");
        Check.Equal(0, Physics.OverlapSphere(new Vector3(50f, 0f, 0f), 1f).Length, "OverlapSphere over nothing");
        Collider[] single = new Collider[1];
        Check.Equal(1, Physics.OverlapSphereNonAlloc(new Vector3(0f, 0f, 6.5f), 3f, single), "OverlapSphereNonAlloc into one slot");
        Check.True(single[0] != null, "the overlap slot's collider");
        Check.Equal(2, Physics.OverlapBox(new Vector3(0f, 0f, 6.5f), new Vector3(1f, 1f, 3f), Quaternion.identity).Length, "OverlapBox");
        Check.True(Physics.CheckSphere(new Vector3(0f, 0f, 5f), 0.1f), "CheckSphere in the box");
        Check.True(!Physics.CheckSphere(new Vector3(0f, 0f, -5f), 0.1f), "CheckSphere in the open");
        Check.True(Physics.SphereCast(Vector3.zero, 0.25f, Vector3.forward, out hit) && hit.collider == nearBox, "SphereCast");
        Check.True(Math.Abs(hit.distance - 4.25f) < 1e-3f, "the sphere cast's distance: " + hit.distance);
        Check.Equal(2, Physics.CapsuleCastAll(new Vector3(0f, -0.2f, 0f), new Vector3(0f, 0.2f, 0f), 0.2f, Vector3.forward).Length,
            "CapsuleCastAll through both boxes");

        Vector3 closest = Physics.ClosestPoint(new Vector3(0f, 0f, 0f), nearBox, near.transform.position, Quaternion.identity);
        Check.True(Math.Abs(closest.z - 4.5f) < 1e-4f, "the closest point on the near box: " + closest);

        Check.Equal(null, new ContactPoint().thisCollider, "ContactPoint.ColliderFromInstanceId(0)");
        Object.DestroyImmediate(near);
        Object.DestroyImmediate(far);
    }

    static void CheckRefusals()
    {
        GameObject holder = new GameObject("Holder");
        BoxCollider box = holder.AddComponent<BoxCollider>();
        GameObject gone = new GameObject("Gone");
        BoxCollider destroyed = gone.AddComponent<BoxCollider>();
        Object.DestroyImmediate(gone);

        Check.ThrowsArgumentNull(() => Physics.ClosestPoint(Vector3.zero, null, Vector3.zero, Quaternion.identity), "collider",
            "ClosestPoint(null)");
        Check.ThrowsArgumentNull(() => Physics.ClosestPoint(Vector3.zero, destroyed, Vector3.zero, Quaternion.identity), "collider",
            "ClosestPoint of a destroyed collider");
        Vector3 direction;
        float distance;
        Check.ThrowsArgumentNull(() => Physics.ComputePenetration(null, Vector3.zero, Quaternion.identity, box, Vector3.zero,
            Quaternion.identity, out direction, out distance), "colliderA", "ComputePenetration(null, box)");
        Check.ThrowsArgumentNull(() => Physics.ComputePenetration(box, Vector3.zero, Quaternion.identity, null, Vector3.zero,
            Quaternion.identity, out direction, out distance), "colliderB", "ComputePenetration(box, null)");
        Check.Throws<NullReferenceException>(() => Physics.IgnoreCollision(destroyed, box), "", "IgnoreCollision of a destroyed collider");
        Check.Throws<NullReferenceException>(() => Physics.IgnoreCollision(box, null), "", "IgnoreCollision with null");
        Object.DestroyImmediate(holder);
    }
}
