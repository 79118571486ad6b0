// Particle collisions and triggers in the player: a system added at run time falls onto two static
// BoxColliders of the 3D physics; script receivers on the system and on both floors hear
// "OnParticleCollision" once per floor and update, in the order of the floors' colliders, and read
// that floor's events inside the message; a receiver that destroys the system in its message ends
// the delivery. A trigger box hands its inside particles to "OnParticleTrigger", where the script
// changes them and writes them back. And the collision module's values through its calls.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Runtime.InteropServices;
using QueltEngine;
using Object = QueltEngine.Object;

// Hears "OnParticleCollision" and reads, in the message, the events of the hit between this
// GameObject and `other`: "own other events" per message. Armed, it destroys the system's
// GameObject inside its first message.
public class ParticleCollisionEventReader : MonoBehaviour
{
    public static List<string> heard = new List<string>();
    public static List<ParticleCollisionEvent> read = new List<ParticleCollisionEvent>();
    public static List<int> listCounts = new List<int>();
    public static bool destroySystem;

    void OnParticleCollision(GameObject other)
    {
        ParticleSystem own = GetComponent<ParticleSystem>();
        ParticleSystem system = own != null ? own : other.GetComponent<ParticleSystem>();
        GameObject hit = own != null ? other : gameObject;
        List<ParticleCollisionEvent> events = new List<ParticleCollisionEvent>();
        int count = system.GetCollisionEvents(hit, events);
        heard.Add(gameObject.name + " " + other.name + " " + count);
        listCounts.Add(events.Count);
        for (int i = 0; i < count; i++)
            read.Add(events[i]);
        if (destroySystem)
        {
            destroySystem = false;
            Object.DestroyImmediate(system.gameObject);
        }
    }
}

// Hears "OnParticleTrigger": reads the inside particles, paints them and writes them back.
public class ParticleTriggerPainter : MonoBehaviour
{
    public static int heard;
    public static int inside = -1;
    public static int safeSize = -1;

    void OnParticleTrigger()
    {
        heard++;
        ParticleSystem system = GetComponent<ParticleSystem>();
        safeSize = system.GetSafeTriggerParticlesSize(ParticleSystemTriggerEventType.Inside);
        List<ParticleSystem.Particle> particles = new List<ParticleSystem.Particle>();
        inside = system.GetTriggerParticles(ParticleSystemTriggerEventType.Inside, particles);
        for (int i = 0; i < particles.Count; i++)
        {
            ParticleSystem.Particle particle = particles[i];
            particle.startColor = new Color32(0, 255, 0, 255);
            particles[i] = particle;
        }
        system.SetTriggerParticles(ParticleSystemTriggerEventType.Inside, particles);
    }
}

public class ParticleCollisionChecks : CheckGroup
{
    public override string Name { get { return "ParticleCollision"; } }

    public override void Run()
    {
        Check.Equal(40, Marshal.SizeOf(typeof(ParticleCollisionEvent)), "the collision event record's size");
        CheckModuleValues();
        CheckCollisionEvents();
        CheckDestroyingReceiver();
        CheckTrigger();
    }

