// The noise, lights and trails modules as scripts see them: value types that carry their system;
// a module made with new belongs to none.
namespace QueltEngine
{
    public enum ParticleSystemNoiseQuality
    {
        Low = 0,
        Medium = 1,
        High = 2
    }

    public enum ParticleSystemTrailTextureMode
    {
        Stretch = 0,
        Tile = 1,
        DistributePerSegment = 2,
        RepeatPerSegment = 3
    }

    public sealed partial class ParticleSystem : Component
    {
        public partial struct NoiseModule
        {
            private ParticleSystem m_ParticleSystem;
            internal NoiseModule(ParticleSystem system) { m_ParticleSystem = system; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public bool separateAxes { get { return GetSeparateAxes(m_ParticleSystem); } set { SetSeparateAxes(m_ParticleSystem, value); } }
            public MinMaxCurve strengthX { get { MinMaxCurve r = new MinMaxCurve(); GetStrengthX(m_ParticleSystem, ref r); return r; } set { SetStrengthX(m_ParticleSystem, ref value); } }
            public float strengthXMultiplier { get { return GetStrengthXMultiplier(m_ParticleSystem); } set { SetStrengthXMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve strengthY { get { MinMaxCurve r = new MinMaxCurve(); GetStrengthY(m_ParticleSystem, ref r); return r; } set { SetStrengthY(m_ParticleSystem, ref value); } }
            public float strengthYMultiplier { get { return GetStrengthYMultiplier(m_ParticleSystem); } set { SetStrengthYMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve strengthZ { get { MinMaxCurve r = new MinMaxCurve(); GetStrengthZ(m_ParticleSystem, ref r); return r; } set { SetStrengthZ(m_ParticleSystem, ref value); } }
            public float strengthZMultiplier { get { return GetStrengthZMultiplier(m_ParticleSystem); } set { SetStrengthZMultiplier(m_ParticleSystem, value); } }
            public float frequency { get { return GetFrequency(m_ParticleSystem); } set { SetFrequency(m_ParticleSystem, value); } }
            public bool damping { get { return GetDamping(m_ParticleSystem); } set { SetDamping(m_ParticleSystem, value); } }
            public int octaveCount { get { return GetOctaveCount(m_ParticleSystem); } set { SetOctaveCount(m_ParticleSystem, value); } }
            public float octaveMultiplier { get { return GetOctaveMultiplier(m_ParticleSystem); } set { SetOctaveMultiplier(m_ParticleSystem, value); } }
            public float octaveScale { get { return GetOctaveScale(m_ParticleSystem); } set { SetOctaveScale(m_ParticleSystem, value); } }
            public ParticleSystemNoiseQuality quality { get { return GetQuality(m_ParticleSystem); } set { SetQuality(m_ParticleSystem, value); } }
            public MinMaxCurve scrollSpeed { get { MinMaxCurve r = new MinMaxCurve(); GetScrollSpeed(m_ParticleSystem, ref r); return r; } set { SetScrollSpeed(m_ParticleSystem, ref value); } }
            public float scrollSpeedMultiplier { get { return GetScrollSpeedMultiplier(m_ParticleSystem); } set { SetScrollSpeedMultiplier(m_ParticleSystem, value); } }
            public bool remapEnabled { get { return GetRemapEnabled(m_ParticleSystem); } set { SetRemapEnabled(m_ParticleSystem, value); } }
            public MinMaxCurve remapX { get { MinMaxCurve r = new MinMaxCurve(); GetRemapX(m_ParticleSystem, ref r); return r; } set { SetRemapX(m_ParticleSystem, ref value); } }
            public float remapXMultiplier { get { return GetRemapXMultiplier(m_ParticleSystem); } set { SetRemapXMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve remapY { get { MinMaxCurve r = new MinMaxCurve(); GetRemapY(m_ParticleSystem, ref r); return r; } set { SetRemapY(m_ParticleSystem, ref value); } }
            public float remapYMultiplier { get { return GetRemapYMultiplier(m_ParticleSystem); } set { SetRemapYMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve remapZ { get { MinMaxCurve r = new MinMaxCurve(); GetRemapZ(m_ParticleSystem, ref r); return r; } set { SetRemapZ(m_ParticleSystem, ref value); } }
            public float remapZMultiplier { get { return GetRemapZMultiplier(m_ParticleSystem); } set { SetRemapZMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve positionAmount { get { MinMaxCurve r = new MinMaxCurve(); GetPositionAmount(m_ParticleSystem, ref r); return r; } set { SetPositionAmount(m_ParticleSystem, ref value); } }
            public MinMaxCurve rotationAmount { get { MinMaxCurve r = new MinMaxCurve(); GetRotationAmount(m_ParticleSystem, ref r); return r; } set { SetRotationAmount(m_ParticleSystem, ref value); } }
            public MinMaxCurve sizeAmount { get { MinMaxCurve r = new MinMaxCurve(); GetSizeAmount(m_ParticleSystem, ref r); return r; } set { SetSizeAmount(m_ParticleSystem, ref value); } }
        }

        public NoiseModule noise { get { return new NoiseModule(this); } }

        public partial struct LightsModule
        {
            private ParticleSystem m_ParticleSystem;
            internal LightsModule(ParticleSystem system) { m_ParticleSystem = system; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public float ratio { get { return GetRatio(m_ParticleSystem); } set { SetRatio(m_ParticleSystem, value); } }
            public bool useRandomDistribution { get { return GetUseRandomDistribution(m_ParticleSystem); } set { SetUseRandomDistribution(m_ParticleSystem, value); } }
            public Light light { get { return GetLightPrefab(m_ParticleSystem); } set { SetLightPrefab(m_ParticleSystem, value); } }
            public bool useParticleColor { get { return GetUseParticleColor(m_ParticleSystem); } set { SetUseParticleColor(m_ParticleSystem, value); } }
            public bool sizeAffectsRange { get { return GetSizeAffectsRange(m_ParticleSystem); } set { SetSizeAffectsRange(m_ParticleSystem, value); } }
            public bool alphaAffectsIntensity { get { return GetAlphaAffectsIntensity(m_ParticleSystem); } set { SetAlphaAffectsIntensity(m_ParticleSystem, value); } }
            public MinMaxCurve range { get { MinMaxCurve r = new MinMaxCurve(); GetRange(m_ParticleSystem, ref r); return r; } set { SetRange(m_ParticleSystem, ref value); } }
            public float rangeMultiplier { get { return GetRangeMultiplier(m_ParticleSystem); } set { SetRangeMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve intensity { get { MinMaxCurve r = new MinMaxCurve(); GetIntensity(m_ParticleSystem, ref r); return r; } set { SetIntensity(m_ParticleSystem, ref value); } }
            public float intensityMultiplier { get { return GetIntensityMultiplier(m_ParticleSystem); } set { SetIntensityMultiplier(m_ParticleSystem, value); } }
            public int maxLights { get { return GetMaxLights(m_ParticleSystem); } set { SetMaxLights(m_ParticleSystem, value); } }
        }

        public LightsModule lights { get { return new LightsModule(this); } }

        public partial struct TrailModule
        {
            private ParticleSystem m_ParticleSystem;
            internal TrailModule(ParticleSystem system) { m_ParticleSystem = system; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public float ratio { get { return GetRatio(m_ParticleSystem); } set { SetRatio(m_ParticleSystem, value); } }
            public MinMaxCurve lifetime { get { MinMaxCurve r = new MinMaxCurve(); GetLifetime(m_ParticleSystem, ref r); return r; } set { SetLifetime(m_ParticleSystem, ref value); } }
            public float lifetimeMultiplier { get { return GetLifetimeMultiplier(m_ParticleSystem); } set { SetLifetimeMultiplier(m_ParticleSystem, value); } }
            public float minVertexDistance { get { return GetMinVertexDistance(m_ParticleSystem); } set { SetMinVertexDistance(m_ParticleSystem, value); } }
            public ParticleSystemTrailTextureMode textureMode { get { return GetTextureMode(m_ParticleSystem); } set { SetTextureMode(m_ParticleSystem, (float)value); } }
            public bool worldSpace { get { return GetWorldSpace(m_ParticleSystem); } set { SetWorldSpace(m_ParticleSystem, value); } }
            public bool dieWithParticles { get { return GetDieWithParticles(m_ParticleSystem); } set { SetDieWithParticles(m_ParticleSystem, value); } }
            public bool sizeAffectsWidth { get { return GetSizeAffectsWidth(m_ParticleSystem); } set { SetSizeAffectsWidth(m_ParticleSystem, value); } }
            public bool sizeAffectsLifetime { get { return GetSizeAffectsLifetime(m_ParticleSystem); } set { SetSizeAffectsLifetime(m_ParticleSystem, value); } }
            public bool inheritParticleColor { get { return GetInheritParticleColor(m_ParticleSystem); } set { SetInheritParticleColor(m_ParticleSystem, value); } }
            public MinMaxGradient colorOverLifetime { get { MinMaxGradient r = new MinMaxGradient(); GetColorOverLifetime(m_ParticleSystem, ref r); return r; } set { SetColorOverLifetime(m_ParticleSystem, ref value); } }
            public MinMaxCurve widthOverTrail { get { MinMaxCurve r = new MinMaxCurve(); GetWidthOverTrail(m_ParticleSystem, ref r); return r; } set { SetWidthOverTrail(m_ParticleSystem, ref value); } }
            public float widthOverTrailMultiplier { get { return GetWidthOverTrailMultiplier(m_ParticleSystem); } set { SetWidthOverTrailMultiplier(m_ParticleSystem, value); } }
            public MinMaxGradient colorOverTrail { get { MinMaxGradient r = new MinMaxGradient(); GetColorOverTrail(m_ParticleSystem, ref r); return r; } set { SetColorOverTrail(m_ParticleSystem, ref value); } }
            public bool generateLightingData { get { return GetGenerateLightingData(m_ParticleSystem); } set { SetGenerateLightingData(m_ParticleSystem, value); } }
        }

        public TrailModule trails { get { return new TrailModule(this); } }
    }
}
