// The legacy particles in the player: the emitter, animator and renderer of a prefab instantiated at
// run time, their settings through the setters' clamps, emission by count and by arguments, the
// particles read and written back, clearing and autodestruct, the refusals; the script records'
// sizes; and the world particle collider on the 3D physics, whose collision message reaches script
// receivers on both GameObjects, one of which emits and clears particles inside the message.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using QueltEngine;
using Object = QueltEngine.Object;

// Hears "OnParticleCollision" as "own other"; armed, the first message it hears makes its emitter
// emit and clear particles while the collider is still walking them.
public class LegacyParticleCollisionReceiver : MonoBehaviour
{
    public static List<string> heard = new List<string>();
    public static bool meddle;

    void OnParticleCollision(GameObject other)
    {
        heard.Add(gameObject.name + " " + (other != null ? other.name : "null"));
        ParticleEmitter emitter = GetComponent<ParticleEmitter>();
        if (emitter != null && meddle)
        {
            meddle = false;
            emitter.Emit(500);
            emitter.ClearParticles();
        }
    }
}

public class LegacyParticlesChecks : CheckGroup
{
    public override string Name { get { return "LegacyParticles"; } }

    public override void Run()
    {
        Check.Equal(60, Marshal.SizeOf(typeof(Particle)), "the particle record's size");
        Type arguments = typeof(ParticleEmitter).Assembly.GetType("QueltEngine.InternalEmitParticleArguments");
        Check.True(arguments != null, "the emit argument record");
        Check.Equal(56, Marshal.SizeOf(arguments), "the emit argument record's size");

        GameObject made = Instance("legacyparticlechecks/particles", "legacy particles", Vector3.zero);
        try
        {
            ParticleEmitter emitter = made.GetComponent<ParticleEmitter>();
            Check.True(emitter != null, "the emitter of the instantiated prefab");
            CheckEmitterSettings(emitter);
            CheckEmission(emitter);
            CheckAnimator(made.GetComponent<ParticleAnimator>());
            CheckRenderer(made.GetComponent<ParticleRenderer>());
        }
        finally
        {
            Object.DestroyImmediate(made);
        }
        CheckCollisions();
        CheckDestroyed();
    }

    static GameObject Instance(string path, string name, Vector3 position)
    {
        GameObject prefab = Resources.Load<GameObject>(path);
        Check.True(prefab != null, "the prefab " + path);
        GameObject made = (GameObject)Object.Instantiate(prefab, position, Quaternion.identity);
        made.name = name;
        Check.True(made.activeInHierarchy, "the copy of " + path + " is active");
        return made;
    }

    static void CheckEmitterSettings(ParticleEmitter emitter)
    {
        Check.True(!emitter.emit, "the prefab's emitter does not emit by itself");
        // The ranges and the random angular speed cannot be negative; the rest keep what they get.
        emitter.minEmission = -5f;
        Check.Equal(0f, emitter.minEmission, "minEmission -5");
        emitter.maxEmission = -5f;
        Check.Equal(0f, emitter.maxEmission, "maxEmission -5");
        emitter.minSize = -5f;
        Check.Equal(0f, emitter.minSize, "minSize -5");
        emitter.maxSize = -5f;
        Check.Equal(0f, emitter.maxSize, "maxSize -5");
        emitter.minEnergy = -5f;
        Check.Equal(0f, emitter.minEnergy, "minEnergy -5");
        emitter.maxEnergy = -5f;
        Check.Equal(0f, emitter.maxEnergy, "maxEnergy -5");
        emitter.rndAngularVelocity = -5f;
        Check.Equal(0f, emitter.rndAngularVelocity, "rndAngularVelocity -5");
        emitter.angularVelocity = -5f;
        Check.Equal(-5f, emitter.angularVelocity, "angularVelocity -5");
        emitter.emitterVelocityScale = -5f;
        Check.Equal(-5f, emitter.emitterVelocityScale, "emitterVelocityScale -5");

        emitter.worldVelocity = new Vector3(1f, 2f, 3f);
        Check.Equal(new Vector3(1f, 2f, 3f), emitter.worldVelocity, "worldVelocity");
        emitter.localVelocity = new Vector3(-1f, 0f, 4f);
        Check.Equal(new Vector3(-1f, 0f, 4f), emitter.localVelocity, "localVelocity");
        emitter.rndVelocity = new Vector3(0f, 0.5f, 0f);
        Check.Equal(new Vector3(0f, 0.5f, 0f), emitter.rndVelocity, "rndVelocity");
        emitter.useWorldSpace = false;
        Check.True(!emitter.useWorldSpace, "useWorldSpace off");
        emitter.useWorldSpace = true;
        emitter.rndRotation = true;
        Check.True(emitter.rndRotation, "rndRotation on");
        emitter.rndRotation = false;
        emitter.enabled = false;
        Check.True(!emitter.enabled, "the emitter switched off");
        emitter.enabled = true;

        // Settings the emission checks rely on: a fixed life and size, no random velocity.
        emitter.minSize = emitter.maxSize = 0.25f;
        emitter.minEnergy = emitter.maxEnergy = 4f;
        emitter.minEmission = emitter.maxEmission = 3f;
        emitter.angularVelocity = 0f;
        emitter.emitterVelocityScale = 0f;
        emitter.worldVelocity = Vector3.zero;
        emitter.localVelocity = Vector3.zero;
        emitter.rndVelocity = Vector3.zero;
    }

