// The particle system as scripts see it: its colour and three-angle rotation, the short forms of
// the hierarchy actions and emission over the internal calls, whose declarations the build
// generates from the particle system's table.
using System.Runtime.InteropServices;

namespace QueltEngine
{
    public enum ParticleSystemStopBehavior
    {
        StopEmittingAndClear = 0,
        StopEmitting = 1
    }

    public enum ParticleSystemSimulationSpace
    {
        Local = 0,
        World = 1,
        Custom = 2
    }

    public enum ParticleSystemScalingMode
    {
        Hierarchy = 0,
        Local = 1,
        Shape = 2
    }

    public enum ParticleSystemOverlapAction
    {
        Ignore = 0,
        Kill = 1,
        Callback = 2
    }

    public enum ParticleSystemCustomDataMode
    {
        Disabled = 0,
        Vector = 1,
        Color = 2
    }

    public enum ParticleSystemCustomData
    {
        Custom1 = 0,
        Custom2 = 1
    }

    public sealed partial class ParticleSystem : Component
    {
        /// <summary>One particle as scripts read and write it (120 bytes, the system's record).</summary>
        public partial struct Particle
        {
            // The native side reads and writes every field: the script sees only some.
#pragma warning disable 0169, 0649
            private Vector3 m_Position;
            private Vector3 m_Velocity;
            private Vector3 m_AnimatedVelocity;
            private Vector3 m_InitialVelocity;
            private Vector3 m_AxisOfRotation;
            private Vector3 m_Rotation;
            private Vector3 m_AngularVelocity;
            private Vector3 m_StartSize;
            private Color32 m_StartColor;
            private uint m_RandomSeed;
            private float m_Lifetime;
            private float m_StartLifetime;
            private float m_EmitAccumulator0;
            private float m_EmitAccumulator1;
#pragma warning restore 0169, 0649

            public Vector3 position { get { return m_Position; } set { m_Position = value; } }
            public Vector3 velocity { get { return m_Velocity; } set { m_Velocity = value; } }
            public Vector3 animatedVelocity { get { return m_AnimatedVelocity; } }
            public Vector3 totalVelocity { get { return m_Velocity + m_AnimatedVelocity; } }
            public Vector3 axisOfRotation { get { return m_AxisOfRotation; } set { m_AxisOfRotation = value; } }
            public float remainingLifetime { get { return m_Lifetime; } set { m_Lifetime = value; } }
            public float startLifetime { get { return m_StartLifetime; } set { m_StartLifetime = value; } }
            public Color32 startColor { get { return m_StartColor; } set { m_StartColor = value; } }
            public uint randomSeed { get { return m_RandomSeed; } set { m_RandomSeed = value; } }
            public float startSize { get { return m_StartSize.x; } set { m_StartSize = new Vector3(value, value, value); } }
            public Vector3 startSize3D { get { return m_StartSize; } set { m_StartSize = value; } }
            /// <summary>The rotation about z, in degrees.</summary>
            public float rotation { get { return m_Rotation.z * Mathf.Rad2Deg; } set { m_Rotation = new Vector3(0.0f, 0.0f, value * Mathf.Deg2Rad); } }
            public Vector3 rotation3D { get { return m_Rotation * Mathf.Rad2Deg; } set { m_Rotation = value * Mathf.Deg2Rad; } }
            public float angularVelocity { get { return m_AngularVelocity.z * Mathf.Rad2Deg; } set { m_AngularVelocity = new Vector3(0.0f, 0.0f, value * Mathf.Deg2Rad); } }

            public float GetCurrentSize(ParticleSystem system) { return GetCurrentSize(system, ref this); }
            public Vector3 GetCurrentSize3D(ParticleSystem system) { Vector3 value; INTERNAL_CALL_GetCurrentSize3D(system, ref this, out value); return value; }
            public Color32 GetCurrentColor(ParticleSystem system) { Color32 value; INTERNAL_CALL_GetCurrentColor(system, ref this, out value); return value; }
        }

