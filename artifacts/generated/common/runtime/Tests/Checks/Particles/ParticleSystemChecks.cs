// The particle system in the player: a system added at run time, its seed and time settings, the
// actions, emission by count, particles read and written back as 120-byte records, custom data of
// an unwritten stream, the current colour of a record, and the refusals of the copies.
using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using QueltEngine;
using Object = QueltEngine.Object;

public class ParticleSystemChecks : CheckGroup
{
    public override string Name { get { return "ParticleSystem"; } }

    public override void Run()
    {
        Check.Equal(120, Marshal.SizeOf(typeof(ParticleSystem.Particle)), "the particle record's size");
        GameObject made = new GameObject("particle system checks");
        try
        {
            ParticleSystem system = made.AddComponent<ParticleSystem>();
            Check.True(system != null, "AddComponent<ParticleSystem>");
            system.Stop(true, ParticleSystemStopBehavior.StopEmittingAndClear);
            CheckSettings(system);
            CheckParticles(system);
            CheckCustomData(system);
            CheckRenderer(made.GetComponent<ParticleSystemRenderer>());
            CheckTrigger(system, made.transform);
        }
        finally
        {
            Object.DestroyImmediate(made);
        }
    }

    static void CheckSettings(ParticleSystem system)
    {
        system.useAutoRandomSeed = true;
        system.randomSeed = 7;
        Check.True(!system.useAutoRandomSeed, "a fixed seed ends automatic seeding");
        Check.Equal(7u, system.randomSeed, "randomSeed");
        float past = system.duration + 1.5f;
        system.time = past;
        Check.Equal(past, system.time, "a time past the duration is kept");
        system.playbackSpeed = 2f;
        Check.Equal(2f, system.playbackSpeed, "playbackSpeed");
        system.startLifetime = 4f;
        Check.Equal(4f, system.startLifetime, "startLifetime");
        system.startColor = new Color(1f, 0f, 0f, 1f);
        Check.Equal(new Color(1f, 0f, 0f, 1f), system.startColor, "startColor");
        system.simulationSpace = ParticleSystemSimulationSpace.World;
        Check.Equal(ParticleSystemSimulationSpace.World, system.simulationSpace, "simulationSpace");
        system.Pause();
        Check.True(system.isPaused, "paused");
        system.Stop(true, ParticleSystemStopBehavior.StopEmittingAndClear);
        Check.True(system.isStopped, "stopped");
        Check.True(!system.IsAlive(), "a stopped, empty system is not alive");
    }

    static void CheckParticles(ParticleSystem system)
    {
        system.Emit(3);
        Check.Equal(3, system.particleCount, "three emitted");
        ParticleSystem.Particle[] particles = new ParticleSystem.Particle[10];
        Check.Equal(3, system.GetParticles(particles), "GetParticles answers the live count");
        Check.True(particles[0].remainingLifetime > 0f, "a live particle has lifetime left");
        particles[1].position = new Vector3(1f, 2f, 3f);
        system.SetParticles(particles, 3);
        ParticleSystem.Particle[] back = new ParticleSystem.Particle[3];
        Check.Equal(3, system.GetParticles(back), "read back");
        Check.Equal(new Vector3(1f, 2f, 3f), back[1].position, "the written position");
        Color32 current = back[0].GetCurrentColor(system);
        Check.Equal(back[0].startColor.r, current.r, "without colour modules the current colour is the start colour");
        Check.Equal(132, Marshal.SizeOf(typeof(ParticleSystem.EmitParams)), "the emission parameters' size");
        ParticleSystem.EmitParams emitParams = new ParticleSystem.EmitParams();
        emitParams.position = new Vector3(0f, 7f, 0f);
        emitParams.startLifetime = 3f;
        system.Emit(emitParams, 2);
        Check.Equal(5, system.particleCount, "two emitted with parameters");
        ParticleSystem.Particle[] all = new ParticleSystem.Particle[5];
        system.GetParticles(all);
        Check.Equal(7f, all[4].position.y, "the given position");
        system.Emit(all[0]);
        Check.Equal(6, system.particleCount, "one emitted as a record");
        system.SetParticles(null, 5);
        Check.Equal(0, system.particleCount, "a null array leaves no particle");
    }