    static void CheckEmission(ParticleEmitter emitter)
    {
        emitter.ClearParticles();
        emitter.Emit(0);
        Check.Equal(0, emitter.particleCount, "Emit(0)");
        emitter.Emit(-1);
        Check.Equal(0, emitter.particleCount, "Emit(-1)");
        emitter.Emit(5);
        Check.Equal(5, emitter.particleCount, "Emit(5)");
        emitter.Emit();
        Check.Equal(8, emitter.particleCount, "Emit() draws between the emission bounds of 3");
        // A newborn lives its drawn energy plus the frame's time and a little more, so that it
        // outlasts the frame it is born in.
        foreach (Particle particle in emitter.particles)
        {
            Check.Equal(4f, particle.startEnergy, "a newborn's start energy");
            float expected = 4f + Time.deltaTime + 0.001f;
            Check.True(Math.Abs(particle.energy - expected) < 1e-5f, "a newborn's energy " + particle.energy + ", expected " + expected);
            Check.Equal(0.25f, particle.size, "a newborn's size");
        }

        emitter.ClearParticles();
        Check.Equal(0, emitter.particleCount, "cleared");
        emitter.Emit(new Vector3(1f, 2f, 3f), new Vector3(0f, 1f, 0f), 0.5f, 2f, new Color(1f, 0.5f, 0f, 2f), 90f, 180f);
        Particle[] one = emitter.particles;
        Check.Equal(1, one.Length, "one particle emitted by arguments");
        Check.Equal(new Vector3(1f, 2f, 3f), one[0].position, "its position");
        Check.Equal(new Vector3(0f, 1f, 0f), one[0].velocity, "its velocity");
        Check.Equal(0.5f, one[0].size, "its size");
        Check.Equal(2f, one[0].energy, "its energy");
        Check.True(Math.Abs(one[0].rotation - 90f) < 1e-3f, "its rotation in degrees: " + one[0].rotation);
        Check.True(Math.Abs(one[0].angularVelocity - 180f) < 1e-3f, "its angular speed in degrees: " + one[0].angularVelocity);
        // The colour goes through bytes: 0.5 is 128/255, and alpha 2 is clamped to 1.
        Check.Equal(new Color(1f, 128f / 255f, 0f, 1f), one[0].color, "its colour in bytes");

        // Simulation moves the particle by its velocity and ages it, whether or not the world plays.
        emitter.Simulate(0.5f);
        Particle[] moved = emitter.particles;
        Check.True(Math.Abs(moved[0].position.y - 2.5f) < 1e-4f, "simulated half a second: y " + moved[0].position.y);
        Check.True(Math.Abs(moved[0].energy - 1.5f) < 1e-4f, "aged half a second: " + moved[0].energy);

        // Written back unchanged they stay; a record without energy goes; null empties the emitter.
        emitter.Emit(4);
        Particle[] all = emitter.particles;
        Check.Equal(5, all.Length, "five particles");
        emitter.particles = all;
        Check.Equal(5, emitter.particleCount, "written back");
        Particle[] again = emitter.particles;
        for (int i = 0; i < all.Length; i++)
        {
            Check.Equal(all[i].position, again[i].position, "position " + i + " round trips");
            Check.Equal(all[i].color, again[i].color, "colour " + i + " round trips");
        }
        all[2].energy = 0f;
        all[3].position = new Vector3(7f, 8f, 9f);
        emitter.particles = all;
        Check.Equal(4, emitter.particleCount, "the particle without energy disappears");
        bool found = false;
        foreach (Particle particle in emitter.particles)
            found |= particle.position == new Vector3(7f, 8f, 9f);
        Check.True(found, "a written position is kept");
        emitter.particles = null;
        Check.Equal(0, emitter.particleCount, "null empties the emitter");
    }