    static void CheckModuleValues()
    {
        GameObject made = new GameObject("collision module values");
        try
        {
            ParticleSystem system = made.AddComponent<ParticleSystem>();
            ParticleSystem.CollisionModule collision = system.collision;
            Check.True(!collision.enabled, "the collision module starts off");
            collision.enabled = true;
            collision.type = ParticleSystemCollisionType.World;
            collision.mode = ParticleSystemCollisionMode.Collision2D;
            collision.quality = ParticleSystemCollisionQuality.Medium;
            collision.bounceMultiplier = 0.25f;
            collision.radiusScale = 0.5f;
            LayerMask mask = new LayerMask();
            mask.value = -2;
            collision.collidesWith = mask;
            collision.sendCollisionMessages = true;
            ParticleSystem.CollisionModule again = system.collision;
            Check.True(again.enabled, "enabled");
            Check.Equal(ParticleSystemCollisionType.World, again.type, "type");
            Check.Equal(ParticleSystemCollisionMode.Collision2D, again.mode, "mode");
            Check.Equal(ParticleSystemCollisionQuality.Medium, again.quality, "quality");
            Check.Equal(0.25f, again.bounceMultiplier, "the bounce multiplier");
            Check.Equal(0.5f, again.radiusScale, "radiusScale");
            Check.Equal(-2, again.collidesWith.value, "every layer but the first");
            Check.True(again.sendCollisionMessages, "sendCollisionMessages");
            Check.Equal(6, again.maxPlaneCount, "six plane slots");
            collision.SetPlane(7, made.transform);
            Check.True(collision.GetPlane(5) == made.transform, "plane slot 7 is slot 5");
            Check.True(collision.GetPlane(-1) == null, "plane slot -1 is slot 0, empty");

            ParticleSystem.CollisionModule own = new ParticleSystem.CollisionModule();
            Check.Equal(0f, own.dampenMultiplier, "a module value made by script reads 0");
            Check.Throws<NullReferenceException>(() => own.enabled = true,
                "Do not create your own module instances, get them from a ParticleSystem instance", "a module value made by script");
            Check.Throws<NullReferenceException>(() => own.SetPlane(0, null), null, "a plane slot without a system");
        }
        finally
        {
            Object.DestroyImmediate(made);
        }
    }

    static GameObject Floor(string name, float x)
    {
        GameObject floor = new GameObject(name);
        floor.transform.position = new Vector3(x, -0.5f, 0f);
        floor.transform.localScale = new Vector3(2f, 1f, 2f);
        floor.AddComponent<BoxCollider>();
        floor.AddComponent<ParticleCollisionEventReader>();
        return floor;
    }

    // A world-space system far above the floors, whose own emission places nothing near them, and
    // `left` + `right` particles of size 0.1 at y = 0.1 falling at 10 m/s onto the floors (tops at
    // y = 0, left at x = -2, right at x = 2): one 0.02 s step takes each through its floor.
    static ParticleSystem Rain(int left, int right)
    {
        GameObject made = new GameObject("rain");
        made.transform.position = new Vector3(0f, 50f, 0f);
        made.AddComponent<ParticleCollisionEventReader>();
        ParticleSystem system = made.GetComponent<ParticleSystem>();
        if (system == null)
            system = made.AddComponent<ParticleSystem>();
        system.Stop(true, ParticleSystemStopBehavior.StopEmittingAndClear);
        system.simulationSpace = ParticleSystemSimulationSpace.World;
        system.gravityModifier = 0f;
        ParticleSystem.CollisionModule collision = system.collision;
        collision.enabled = true;
        collision.type = ParticleSystemCollisionType.World;
        collision.quality = ParticleSystemCollisionQuality.High;
        collision.sendCollisionMessages = true;
        collision.bounceMultiplier = 1f;
        collision.dampenMultiplier = 0f;
        for (int i = 0; i < left + right; i++)
        {
            ParticleSystem.EmitParams emit = new ParticleSystem.EmitParams();
            emit.position = new Vector3((i < left ? -2f : 2f) + 0.2f * (i % 3), 0.1f, 0.1f * (i % 2));
            emit.velocity = new Vector3(0f, -10f, 0f);
            emit.startSize = 0.1f;
            emit.startLifetime = 5f;
            system.Emit(emit, 1);
        }
        return system;
    }

    static void Reset()
    {
        ParticleCollisionEventReader.heard.Clear();
        ParticleCollisionEventReader.read.Clear();
        ParticleCollisionEventReader.listCounts.Clear();
        ParticleCollisionEventReader.destroySystem = false;
    }

