// The custom render texture as scripts see it: a render texture a material updates, with its
// initialisation source, update modes and update zones. The engine makes these textures; the
// internal calls come from the custom render texture's binding table.
using System;
using System.Collections.Generic;

namespace QueltEngine
{
    public enum CustomRenderTextureInitializationSource { TextureAndColor = 0, Material = 1 }

    public enum CustomRenderTextureUpdateMode { OnLoad = 0, Realtime = 1, OnDemand = 2 }

    public enum CustomRenderTextureUpdateZoneSpace { Normalized = 0, Pixel = 1 }

    public partial class CustomRenderTexture
    {
        // Wrappers the engine makes for its own textures run no constructor.
        CustomRenderTexture() {}

        public Color initializationColor
        {
            get { Color value; INTERNAL_get_initializationColor(out value); return value; }
            set { INTERNAL_set_initializationColor(ref value); }
        }

        public void GetUpdateZones(List<CustomRenderTextureUpdateZone> updateZones)
        {
            GetUpdateZonesInternal(updateZones);
        }

        public void SetUpdateZones(CustomRenderTextureUpdateZone[] updateZones)
        {
            SetUpdateZonesInternal(updateZones);
        }
    }
}