    static void CheckAnimator(ParticleAnimator animator)
    {
        Check.True(animator != null, "the animator");
        animator.doesAnimateColor = false;
        Check.True(!animator.doesAnimateColor, "doesAnimateColor off");
        animator.worldRotationAxis = new Vector3(0f, 1f, 0f);
        Check.Equal(new Vector3(0f, 1f, 0f), animator.worldRotationAxis, "worldRotationAxis");
        animator.localRotationAxis = new Vector3(1f, 0f, 0f);
        Check.Equal(new Vector3(1f, 0f, 0f), animator.localRotationAxis, "localRotationAxis");
        animator.force = new Vector3(0f, -2f, 0f);
        Check.Equal(new Vector3(0f, -2f, 0f), animator.force, "force");
        animator.rndForce = new Vector3(0.5f, 0f, 0f);
        Check.Equal(new Vector3(0.5f, 0f, 0f), animator.rndForce, "rndForce");
        animator.sizeGrow = -0.5f;
        Check.Equal(-0.5f, animator.sizeGrow, "sizeGrow keeps a negative value");
        animator.damping = 0.25f;
        Check.Equal(0.25f, animator.damping, "damping");
        animator.autodestruct = true;
        Check.True(animator.autodestruct, "autodestruct on");
        animator.autodestruct = false;
        Check.True(!animator.autodestruct, "autodestruct off");

        Color[] keys = { Color.red, Color.green, Color.blue, Color.white, Color.black };
        animator.colorAnimation = keys;
        Color[] read = animator.colorAnimation;
        Check.Equal(5, read.Length, "five colour keys");
        for (int i = 0; i < 5; i++)
            Check.Equal(keys[i], read[i], "colour key " + i);
        Check.Throws<QueltException>(() => animator.colorAnimation = new Color[4],
            " Array needs to contain exactly 5 Colors for colorAnimation.", "four colour keys");
        Check.Equal(Color.red, animator.colorAnimation[0], "the refused keys change nothing");
        Check.Throws<NullReferenceException>(() => animator.colorAnimation = null, null, "null colour keys");
    }

    static void CheckRenderer(ParticleRenderer renderer)
    {
        Check.True(renderer != null, "the renderer");
        renderer.particleRenderMode = ParticleRenderMode.Stretch;
        Check.Equal(ParticleRenderMode.Stretch, renderer.particleRenderMode, "the render mode");
        renderer.lengthScale = 3f;
        Check.Equal(3f, renderer.lengthScale, "lengthScale");
        renderer.velocityScale = 0.5f;
        Check.Equal(0.5f, renderer.velocityScale, "velocityScale");
        renderer.cameraVelocityScale = -1f;
        Check.Equal(-1f, renderer.cameraVelocityScale, "cameraVelocityScale");
        renderer.maxParticleSize = 0.75f;
        Check.Equal(0.75f, renderer.maxParticleSize, "maxParticleSize");

        // A 2 x 2 sheet: four frames, top left first.
        renderer.uvAnimationXTile = 2;
        renderer.uvAnimationYTile = 2;
        renderer.uvAnimationCycles = 1.5f;
        Check.Equal(2, renderer.uvAnimationXTile, "x tiles");
        Check.Equal(2, renderer.uvAnimationYTile, "y tiles");
        Check.Equal(1.5f, renderer.uvAnimationCycles, "cycles");
        Rect[] frames = renderer.uvTiles;
        Check.Equal(4, frames.Length, "a 2 x 2 sheet's frames");
        Check.Equal(new Rect(0f, 0.5f, 0.5f, 0.5f), frames[0], "the top left frame first");

        Rect[] own = { new Rect(0f, 0f, 1f, 1f), new Rect(0f, 0f, 0.5f, 1f), new Rect(0.5f, 0f, 0.5f, 1f) };
        renderer.uvTiles = own;
        Rect[] back = renderer.uvTiles;
        Check.Equal(3, back.Length, "three frames set");
        Check.Equal(own[2], back[2], "the third frame");
        Check.Throws<NullReferenceException>(() => renderer.uvTiles = null, null, "null frames");
    }