    static void CheckCollisionEvents()
    {
        Reset();
        GameObject a = Floor("floorA", -2f);
        GameObject b = Floor("floorB", 2f);
        ParticleSystem system = Rain(3, 2);
        try
        {
            system.Simulate(0.02f, true, false, false);
            // The events, and so the messages, come in the order of the colliders' instance IDs.
            bool aFirst = a.GetComponent<BoxCollider>().GetInstanceID() < b.GetComponent<BoxCollider>().GetInstanceID();
            GameObject first = aFirst ? a : b;
            GameObject second = aFirst ? b : a;
            int firstCount = aFirst ? 3 : 2;
            int secondCount = aFirst ? 2 : 3;
            string expected = string.Join(",", new string[] {
                "rain " + first.name + " " + firstCount, first.name + " rain " + firstCount,
                "rain " + second.name + " " + secondCount, second.name + " rain " + secondCount });
            Check.Equal(expected, string.Join(",", ParticleCollisionEventReader.heard.ToArray()),
                "each side hears each floor once, and reads that floor's events in the message");
            foreach (int count in ParticleCollisionEventReader.listCounts)
                Check.Equal(5, count, "the list holds as many entries as the update recorded");
            Check.Equal(10, ParticleCollisionEventReader.read.Count, "every event read twice");
            for (int i = 0; i < ParticleCollisionEventReader.read.Count; i++)
            {
                ParticleCollisionEvent hit = ParticleCollisionEventReader.read[i];
                // Both sides of the first floor read its events, then both of the second.
                GameObject floor = i < 2 * firstCount ? first : second;
                Check.True(hit.colliderComponent == floor.GetComponent<BoxCollider>(), "event " + i + " names its floor's collider");
                // The point is the particle's centre at the contact: one radius above the top.
                Check.True(Math.Abs(hit.intersection.y - 0.05f) < 1e-3f, "event " + i + " meets the floor's top: " + hit.intersection.y);
                Check.True(Math.Abs(hit.normal.y - 1f) < 1e-4f, "event " + i + " has the top's normal: " + hit.normal);
                Check.True(Math.Abs(Math.Abs(hit.velocity.y) - 10f) < 1e-3f, "event " + i + " keeps the speed: " + hit.velocity);
            }
            // Each message's events are its floor's particles, each once, where they fell.
            string[] expectedPlaces = { "-1.60 0.00,-1.80 0.10,-2.00 0.00", "2.00 0.10,2.20 0.00" };
            int at = 0;
            for (int message = 0; message < 4; message++)
            {
                GameObject floor = message < 2 ? first : second;
                int count = message < 2 ? firstCount : secondCount;
                List<string> places = new List<string>();
                for (int i = at; i < at + count; i++)
                    places.Add(ParticleCollisionEventReader.read[i].intersection.x.ToString("F2", CultureInfo.InvariantCulture) + " "
                        + ParticleCollisionEventReader.read[i].intersection.z.ToString("F2", CultureInfo.InvariantCulture));
                places.Sort(string.CompareOrdinal);
                Check.Equal(expectedPlaces[floor == a ? 0 : 1], string.Join(",", places.ToArray()), "message " + message + "'s hits");
                at += count;
            }
            Check.Equal(5, system.GetSafeCollisionEventSize(), "five events in all");
            ParticleCollisionEvent[] two = new ParticleCollisionEvent[2];
            Check.Equal(2, system.GetCollisionEvents(a, two), "an array takes at most its length");
            Check.True(two[1].colliderComponent == a.GetComponent<BoxCollider>(), "the array's events are floor A's");
            Check.Equal(0, system.GetCollisionEvents(system.gameObject, two), "nothing hit the system itself");
            Check.Throws<NullReferenceException>(() => system.GetCollisionEvents(null, new List<ParticleCollisionEvent>()), null,
                "a null GameObject");
            Check.Throws<NullReferenceException>(() => system.GetCollisionEvents(Check.DestroyedGameObject(), two), null,
                "a destroyed GameObject");
        }
        finally
        {
            Object.DestroyImmediate(system.gameObject);
            Object.DestroyImmediate(a);
            Object.DestroyImmediate(b);
            Reset();
        }
    }

