// What a draw of the visible renderers asks for: how to sort them (filled from a camera), which
// shader passes to draw (up to 16), the per-renderer data to set up, which queues and layers pass
// the filter, and the culling results the renderers come from. Crosses to the engine as one
// 304-byte record.
using System;
using System.Runtime.InteropServices;

namespace QueltEngine.Experimental.Rendering
{
    [StructLayout(LayoutKind.Sequential)]
    public struct DrawRendererSortSettings
    {
        public Matrix4x4 worldToCameraMatrix;
        public Vector3 cameraPosition;
        public int flags;
        private int _sortOrthographic;
        public Matrix4x4 previousVPMatrix;
        public Matrix4x4 nonJitteredVPMatrix;

        public bool sortOrthographic
        {
            get { return _sortOrthographic != 0; }
            set { _sortOrthographic = value ? 1 : 0; }
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct RenderQueueRange
    {
        public int min;
        public int max;

        public static RenderQueueRange all { get { return new RenderQueueRange { min = 0, max = 5000 }; } }
        public static RenderQueueRange opaque { get { return new RenderQueueRange { min = 0, max = 2500 }; } }
        public static RenderQueueRange transparent { get { return new RenderQueueRange { min = 2501, max = 5000 }; } }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct FilterRenderersSettings
    {
        public RenderQueueRange renderQueueRange;
        public int layerMask;

        public FilterRenderersSettings(bool initializeValues)
        {
            renderQueueRange = initializeValues ? RenderQueueRange.all : new RenderQueueRange();
            layerMask = initializeValues ? ~0 : 0;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public unsafe partial struct DrawRendererSettings
    {
        public const int maxShaderPasses = 16;

        public DrawRendererSortSettings sorting;
        private fixed int shaderPassNames[maxShaderPasses];
        public int rendererConfiguration;
        public int flags;
        public FilterRenderersSettings filterSettings;
        internal IntPtr _cullResults;

        public DrawRendererSettings(CullResults cullResults, Camera camera, ShaderPassName shaderPassName)
        {
            sorting = new DrawRendererSortSettings();
            rendererConfiguration = 0;
            flags = 0;
            filterSettings = new FilterRenderersSettings(true);
            _cullResults = cullResults.cullResults;
            fixed (int* passes = shaderPassNames)
            {
                passes[0] = shaderPassName.id;
                for (int i = 1; i < maxShaderPasses; ++i)
                    passes[i] = -1;
            }
            InitializeSortSettings(camera, out sorting);
        }

        public void SetShaderPassName(int index, ShaderPassName shaderPassName)
        {
            if (index < 0 || index >= maxShaderPasses)
                throw new ArgumentOutOfRangeException("index", string.Format("Index should range from 0 - DrawRendererSettings.maxShaderPasses ({0})", maxShaderPasses));
            fixed (int* passes = shaderPassNames)
                passes[index] = shaderPassName.id;
        }

        /// Refills the sort settings from the camera.
        public void SetupSortSettings(Camera camera)
        {
            InitializeSortSettings(camera, out sorting);
        }
    }
}