        /// <summary>The custom-data module of a system; one made with new belongs to none.</summary>
        public partial struct CustomDataModule
        {
            private ParticleSystem m_ParticleSystem;
            internal CustomDataModule(ParticleSystem system) { m_ParticleSystem = system; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public void SetMode(ParticleSystemCustomData stream, ParticleSystemCustomDataMode mode) { SetMode(m_ParticleSystem, (int)stream, mode); }
            public ParticleSystemCustomDataMode GetMode(ParticleSystemCustomData stream) { return GetMode(m_ParticleSystem, (int)stream); }
            public void SetVectorComponentCount(ParticleSystemCustomData stream, int count) { SetVectorComponentCount(m_ParticleSystem, (int)stream, count); }
            public int GetVectorComponentCount(ParticleSystemCustomData stream) { return GetVectorComponentCount(m_ParticleSystem, (int)stream); }
            public void SetVector(ParticleSystemCustomData stream, int component, MinMaxCurve curve) { SetVector(m_ParticleSystem, (int)stream, component, ref curve); }
            public MinMaxCurve GetVector(ParticleSystemCustomData stream, int component) { MinMaxCurve curve = new MinMaxCurve(); GetVector(m_ParticleSystem, (int)stream, component, ref curve); return curve; }
            public void SetColor(ParticleSystemCustomData stream, MinMaxGradient gradient) { SetColor(m_ParticleSystem, (int)stream, ref gradient); }
            public MinMaxGradient GetColor(ParticleSystemCustomData stream) { MinMaxGradient gradient = new MinMaxGradient(); GetColor(m_ParticleSystem, (int)stream, ref gradient); return gradient; }
        }

        public CustomDataModule customData { get { return new CustomDataModule(this); } }

        /// <summary>The external-forces module of a system; one made with new belongs to none.</summary>
        public partial struct ExternalForcesModule
        {
            private ParticleSystem m_ParticleSystem;
            internal ExternalForcesModule(ParticleSystem system) { m_ParticleSystem = system; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public float multiplier { get { return GetMultiplier(m_ParticleSystem); } set { SetMultiplier(m_ParticleSystem, value); } }
        }

        public ExternalForcesModule externalForces { get { return new ExternalForcesModule(this); } }

        /// <summary>The trigger module of a system; one made with new belongs to none.</summary>
        public partial struct TriggerModule
        {
            private ParticleSystem m_ParticleSystem;
            internal TriggerModule(ParticleSystem system) { m_ParticleSystem = system; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public ParticleSystemOverlapAction inside { get { return GetInside(m_ParticleSystem); } set { SetInside(m_ParticleSystem, value); } }
            public ParticleSystemOverlapAction outside { get { return GetOutside(m_ParticleSystem); } set { SetOutside(m_ParticleSystem, value); } }
            public ParticleSystemOverlapAction enter { get { return GetEnter(m_ParticleSystem); } set { SetEnter(m_ParticleSystem, value); } }
            public ParticleSystemOverlapAction exit { get { return GetExit(m_ParticleSystem); } set { SetExit(m_ParticleSystem, value); } }
            public float radiusScale { get { return GetRadiusScale(m_ParticleSystem); } set { SetRadiusScale(m_ParticleSystem, value); } }
            public int maxColliderCount { get { return GetMaxColliderCount(m_ParticleSystem); } }
            public void SetCollider(int index, Component collider) { SetCollider(m_ParticleSystem, index, collider); }
            public Component GetCollider(int index) { return GetCollider(m_ParticleSystem, index); }
        }

        public TriggerModule trigger { get { return new TriggerModule(this); } }