    static void CheckDestroyingReceiver()
    {
        Reset();
        GameObject a = Floor("floorA", -2f);
        GameObject b = Floor("floorB", 2f);
        ParticleSystem system = Rain(3, 2);
        GameObject rain = system.gameObject;
        try
        {
            ParticleCollisionEventReader.destroySystem = true;
            system.Simulate(0.02f, true, false, false);
            Check.Equal(1, ParticleCollisionEventReader.heard.Count, "delivery ends with the message that destroyed the system");
            Check.True(rain == null, "the system's GameObject is gone");
        }
        finally
        {
            if (rain != null)
                Object.DestroyImmediate(rain);
            Object.DestroyImmediate(a);
            Object.DestroyImmediate(b);
            Reset();
        }
    }

    static void CheckTrigger()
    {
        GameObject box = new GameObject("trigger box");
        box.AddComponent<BoxCollider>().isTrigger = true;
        GameObject made = new GameObject("trigger rain");
        made.transform.position = new Vector3(0f, 50f, 0f);
        made.AddComponent<ParticleTriggerPainter>();
        ParticleSystem system = made.AddComponent<ParticleSystem>();
        ParticleTriggerPainter.heard = 0;
        try
        {
            system.Stop(true, ParticleSystemStopBehavior.StopEmittingAndClear);
            system.simulationSpace = ParticleSystemSimulationSpace.World;
            system.gravityModifier = 0f;
            ParticleSystem.TriggerModule trigger = system.trigger;
            trigger.enabled = true;
            trigger.inside = ParticleSystemOverlapAction.Callback;
            trigger.SetCollider(0, box.GetComponent<BoxCollider>());
            // Three inside the unit box at the origin, two far outside it.
            float[] xs = { -0.2f, 0f, 0.2f, 10f, -10f };
            foreach (float x in xs)
            {
                ParticleSystem.EmitParams emit = new ParticleSystem.EmitParams();
                emit.position = new Vector3(x, 0f, 0f);
                emit.velocity = Vector3.zero;
                emit.startSize = 0.05f;
                emit.startLifetime = 5f;
                emit.startColor = new Color32(255, 0, 0, 255);
                system.Emit(emit, 1);
            }
            system.Simulate(0.02f, true, false, false);
            Check.Equal(1, ParticleTriggerPainter.heard, "one trigger message an update");
            Check.Equal(3, ParticleTriggerPainter.safeSize, "three particles inside");
            Check.Equal(3, ParticleTriggerPainter.inside, "the three inside read");
            ParticleSystem.Particle[] all = new ParticleSystem.Particle[8];
            int live = system.GetParticles(all);
            int painted = 0;
            for (int i = 0; i < live; i++)
            {
                bool inBox = Math.Abs(all[i].position.x) < 1f;
                Color32 colour = all[i].startColor;
                Check.Equal(inBox ? (byte)255 : (byte)0, colour.g, "particle at x " + all[i].position.x + ": painted only inside");
                if (inBox)
                    painted++;
            }
            Check.Equal(3, painted, "the three written back");
            List<ParticleSystem.Particle> none = new List<ParticleSystem.Particle>(all);
            Check.Equal(0, system.GetTriggerParticles(ParticleSystemTriggerEventType.Enter, none), "the lists are the update's only");
            Check.Equal(0, none.Count, "an empty list");
            Check.Throws<ArgumentException>(() => system.GetTriggerParticles((ParticleSystemTriggerEventType)4, none), null, "kind 4");
            Check.Throws<ArgumentException>(() => system.SetTriggerParticles((ParticleSystemTriggerEventType)(-1), none), null, "kind -1");
        }
        finally
        {
            Object.DestroyImmediate(made);
            Object.DestroyImmediate(box);
        }
    }
}