    // A floor of 10 x 10 m whose top is y = 0, a receiver on it, and an emitter above it whose
    // particles fall 0.2 m in a 0.02 s step, through the floor.
    static void CheckCollisions()
    {
        GameObject floor = new GameObject("floor");
        floor.transform.position = new Vector3(0f, -0.5f, 0f);
        floor.transform.localScale = new Vector3(10f, 1f, 10f);
        floor.AddComponent<BoxCollider>();
        floor.AddComponent<LegacyParticleCollisionReceiver>();
        try
        {
            CheckBounce("legacyparticlechecks/stop", 0f, false);
            CheckBounce("legacyparticlechecks/mirror", 10f, false);
            CheckBounce("legacyparticlechecks/loss", 0f, true);
            CheckMeddlingReceiver();
        }
        finally
        {
            Object.DestroyImmediate(floor);
            LegacyParticleCollisionReceiver.heard.Clear();
            LegacyParticleCollisionReceiver.meddle = false;
        }
    }

    static ParticleEmitter Rain(string path, GameObject made)
    {
        made.AddComponent<LegacyParticleCollisionReceiver>();
        ParticleEmitter emitter = made.GetComponent<ParticleEmitter>();
        ParticleAnimator animator = made.GetComponent<ParticleAnimator>();
        animator.damping = 1f;
        animator.force = Vector3.zero;
        animator.rndForce = Vector3.zero;
        emitter.useWorldSpace = true;
        emitter.ClearParticles();
        for (int i = 0; i < 2; i++)
            emitter.Emit(new Vector3(i * 0.5f, 0.05f, 0f), new Vector3(0f, -10f, 0f), 0.2f, 5f, Color.white);
        return emitter;
    }

    static void CheckBounce(string path, float speedAfter, bool dies)
    {
        LegacyParticleCollisionReceiver.heard.Clear();
        GameObject made = Instance(path, "rain", Vector3.zero);
        try
        {
            ParticleEmitter emitter = Rain(path, made);
            emitter.Simulate(0.02f);
            List<string> order = new List<string> { "rain floor", "floor rain", "rain floor", "floor rain" };
            Check.Equal(string.Join(",", order.ToArray()), string.Join(",", LegacyParticleCollisionReceiver.heard.ToArray()),
                path + ": both GameObjects hear each hit, the emitter's first");
            if (dies)
            {
                Check.Equal(0, emitter.particleCount, path + ": the energy loss kills both after the message");
                return;
            }
            Particle[] particles = emitter.particles;
            Check.Equal(2, particles.Length, path + ": both particles live");
            foreach (Particle particle in particles)
            {
                Check.True(Math.Abs(particle.velocity.y - speedAfter) < 1e-5f, path + ": the speed after the bounce " + particle.velocity.y);
                Check.True(particle.position.y > 0f && particle.position.y < 0.2f, path + ": above the floor " + particle.position.y);
            }
        }
        finally
        {
            Object.DestroyImmediate(made);
        }
    }

    static void CheckMeddlingReceiver()
    {
        LegacyParticleCollisionReceiver.heard.Clear();
        GameObject made = Instance("legacyparticlechecks/mirror", "rain", Vector3.zero);
        try
        {
            ParticleEmitter emitter = Rain("legacyparticlechecks/mirror", made);
            LegacyParticleCollisionReceiver.meddle = true;
            emitter.Simulate(0.02f);
            Check.Equal(4, LegacyParticleCollisionReceiver.heard.Count, "every hit is told after the particles were replaced");
            Check.Equal(0, emitter.particleCount, "the receiver's clearing stands");
        }
        finally
        {
            Object.DestroyImmediate(made);
        }
    }

    static void CheckDestroyed()
    {
        GameObject made = Instance("legacyparticlechecks/particles", "destroyed", Vector3.zero);
        ParticleEmitter emitter = made.GetComponent<ParticleEmitter>();
        ParticleAnimator animator = made.GetComponent<ParticleAnimator>();
        ParticleRenderer renderer = made.GetComponent<ParticleRenderer>();
        Object.DestroyImmediate(made);
        Check.Throws<NullReferenceException>(() => { float size = emitter.minSize; }, null, "a destroyed emitter");
        Check.Throws<NullReferenceException>(() => emitter.Emit(1), null, "emission on a destroyed emitter");
        Check.Throws<NullReferenceException>(() => { bool on = animator.autodestruct; }, null, "a destroyed animator");
        Check.Throws<NullReferenceException>(() => { float scale = renderer.lengthScale; }, null, "a destroyed renderer");
    }
}
