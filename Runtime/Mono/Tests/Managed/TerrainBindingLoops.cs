// The terrain binding benchmarks' script loops: a terrain asset made as a script makes one, and a
// loop of calls of its heightmap width getter.
using QueltEngine;

namespace QueltTests
{
    public static class TerrainBindingLoops
    {
        public static TerrainData MakeTerrainData(int resolution)
        {
            TerrainData data = new TerrainData();
            data.heightmapResolution = resolution;
            return data;
        }

        public static int ReadHeightmapWidths(TerrainData data, int count)
        {
            int sum = 0;
            for (int i = 0; i < count; ++i)
                sum += data.heightmapWidth;
            return sum;
        }
    }
}
