// Loops that cross into the physics bindings from C#, for the physics benchmarks: the body's
// velocity read and the single-hit ray cast, the calls scripts make most per fixed step.
using QueltEngine;

namespace QueltTests
{
    public static class PhysicsBindingCalls
    {
        public static float ReadVelocities(Rigidbody body, int count)
        {
            float sum = 0f;
            for (int i = 0; i < count; ++i)
                sum += body.velocity.x;
            return sum;
        }

        // Straight at the box the benchmark puts ahead of the origin: every cast hits.
        public static int CastRays(int count)
        {
            int hits = 0;
            Vector3 origin = new Vector3(0f, 0f, 0f);
            Vector3 forward = new Vector3(0f, 0f, 1f);
            RaycastHit hit;
            for (int i = 0; i < count; ++i)
                if (Physics.Raycast(origin, forward, out hit, 100f))
                    ++hits;
            return hits;
        }
    }
}
