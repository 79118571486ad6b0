// The texture-sheet animation module as scripts see it: the frame over lifetime of a grid sheet or
// a list of sprites. A value type that carries its system; a module made with new belongs to none.
namespace QueltEngine
{
    public enum ParticleSystemAnimationMode
    {
        Grid = 0,
        Sprites = 1
    }

    public enum ParticleSystemAnimationType
    {
        WholeSheet = 0,
        SingleRow = 1
    }

    [System.Flags]
    public enum UVChannelFlags
    {
        UV0 = 1,
        UV1 = 2,
        UV2 = 4,
        UV3 = 8
    }

    public sealed partial class ParticleSystem : Component
    {
        public partial struct TextureSheetAnimationModule
        {
            private ParticleSystem m_ParticleSystem;
            internal TextureSheetAnimationModule(ParticleSystem system) { m_ParticleSystem = system; }

            public bool enabled { get { return GetEnabled(m_ParticleSystem); } set { SetEnabled(m_ParticleSystem, value); } }
            public ParticleSystemAnimationMode mode { get { return GetMode(m_ParticleSystem); } set { SetMode(m_ParticleSystem, value); } }
            public int numTilesX { get { return GetNumTilesX(m_ParticleSystem); } set { SetNumTilesX(m_ParticleSystem, value); } }
            public int numTilesY { get { return GetNumTilesY(m_ParticleSystem); } set { SetNumTilesY(m_ParticleSystem, value); } }
            public ParticleSystemAnimationType animation { get { return GetAnimationType(m_ParticleSystem); } set { SetAnimationType(m_ParticleSystem, value); } }
            public bool useRandomRow { get { return GetUseRandomRow(m_ParticleSystem); } set { SetUseRandomRow(m_ParticleSystem, value); } }
            public MinMaxCurve frameOverTime { get { MinMaxCurve r = new MinMaxCurve(); GetFrameOverTime(m_ParticleSystem, ref r); return r; } set { SetFrameOverTime(m_ParticleSystem, ref value); } }
            public float frameOverTimeMultiplier { get { return GetFrameOverTimeMultiplier(m_ParticleSystem); } set { SetFrameOverTimeMultiplier(m_ParticleSystem, value); } }
            public MinMaxCurve startFrame { get { MinMaxCurve r = new MinMaxCurve(); GetStartFrame(m_ParticleSystem, ref r); return r; } set { SetStartFrame(m_ParticleSystem, ref value); } }
            public float startFrameMultiplier { get { return GetStartFrameMultiplier(m_ParticleSystem); } set { SetStartFrameMultiplier(m_ParticleSystem, value); } }
            public int cycleCount { get { return GetCycleCount(m_ParticleSystem); } set { SetCycleCount(m_ParticleSystem, value); } }
            public int rowIndex { get { return GetRowIndex(m_ParticleSystem); } set { SetRowIndex(m_ParticleSystem, value); } }
            public UVChannelFlags uvChannelMask { get { return GetUVChannelMask(m_ParticleSystem); } set { SetUVChannelMask(m_ParticleSystem, value); } }
            public float flipU { get { return GetFlipU(m_ParticleSystem); } set { SetFlipU(m_ParticleSystem, value); } }
            public float flipV { get { return GetFlipV(m_ParticleSystem); } set { SetFlipV(m_ParticleSystem, value); } }
            public int spriteCount { get { return GetSpriteCount(m_ParticleSystem); } }
            public void AddSprite(Sprite sprite) { AddSprite(m_ParticleSystem, sprite); }
            public void RemoveSprite(int index) { RemoveSprite(m_ParticleSystem, index); }
            public void SetSprite(int index, Sprite sprite) { SetSprite(m_ParticleSystem, index, sprite); }
            public Sprite GetSprite(int index) { return GetSprite(m_ParticleSystem, index); }
        }

        public TextureSheetAnimationModule textureSheetAnimation { get { return new TextureSheetAnimationModule(this); } }
    }
}