        /// <summary>What one emitted particle takes from the script; the rest the system draws. The
        /// switches are single bytes, as the native record reads them.</summary>
        public struct EmitParams
        {
            internal Particle m_Particle;
            [MarshalAs(UnmanagedType.U1)] internal bool m_PositionSet;
            [MarshalAs(UnmanagedType.U1)] internal bool m_VelocitySet;
            [MarshalAs(UnmanagedType.U1)] internal bool m_AxisOfRotationSet;
            [MarshalAs(UnmanagedType.U1)] internal bool m_RotationSet;
            [MarshalAs(UnmanagedType.U1)] internal bool m_AngularVelocitySet;
            [MarshalAs(UnmanagedType.U1)] internal bool m_StartSizeSet;
            [MarshalAs(UnmanagedType.U1)] internal bool m_StartColorSet;
            [MarshalAs(UnmanagedType.U1)] internal bool m_RandomSeedSet;
            [MarshalAs(UnmanagedType.U1)] internal bool m_StartLifetimeSet;
            [MarshalAs(UnmanagedType.U1)] internal bool m_ApplyShapeToPosition;

            public Vector3 position { get { return m_Particle.position; } set { m_Particle.position = value; m_PositionSet = true; } }
            public bool applyShapeToPosition { get { return m_ApplyShapeToPosition; } set { m_ApplyShapeToPosition = value; } }
            public Vector3 velocity { get { return m_Particle.velocity; } set { m_Particle.velocity = value; m_VelocitySet = true; } }
            public Vector3 axisOfRotation { get { return m_Particle.axisOfRotation; } set { m_Particle.axisOfRotation = value; m_AxisOfRotationSet = true; } }
            public float rotation { get { return m_Particle.rotation; } set { m_Particle.rotation = value; m_RotationSet = true; } }
            public float angularVelocity { get { return m_Particle.angularVelocity; } set { m_Particle.angularVelocity = value; m_AngularVelocitySet = true; } }
            public float startSize { get { return m_Particle.startSize; } set { m_Particle.startSize = value; m_StartSizeSet = true; } }
            public Color32 startColor { get { return m_Particle.startColor; } set { m_Particle.startColor = value; m_StartColorSet = true; } }
            public uint randomSeed { get { return m_Particle.randomSeed; } set { m_Particle.randomSeed = value; m_RandomSeedSet = true; } }
            public float startLifetime
            {
                get { return m_Particle.startLifetime; }
                set { m_Particle.remainingLifetime = value; m_Particle.startLifetime = value; m_StartLifetimeSet = true; }
            }
        }

        public void Emit(EmitParams emitParams, int count) { Internal_Emit(ref emitParams, count); }
        public void Emit(Particle particle) { Internal_EmitOld(ref particle); }

        public void SetParticles(Particle[] particles) { SetParticles(particles, -1); }
        public void SetCustomParticleData(System.Collections.Generic.List<Vector4> customData, ParticleSystemCustomData streamIndex) { SetCustomParticleDataInternal(customData, (int)streamIndex); }
        public int GetCustomParticleData(System.Collections.Generic.List<Vector4> customData, ParticleSystemCustomData streamIndex) { return GetCustomParticleDataInternal(customData, (int)streamIndex); }

        public Color startColor
        {
            get { Color value; INTERNAL_get_startColor(out value); return value; }
            set { INTERNAL_set_startColor(ref value); }
        }

        public Vector3 startRotation3D
        {
            get { Vector3 value; INTERNAL_get_startRotation3D(out value); return value; }
            set { INTERNAL_set_startRotation3D(ref value); }
        }

        public void Play() { Play(true); }
        public void Pause() { Pause(true); }
        public void Clear() { Clear(true); }
        public bool IsAlive() { return IsAlive(true); }
        public void Stop() { Stop(true, ParticleSystemStopBehavior.StopEmitting); }
        public void Stop(bool withChildren) { Stop(withChildren, ParticleSystemStopBehavior.StopEmitting); }
        public void Simulate(float t) { Simulate(t, true, true, true); }
        public void Simulate(float t, bool withChildren) { Simulate(t, withChildren, true, true); }
        public void Simulate(float t, bool withChildren, bool restart) { Simulate(t, withChildren, restart, true); }

        /// <summary>Emits a number of particles as the system's own emission makes them.</summary>
        public void Emit(int count)
        {
            INTERNAL_CALL_Emit(this, count);
        }
    }
}
