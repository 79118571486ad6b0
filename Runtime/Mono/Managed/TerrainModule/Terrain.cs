// The terrain component as scripts see it: the public forms over the internal calls, whose
// declarations the build generates from the terrain tables.
using System.Collections.Generic;
using QueltEngine.Rendering;

namespace QueltEngine
{
    public sealed partial class Terrain : Behaviour
    {
        public Vector4 lightmapScaleOffset
        {
            get { Vector4 value; INTERNAL_get_lightmapScaleOffset(out value); return value; }
            set { INTERNAL_set_lightmapScaleOffset(ref value); }
        }

        public Vector4 realtimeLightmapScaleOffset
        {
            get { Vector4 value; INTERNAL_get_realtimeLightmapScaleOffset(out value); return value; }
            set { INTERNAL_set_realtimeLightmapScaleOffset(ref value); }
        }

        public Color legacySpecular
        {
            get { Color value; INTERNAL_get_legacySpecular(out value); return value; }
            set { INTERNAL_set_legacySpecular(ref value); }
        }

        public Vector3 patchBoundsMultiplier
        {
            get { Vector3 value; INTERNAL_get_patchBoundsMultiplier(out value); return value; }
            set { INTERNAL_set_patchBoundsMultiplier(ref value); }
        }

        public float SampleHeight(Vector3 worldPosition)
        {
            return INTERNAL_CALL_SampleHeight(this, ref worldPosition);
        }

        public void AddTreeInstance(TreeInstance instance)
        {
            INTERNAL_CALL_AddTreeInstance(this, ref instance);
        }

        public Vector3 GetPosition()
        {
            Vector3 value;
            INTERNAL_CALL_GetPosition(this, out value);
            return value;
        }

        internal void RemoveTrees(Vector2 position, float radius, int prototypeIndex)
        {
            INTERNAL_CALL_RemoveTrees(this, ref position, radius, prototypeIndex);
        }

        public void GetSplatMaterialPropertyBlock(MaterialPropertyBlock dest)
        {
            Internal_GetSplatMaterialPropertyBlock(dest);
        }

        public void GetClosestReflectionProbes(List<ReflectionProbeBlendInfo> result)
        {
            GetClosestReflectionProbesInternal(result);
        }
    }

    public static partial class TerrainExtensions
    {
        public static void UpdateGIMaterials(this Terrain terrain)
        {
            UpdateGIMaterials(terrain, 0, 0, 1, 1);
        }

        public static void UpdateGIMaterials(this Terrain terrain, float x, float y, float width, float height)
        {
            Rect uvBounds = new Rect(x, y, width, height);
            INTERNAL_CALL_UpdateGIMaterialsForTerrain(terrain, ref uvBounds);
        }
    }
}
