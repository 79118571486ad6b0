// The terrain asset as scripts see it: the public forms over the internal calls, whose
// declarations the build generates from the terrain tables.
using System;

namespace QueltEngine
{
    public sealed partial class TerrainData : Object
    {
        public TerrainData()
        {
            Internal_Create(this);
        }

        public int heightmapResolution
        {
            get { return Internal_heightmapResolution; }
            set { Internal_heightmapResolution = value; }
        }

        public Vector3 heightmapScale
        {
            get { Vector3 value; INTERNAL_get_heightmapScale(out value); return value; }
        }

        public Vector3 size
        {
            get { Vector3 value; INTERNAL_get_size(out value); return value; }
            set { INTERNAL_set_size(ref value); }
        }

        public Bounds bounds
        {
            get { Bounds value; INTERNAL_get_bounds(out value); return value; }
        }

        public Color wavingGrassTint
        {
            get { Color value; INTERNAL_get_wavingGrassTint(out value); return value; }
            set { INTERNAL_set_wavingGrassTint(ref value); }
        }

        public int alphamapResolution
        {
            get { return Internal_alphamapResolution; }
            set { Internal_alphamapResolution = value; }
        }

        public int baseMapResolution
        {
            get { return Internal_baseMapResolution; }
            set { Internal_baseMapResolution = value; }
        }

        public int alphamapWidth { get { return alphamapResolution; } }
        public int alphamapHeight { get { return alphamapResolution; } }

        public void SetHeights(int xBase, int yBase, float[,] heights)
        {
            if (heights == null)
                throw new ArgumentNullException("heights");
            Internal_SetHeights(xBase, yBase, heights.GetLength(1), heights.GetLength(0), heights);
        }

        public void SetHeightsDelayLOD(int xBase, int yBase, float[,] heights)
        {
            if (heights == null)
                throw new ArgumentNullException("heights");
            Internal_SetHeightsDelayLOD(xBase, yBase, heights.GetLength(1), heights.GetLength(0), heights);
        }

        public Vector3 GetInterpolatedNormal(float x, float y)
        {
            Vector3 value;
            INTERNAL_CALL_GetInterpolatedNormal(this, x, y, out value);
            return value;
        }

        public void SetDetailResolution(int detailResolution, int resolutionPerPatch)
        {
            Internal_SetDetailResolution(detailResolution / Math.Max(resolutionPerPatch, 1), resolutionPerPatch);
        }

        public void SetDetailLayer(int xBase, int yBase, int layer, int[,] details)
        {
            if (details == null)
                throw new ArgumentNullException("details");
            Internal_SetDetailLayer(xBase, yBase, details.GetLength(1), details.GetLength(0), layer, details);
        }

        public TreeInstance GetTreeInstance(int index)
        {
            TreeInstance value;
            INTERNAL_CALL_GetTreeInstance(this, index, out value);
            return value;
        }

        public void SetTreeInstance(int index, TreeInstance instance)
        {
            INTERNAL_CALL_SetTreeInstance(this, index, ref instance);
        }

        public void SetAlphamaps(int x, int y, float[,,] map)
        {
            if (map == null)
                throw new ArgumentNullException("map");
            Internal_SetAlphamaps(x, y, map.GetLength(1), map.GetLength(0), map);
        }

        internal int RemoveTrees(Vector2 position, float radius, int prototypeIndex)
        {
            return INTERNAL_CALL_RemoveTrees(this, ref position, radius, prototypeIndex);
        }
    }
}