    static void CheckRenderer(ParticleSystemRenderer renderer)
    {
        Check.True(renderer != null, "the system's renderer");
        renderer.renderMode = ParticleSystemRenderMode.Stretch;
        Check.Equal(ParticleSystemRenderMode.Stretch, renderer.renderMode, "renderMode");
        renderer.lengthScale = 2f;
        renderer.velocityScale = 0.1f;
        Check.Equal(0.1f, renderer.velocityScale, "velocityScale");
        renderer.pivot = new Vector3(0.004f, 0f, 0f);
        Check.Equal(new Vector3(0.004f, 0f, 0f), renderer.pivot, "pivot");
        renderer.SetActiveVertexStreams(new List<ParticleSystemVertexStream> {
            ParticleSystemVertexStream.Position, ParticleSystemVertexStream.Color, ParticleSystemVertexStream.Center });
        List<ParticleSystemVertexStream> streams = new List<ParticleSystemVertexStream>();
        renderer.GetActiveVertexStreams(streams);
        Check.Equal(3, streams.Count, "three custom streams");
        Check.Equal(ParticleSystemVertexStream.Center, streams[2], "the third stream");
        Check.True(renderer.trailMaterial == null, "no trail material");
        Check.Equal(0, renderer.meshCount, "no meshes");
        renderer.renderMode = ParticleSystemRenderMode.Billboard;
    }

    static void CheckTrigger(ParticleSystem system, Transform transform)
    {
        ParticleSystem.TriggerModule trigger = system.trigger;
        trigger.inside = ParticleSystemOverlapAction.Callback;
        Check.Equal(ParticleSystemOverlapAction.Callback, system.trigger.inside, "the inside action");
        Check.Equal(6, trigger.maxColliderCount, "six collider slots");
        trigger.SetCollider(7, transform);
        Check.True(trigger.GetCollider(5) == transform, "slot 7 is slot 5");
        Check.True(trigger.GetCollider(-2) == null, "slot -2 is slot 0, empty");
        trigger.SetCollider(5, null);
    }

    static void CheckCustomData(ParticleSystem system)
    {
        system.Emit(2);
        List<Vector4> data = new List<Vector4>();
        Check.Equal(2, system.GetCustomParticleData(data, ParticleSystemCustomData.Custom2), "one vector a particle");
        Check.Equal(Vector4.zero, data[1], "an unwritten stream reads zero vectors");
        Check.Throws<IndexOutOfRangeException>(() => system.GetCustomParticleData(data, (ParticleSystemCustomData)2),
            "streamIndex (2) is out of range (0-1)", "stream 2");
        Check.Throws<NullReferenceException>(() => system.SetCustomParticleData(null, ParticleSystemCustomData.Custom1),
            "customData is null", "a null list");
        system.Clear();

        ParticleSystem.CustomDataModule custom = system.customData;
        custom.enabled = true;
        custom.SetMode(ParticleSystemCustomData.Custom2, ParticleSystemCustomDataMode.Color);
        Check.Equal(ParticleSystemCustomDataMode.Color, system.customData.GetMode(ParticleSystemCustomData.Custom2), "the stream's mode");
        Check.Throws<IndexOutOfRangeException>(() => custom.GetMode((ParticleSystemCustomData)2),
            "stream (2) is out of bounds (0-1)", "stream 2 of the module");
        ParticleSystem.CustomDataModule made = new ParticleSystem.CustomDataModule();
        Check.True(!made.enabled, "a module value made by script reads off");
        Check.Throws<NullReferenceException>(() => made.enabled = true,
            "Do not create your own module instances, get them from a ParticleSystem instance", "a module value made by script");
        custom.enabled = false;

        ParticleSystem.ExternalForcesModule forces = system.externalForces;
        forces.multiplier = 0.5f;
        Check.Equal(0.5f, system.externalForces.multiplier, "the external forces' multiplier");
        ParticleSystem.ExternalForcesModule madeForces = new ParticleSystem.ExternalForcesModule();
        Check.Equal(0f, madeForces.multiplier, "a module value made by script reads 0");
        Check.Throws<NullReferenceException>(() => madeForces.multiplier = 2f,
            "Do not create your own module instances, get them from a ParticleSystem instance", "setting a module value made by script");
    }
}
