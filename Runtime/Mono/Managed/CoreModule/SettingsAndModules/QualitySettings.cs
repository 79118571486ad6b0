// The project's quality levels and the settings of the one in force, as scripts see them. Every
// setter clamps as the quality settings do; a level change is remembered across runs.
using System;

namespace QueltEngine
{
    public sealed partial class QualitySettings : Object
    {
        private QualitySettings() {}

        public static Vector3 shadowCascade4Split
        {
            get { Vector3 value; INTERNAL_get_shadowCascade4Split(out value); return value; }
            set { INTERNAL_set_shadowCascade4Split(ref value); }
        }

        public static void SetQualityLevel(int index) { SetQualityLevel(index, true); }
        public static void IncreaseLevel() { IncreaseLevel(false); }
        public static void DecreaseLevel() { DecreaseLevel(false); }
    }
}
