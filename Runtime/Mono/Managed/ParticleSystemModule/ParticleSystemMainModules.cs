// The main and emission modules as scripts see them: value types that carry their system and
// read and write its settings through it; a module made with new belongs to none.
namespace QueltEngine
{
    public enum ParticleSystemStopAction
    {
        None = 0,
        Disable = 1,
        Destroy = 2
    }

    public sealed partial class ParticleSystem : Component
    {
        public partial struct MainModule
        {
            private ParticleSystem m_ParticleSystem;
            internal MainModule(ParticleSystem system) { m_ParticleSystem = system; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public float duration { get { return GetDuration(m_ParticleSystem); } set { SetDuration(m_ParticleSystem, value); } }
            public bool loop { get { return GetLoop(m_ParticleSystem); } set { SetLoop(m_ParticleSystem, value); } }
            public bool prewarm { get { return GetPrewarm(m_ParticleSystem); } set { SetPrewarm(m_ParticleSystem, value); } }
            public MinMaxCurve startDelay { get { MinMaxCurve r = new MinMaxCurve(); GetStartDelay(m_ParticleSystem, ref r); return r; } set { SetStartDelay(m_ParticleSystem, ref value); } }
            public float startDelayMultiplier { get { return GetStartDelayMultiplier(m_ParticleSystem); } set { SetStartDelayMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve startLifetime { get { MinMaxCurve r = new MinMaxCurve(); GetStartLifetime(m_ParticleSystem, ref r); return r; } set { SetStartLifetime(m_ParticleSystem, ref value); } }
            public float startLifetimeMultiplier { get { return GetStartLifetimeMultiplier(m_ParticleSystem); } set { SetStartLifetimeMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve startSpeed { get { MinMaxCurve r = new MinMaxCurve(); GetStartSpeed(m_ParticleSystem, ref r); return r; } set { SetStartSpeed(m_ParticleSystem, ref value); } }
            public float startSpeedMultiplier { get { return GetStartSpeedMultiplier(m_ParticleSystem); } set { SetStartSpeedMultiplier(m_ParticleSystem, value); } }
            public bool startSize3D { get { return GetStartSize3D(m_ParticleSystem); } set { SetStartSize3D(m_ParticleSystem, value); } }
            public MinMaxCurve startSize { get { MinMaxCurve r = new MinMaxCurve(); GetStartSizeX(m_ParticleSystem, ref r); return r; } set { SetStartSizeX(m_ParticleSystem, ref value); } }
            public float startSizeMultiplier { get { return GetStartSizeXMultiplier(m_ParticleSystem); } set { SetStartSizeXMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve startSizeX { get { MinMaxCurve r = new MinMaxCurve(); GetStartSizeX(m_ParticleSystem, ref r); return r; } set { SetStartSizeX(m_ParticleSystem, ref value); } }
            public float startSizeXMultiplier { get { return GetStartSizeXMultiplier(m_ParticleSystem); } set { SetStartSizeXMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve startSizeY { get { MinMaxCurve r = new MinMaxCurve(); GetStartSizeY(m_ParticleSystem, ref r); return r; } set { SetStartSizeY(m_ParticleSystem, ref value); } }
            public float startSizeYMultiplier { get { return GetStartSizeYMultiplier(m_ParticleSystem); } set { SetStartSizeYMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve startSizeZ { get { MinMaxCurve r = new MinMaxCurve(); GetStartSizeZ(m_ParticleSystem, ref r); return r; } set { SetStartSizeZ(m_ParticleSystem, ref value); } }
            public float startSizeZMultiplier { get { return GetStartSizeZMultiplier(m_ParticleSystem); } set { SetStartSizeZMultiplier(m_ParticleSystem, value); } }
            public bool startRotation3D { get { return GetStartRotation3D(m_ParticleSystem); } set { SetStartRotation3D(m_ParticleSystem, value); } }
            public MinMaxCurve startRotation { get { MinMaxCurve r = new MinMaxCurve(); GetStartRotationZ(m_ParticleSystem, ref r); return r; } set { SetStartRotationZ(m_ParticleSystem, ref value); } }
            public float startRotationMultiplier { get { return GetStartRotationZMultiplier(m_ParticleSystem); } set { SetStartRotationZMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve startRotationX { get { MinMaxCurve r = new MinMaxCurve(); GetStartRotationX(m_ParticleSystem, ref r); return r; } set { SetStartRotationX(m_ParticleSystem, ref value); } }
            public float startRotationXMultiplier { get { return GetStartRotationXMultiplier(m_ParticleSystem); } set { SetStartRotationXMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve startRotationY { get { MinMaxCurve r = new MinMaxCurve(); GetStartRotationY(m_ParticleSystem, ref r); return r; } set { SetStartRotationY(m_ParticleSystem, ref value); } }
            public float startRotationYMultiplier { get { return GetStartRotationYMultiplier(m_ParticleSystem); } set { SetStartRotationYMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve startRotationZ { get { MinMaxCurve r = new MinMaxCurve(); GetStartRotationZ(m_ParticleSystem, ref r); return r; } set { SetStartRotationZ(m_ParticleSystem, ref value); } }
            public float startRotationZMultiplier { get { return GetStartRotationZMultiplier(m_ParticleSystem); } set { SetStartRotationZMultiplier(m_ParticleSystem, value); } }
            public float randomizeRotationDirection { get { return GetRandomizeRotationDirection(m_ParticleSystem); } set { SetRandomizeRotationDirection(m_ParticleSystem, value); } }
            public MinMaxGradient startColor { get { MinMaxGradient r = new MinMaxGradient(); GetStartColor(m_ParticleSystem, ref r); return r; } set { SetStartColor(m_ParticleSystem, ref value); } }
            public MinMaxCurve gravityModifier { get { MinMaxCurve r = new MinMaxCurve(); GetGravityModifier(m_ParticleSystem, ref r); return r; } set { SetGravityModifier(m_ParticleSystem, ref value); } }
            public float gravityModifierMultiplier { get { return GetGravityModifierMultiplier(m_ParticleSystem); } set { SetGravityModifierMultiplier(m_ParticleSystem, value); } }
            public ParticleSystemSimulationSpace simulationSpace { get { return GetSimulationSpace(m_ParticleSystem); } set { SetSimulationSpace(m_ParticleSystem, value); } }
            public Transform customSimulationSpace { get { return GetCustomSimulationSpace(m_ParticleSystem); } set { SetCustomSimulationSpace(m_ParticleSystem, value); } }
            public float simulationSpeed { get { return GetSimulationSpeed(m_ParticleSystem); } set { SetSimulationSpeed(m_ParticleSystem, value); } }
            public bool useUnscaledTime { get { return GetUseUnscaledTime(m_ParticleSystem); } set { SetUseUnscaledTime(m_ParticleSystem, value); } }
            public ParticleSystemScalingMode scalingMode { get { return GetScalingMode(m_ParticleSystem); } set { SetScalingMode(m_ParticleSystem, value); } }
            public bool playOnAwake { get { return GetPlayOnAwake(m_ParticleSystem); } set { SetPlayOnAwake(m_ParticleSystem, value); } }
            public int maxParticles { get { return GetMaxParticles(m_ParticleSystem); } set { SetMaxParticles(m_ParticleSystem, value); } }
            public bool useRigidbodyForVelocity { get { return GetUseRigidbodyForVelocity(m_ParticleSystem); } set { SetUseRigidbodyForVelocity(m_ParticleSystem, value); } }
            public ParticleSystemStopAction stopAction { get { return GetStopAction(m_ParticleSystem); } set { SetStopAction(m_ParticleSystem, value); } }
        }

        public MainModule main { get { return new MainModule(this); } }

        /// <summary>One burst: count particles at time, fired cycleCount times (0: without limit)
        /// every repeatInterval seconds.</summary>
        public struct Burst
        {
            private float m_Time;
            private MinMaxCurve m_Count;
            private int m_RepeatCount;
            private float m_RepeatInterval;

            public Burst(float time, short count) : this(time, new MinMaxCurve(count), 1, 0.01f) {}
            public Burst(float time, short minCount, short maxCount) : this(time, new MinMaxCurve(minCount, maxCount), 1, 0.01f) {}
            public Burst(float time, MinMaxCurve count) : this(time, count, 1, 0.01f) {}
            public Burst(float time, MinMaxCurve count, int cycleCount, float repeatInterval)
            {
                m_Time = time;
                m_Count = count;
                m_RepeatCount = cycleCount;
                m_RepeatInterval = repeatInterval;
            }

            public float time { get { return m_Time; } set { m_Time = value; } }
            public MinMaxCurve count { get { return m_Count; } set { m_Count = value; } }
            public int cycleCount { get { return m_RepeatCount; } set { m_RepeatCount = value; } }
            public float repeatInterval { get { return m_RepeatInterval; } set { m_RepeatInterval = value; } }
        }

        public partial struct EmissionModule
        {
            private ParticleSystem m_ParticleSystem;
            internal EmissionModule(ParticleSystem system) { m_ParticleSystem = system; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public MinMaxCurve rateOverTime { get { MinMaxCurve r = new MinMaxCurve(); GetRateOverTime(m_ParticleSystem, ref r); return r; } set { SetRateOverTime(m_ParticleSystem, ref value); } }
            public float rateOverTimeMultiplier { get { return GetRateOverTimeMultiplier(m_ParticleSystem); } set { SetRateOverTimeMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve rateOverDistance { get { MinMaxCurve r = new MinMaxCurve(); GetRateOverDistance(m_ParticleSystem, ref r); return r; } set { SetRateOverDistance(m_ParticleSystem, ref value); } }
            public float rateOverDistanceMultiplier { get { return GetRateOverDistanceMultiplier(m_ParticleSystem); } set { SetRateOverDistanceMultiplier(m_ParticleSystem, value); } }
            public int burstCount { get { return GetBurstCount(m_ParticleSystem); } set { SetBurstCount(m_ParticleSystem, value); } }

            public void SetBursts(Burst[] bursts) { SetBursts(bursts, bursts.Length); }
            public void SetBursts(Burst[] bursts, int size)
            {
                burstCount = size;
                for (int i = 0; i < size; i++)
                    INTERNAL_CALL_SetBurst(m_ParticleSystem, i, ref bursts[i]);
            }
            public int GetBursts(Burst[] bursts)
            {
                int count = burstCount;
                for (int i = 0; i < count; i++)
                    INTERNAL_CALL_GetBurst(m_ParticleSystem, i, out bursts[i]);
                return count;
            }
            public void SetBurst(int index, Burst burst) { INTERNAL_CALL_SetBurst(m_ParticleSystem, index, ref burst); }
            public Burst GetBurst(int index) { Burst burst; INTERNAL_CALL_GetBurst(m_ParticleSystem, index, out burst); return burst; }
        }

        public EmissionModule emission { get { return new EmissionModule(this); } }
    }
}
