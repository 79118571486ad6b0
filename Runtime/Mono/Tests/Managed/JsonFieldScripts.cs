// Script classes of the JSON field tests: references to engine objects of one class, alone, in an
// array and in a list, with targets of that class and of an unrelated one made as script assets.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using QueltEngine;

namespace QueltTests
{
    public class JsonReferenceTarget : ScriptableObject { }
    public class JsonOtherTarget : ScriptableObject { }

    [Serializable]
    public class JsonReferenceHolder
    {
        public JsonReferenceTarget target;
        public ScriptableObject anyAsset;
        public JsonReferenceTarget[] targets;
        public List<JsonReferenceTarget> targetList;
        public int after;

        public static ScriptableObject NewTarget() { return ScriptableObject.CreateInstance<JsonReferenceTarget>(); }
        public static ScriptableObject NewOther() { return ScriptableObject.CreateInstance<JsonOtherTarget>(); }
    }

    // Stands in for the immediate-mode GUI's style class: it owns one native style record through
    // its first field, made by the JSON tests' internal call, and counts its after-read calls.
    public class JsonStandInStyle
    {
        internal IntPtr m_Ptr;
        [NonSerialized] public int afterReads;
        [NonSerialized] public bool throwAfterRead;

        public JsonStandInStyle() { m_Ptr = Internal_Create(); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern IntPtr Internal_Create();

        void InternalOnAfterDeserialize()
        {
            ++afterReads;
            if (throwAfterRead)
                throw new InvalidOperationException("the style refuses its record");
        }
    }

    public class JsonStyleHolder
    {
        public int before = 1;
        public JsonStandInStyle style;
        public JsonStandInStyle[] styles;
        public List<JsonStandInStyle> styleList;
        public int after = 2;
    }
}
