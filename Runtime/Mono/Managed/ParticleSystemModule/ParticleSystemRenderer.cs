// The particle renderer as scripts see it: its pivot and custom vertex streams over the internal
// calls, whose declarations the build generates from the particle system's table.
using System.Collections.Generic;

namespace QueltEngine
{
    public enum ParticleSystemRenderMode
    {
        Billboard = 0,
        Stretch = 1,
        HorizontalBillboard = 2,
        VerticalBillboard = 3,
        Mesh = 4,
        None = 5
    }

    public enum ParticleSystemSortMode
    {
        None = 0,
        Distance = 1,
        OldestInFront = 2,
        YoungestInFront = 3
    }

    public enum ParticleSystemRenderSpace
    {
        View = 0,
        World = 1,
        Local = 2,
        Facing = 3,
        Velocity = 4
    }

    /// <summary>The pieces a particle vertex is made of, in the values the renderer stores.</summary>
    public enum ParticleSystemVertexStream
    {
        Position, Normal, Tangent, Color, UV, UV2, UV3, UV4, AnimBlend, AnimFrame, Center, VertexID,
        SizeX, SizeXY, SizeXYZ, Rotation, Rotation3D, RotationSpeed, RotationSpeed3D, Velocity, Speed,
        AgePercent, InvStartLifetime, StableRandomX, StableRandomXY, StableRandomXYZ, StableRandomXYZW,
        VaryingRandomX, VaryingRandomXY, VaryingRandomXYZ, VaryingRandomXYZW, Custom1X, Custom1XY,
        Custom1XYZ, Custom1XYZW, Custom2X, Custom2XY, Custom2XYZ, Custom2XYZW, NoiseSumX, NoiseSumXY,
        NoiseSumXYZ, NoiseImpulseX, NoiseImpulseXY, NoiseImpulseXYZ
    }

    public sealed partial class ParticleSystemRenderer : Renderer
    {
        public Vector3 pivot
        {
            get { Vector3 value; INTERNAL_get_pivot(out value); return value; }
            set { INTERNAL_set_pivot(ref value); }
        }

        public int meshCount { get { return Internal_GetMeshCount(); } }

        public void SetMeshes(Mesh[] meshes) { SetMeshes(meshes, -1); }

        public void SetActiveVertexStreams(List<ParticleSystemVertexStream> streams) { SetActiveVertexStreamsInternal(streams); }
        public void GetActiveVertexStreams(List<ParticleSystemVertexStream> streams) { GetActiveVertexStreamsInternal(streams); }
    }
}
