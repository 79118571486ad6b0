// Script classes of the JSON field tests: references to engine objects of one class, alone, in an
// array and in a list, with targets of that class and of an unrelated one made as script assets.
using System;
using System.Collections.Generic;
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
}
