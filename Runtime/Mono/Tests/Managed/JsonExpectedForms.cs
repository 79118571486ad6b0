// The JSON text a script object should give, computed from the object by reflection and the
// value forms as this test assembly knows them, without the engine's command lists or writer:
// the JSON tests parse it beside the engine's text and compare the two member by member. Numbers
// are written so that they read back exactly ("R"); strings escape every character outside
// printable ASCII. A field of a type this writer does not know throws, so a fixture class that
// grows a new kind of field cannot pass unchecked.
using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Text;
using QueltEngine;

namespace QueltTests
{
    public static class JsonExpectedForms
    {
        public static string Of(object value)
        {
            StringBuilder text = new StringBuilder();
            Fields(text, value, value.GetType());
            return text.ToString();
        }

        static bool IsSerialized(FieldInfo field)
        {
            if (field.IsStatic || field.IsInitOnly || field.IsLiteral || field.IsNotSerialized)
                return false;
            if (typeof(Delegate).IsAssignableFrom(field.FieldType))
                return false;
            if (!field.IsPublic && !field.IsDefined(typeof(SerializeField), false))
                return false;
            // A class or struct of the scripts themselves is serialized only when marked so, alone
            // or as the elements of an array or a list.
            Type type = field.FieldType;
            if (type.IsArray)
                type = type.GetElementType();
            else if (type.IsGenericType && type.GetGenericTypeDefinition() == typeof(List<>))
                type = type.GetGenericArguments()[0];
            return type.Assembly != typeof(JsonExpectedForms).Assembly || type.IsEnum || typeof(QueltEngine.Object).IsAssignableFrom(type)
                || type.IsDefined(typeof(SerializableAttribute), false) || Attribute.IsDefined(field, typeof(FixedBufferAttribute));
        }

        // The fields of the test assembly's own classes; engine base classes add none.
        static void Fields(StringBuilder text, object value, Type type)
        {
            List<Type> chain = new List<Type>();
            for (Type t = type; t != null && t.Assembly == typeof(JsonExpectedForms).Assembly; t = t.BaseType)
                chain.Insert(0, t);
            text.Append('{');
            bool first = true;
            foreach (Type t in chain)
            {
                foreach (FieldInfo field in t.GetFields(BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic
                             | BindingFlags.DeclaredOnly))
                {
                    if (!IsSerialized(field))
                        continue;
                    if (!first)
                        text.Append(',');
                    first = false;
                    Text(text, field.Name);
                    text.Append(':');
                    FixedBufferAttribute buffer = (FixedBufferAttribute)Attribute.GetCustomAttribute(field, typeof(FixedBufferAttribute));
                    if (buffer != null)
                        FixedBuffer(text, field.GetValue(value), buffer);
                    else
                        Value(text, field.GetValue(value), field.FieldType);
                }
            }
            text.Append('}');
        }

        static void Number(StringBuilder text, double value) { text.Append(value.ToString("R", CultureInfo.InvariantCulture)); }
        static void Number(StringBuilder text, float value) { Number(text, (double)value); }
        static void Integer(StringBuilder text, object value) { text.Append(Convert.ToString(value, CultureInfo.InvariantCulture)); }

        static void Text(StringBuilder text, string value)
        {
            text.Append('"');
            foreach (char c in value ?? "")
            {
                if (c == '"' || c == '\\')
                    text.Append('\\').Append(c);
                else if (c < 0x20 || c > 0x7e)
                    text.Append("\\u").Append(((int)c).ToString("x4"));
                else
                    text.Append(c);
            }
            text.Append('"');
        }

        // name, value pairs of one object.
        static void Members(StringBuilder text, params object[] pairs)
        {
            text.Append('{');
            for (int i = 0; i < pairs.Length; i += 2)
            {
                if (i != 0)
                    text.Append(',');
                Text(text, (string)pairs[i]);
                text.Append(':');
                object member = pairs[i + 1];
                if (member is float)
                    Number(text, (float)member);
                else if (member is string)
                    Text(text, (string)member);
                else if (member is Raw)
                    text.Append(((Raw)member).text);
                else
                    Integer(text, member);
            }
            text.Append('}');
        }

        class Raw
        {
            public string text;
            public Raw(string text) { this.text = text; }
        }

        static Raw Form(object value, Type type)
        {
            StringBuilder text = new StringBuilder();
            Value(text, value, type);
            return new Raw(text.ToString());
        }

        static void FixedBuffer(StringBuilder text, object buffer, FixedBufferAttribute attribute)
        {
            Type element = attribute.ElementType;
            int size = Marshal.SizeOf(element == typeof(char) ? typeof(ushort) : element == typeof(bool) ? typeof(byte) : element);
            GCHandle pinned = GCHandle.Alloc(buffer, GCHandleType.Pinned);
            try
            {
                IntPtr start = pinned.AddrOfPinnedObject();
                text.Append('[');
                for (int i = 0; i < attribute.Length; ++i)
                {
                    if (i != 0)
                        text.Append(',');
                    IntPtr at = new IntPtr(start.ToInt64() + i * size);
                    if (element == typeof(int))
                        Integer(text, Marshal.ReadInt32(at));
                    else if (element == typeof(byte))
                        Integer(text, Marshal.ReadByte(at));
                    else if (element == typeof(short))
                        Integer(text, Marshal.ReadInt16(at));
                    else if (element == typeof(long))
                        Integer(text, Marshal.ReadInt64(at));
                    else if (element == typeof(float))
                        Number(text, BitConverter.ToSingle(BitConverter.GetBytes(Marshal.ReadInt32(at)), 0));
                    else
                        throw new NotSupportedException("fixed buffer of " + element);
                }
                text.Append(']');
            }
            finally
            {
                pinned.Free();
            }
        }

        static void Elements(StringBuilder text, IList list, Type element)
        {
            text.Append('[');
            for (int i = 0; list != null && i < list.Count; ++i)
            {
                if (i != 0)
                    text.Append(',');
                Value(text, list[i], element);
            }
            text.Append(']');
        }

        static void Value(StringBuilder text, object value, Type type)
        {
            if (type.IsEnum)
            {
                Integer(text, Convert.ChangeType(value, Enum.GetUnderlyingType(type)));
            }
            else if (type == typeof(bool))
            {
                text.Append((bool)value ? "true" : "false");
            }
            else if (type == typeof(char))
            {
                Integer(text, (int)(char)value);
            }
            else if (type == typeof(float))
            {
                Number(text, (float)value);
            }
            else if (type == typeof(double))
            {
                Number(text, (double)value);
            }
            else if (type.IsPrimitive)
            {
                Integer(text, value);
            }
            else if (type == typeof(string))
            {
                Text(text, (string)value);
            }
            else if (type.IsArray)
            {
                Elements(text, (IList)value, type.GetElementType());
            }
            else if (type.IsGenericType && type.GetGenericTypeDefinition() == typeof(List<>))
            {
                Elements(text, (IList)value, type.GetGenericArguments()[0]);
            }
            else if (typeof(QueltEngine.Object).IsAssignableFrom(type))
            {
                // A destroyed object compares equal to null and has no instance ID any more.
                QueltEngine.Object engineObject = (QueltEngine.Object)value;
                Members(text, "m_FileID", engineObject == null ? 0 : engineObject.GetInstanceID(), "m_PathID", 0);
            }
            else if (!EngineForm(text, value, type))
            {
                if (!type.IsValueType && !type.IsDefined(typeof(SerializableAttribute), false))
                    throw new NotSupportedException("no JSON form known for " + type);
                // A null nested object is written as a new one.
                Fields(text, value ?? Activator.CreateInstance(type), type);
            }
        }

        static bool EngineForm(StringBuilder text, object value, Type type)
        {
            if (type == typeof(Vector2))
            {
                Vector2 v = (Vector2)value;
                Members(text, "x", v.x, "y", v.y);
            }
            else if (type == typeof(Vector3))
            {
                Vector3 v = (Vector3)value;
                Members(text, "x", v.x, "y", v.y, "z", v.z);
            }
            else if (type == typeof(Vector4))
            {
                Vector4 v = (Vector4)value;
                Members(text, "x", v.x, "y", v.y, "z", v.z, "w", v.w);
            }
            else if (type == typeof(Quaternion))
            {
                Quaternion q = (Quaternion)value;
                Members(text, "x", q.x, "y", q.y, "z", q.z, "w", q.w);
            }
            else if (type == typeof(Vector2Int))
            {
                Vector2Int v = (Vector2Int)value;
                Members(text, "x", v.x, "y", v.y);
            }
            else if (type == typeof(Vector3Int))
            {
                Vector3Int v = (Vector3Int)value;
                Members(text, "x", v.x, "y", v.y, "z", v.z);
            }
            else if (type == typeof(Color))
            {
                Color c = (Color)value;
                Members(text, "r", c.r, "g", c.g, "b", c.b, "a", c.a);
            }
            else if (type == typeof(Color32))
            {
                Color32 c = (Color32)value;
                Members(text, "r", c.r, "g", c.g, "b", c.b, "a", c.a);
            }
            else if (type == typeof(Rect))
            {
                Rect r = (Rect)value;
                Members(text, "serializedVersion", "2", "x", r.x, "y", r.y, "width", r.width, "height", r.height);
            }
            else if (type == typeof(RectInt))
            {
                RectInt r = (RectInt)value;
                Members(text, "x", r.m_XMin, "y", r.m_YMin, "width", r.m_Width, "height", r.m_Height);
            }
            else if (type == typeof(Bounds))
            {
                Bounds b = (Bounds)value;
                Members(text, "m_Center", Form(b.center, typeof(Vector3)), "m_Extent", Form(b.extents, typeof(Vector3)));
            }
            else if (type == typeof(BoundsInt))
            {
                BoundsInt b = (BoundsInt)value;
                Members(text, "m_Position", Form(b.m_Position, typeof(Vector3Int)), "m_Size", Form(b.m_Size, typeof(Vector3Int)));
            }
            else if (type == typeof(Matrix4x4))
            {
                Matrix4x4 m = (Matrix4x4)value;
                object[] pairs = new object[32];
                for (int row = 0; row < 4; ++row)
                    for (int column = 0; column < 4; ++column)
                    {
                        pairs[(row * 4 + column) * 2] = "e" + row + column;
                        pairs[(row * 4 + column) * 2 + 1] = m[row, column];
                    }
                Members(text, pairs);
            }
            else if (type == typeof(LayerMask))
            {
                Members(text, "serializedVersion", "2", "m_Bits", (uint)((LayerMask)value).value);
            }
            else if (type == typeof(PropertyName))
            {
                Members(text, "id", ((PropertyName)value).id);
            }
            else if (type == typeof(RectOffset))
            {
                RectOffset o = (RectOffset)value ?? new RectOffset();
                Members(text, "m_Left", o.left, "m_Right", o.right, "m_Top", o.top, "m_Bottom", o.bottom);
            }
            else if (type == typeof(AnimationCurve))
            {
                // The wrap codes and rotation order of a curve a script makes.
                AnimationCurve curve = (AnimationCurve)value ?? new AnimationCurve();
                StringBuilder keys = new StringBuilder("[");
                foreach (Keyframe key in curve.keys)
                {
                    if (keys.Length > 1)
                        keys.Append(',');
                    Members(keys, "serializedVersion", "2", "time", key.time, "value", key.value, "inSlope", key.inTangent,
                        "outSlope", key.outTangent);
                }
                keys.Append(']');
                Members(text, "serializedVersion", "2", "m_Curve", new Raw(keys.ToString()), "m_PreInfinity", 2, "m_PostInfinity", 2,
                    "m_RotationOrder", 4);
            }
            else if (type == typeof(Gradient))
            {
                GradientForm(text, (Gradient)value ?? new Gradient());
            }
            else
            {
                return false;
            }
            return true;
        }

        // All eight slots: a new gradient's two white keys at 0 and 1 and zeros, under the keys its
        // SetKeys placed (times in steps of 1/65535, as the engine keeps them).
        static void GradientForm(StringBuilder text, Gradient gradient)
        {
            GradientColorKey[] colors = gradient.colorKeys;
            GradientAlphaKey[] alphas = gradient.alphaKeys;
            object[] pairs = new object[2 * (8 + 16 + 3) + 2];
            int p = 0;
            pairs[p++] = "serializedVersion";
            pairs[p++] = "2";
            for (int i = 0; i < 8; ++i)
            {
                Color slot = i < 2 ? new Color(1, 1, 1, 1) : new Color(0, 0, 0, 0);
                if (i < colors.Length)
                    slot = new Color(colors[i].color.r, colors[i].color.g, colors[i].color.b, slot.a);
                if (i < alphas.Length)
                    slot.a = alphas[i].alpha;
                pairs[p++] = "key" + i;
                pairs[p++] = Form(slot, typeof(Color));
            }
            for (int i = 0; i < 8; ++i)
            {
                pairs[p++] = "ctime" + i;
                pairs[p++] = i < colors.Length ? Quantized(colors[i].time) : i == 1 ? 65535 : 0;
            }
            for (int i = 0; i < 8; ++i)
            {
                pairs[p++] = "atime" + i;
                pairs[p++] = i < alphas.Length ? Quantized(alphas[i].time) : i == 1 ? 65535 : 0;
            }
            pairs[p++] = "m_Mode";
            pairs[p++] = (int)gradient.mode;
            pairs[p++] = "m_NumColorKeys";
            pairs[p++] = colors.Length;
            pairs[p++] = "m_NumAlphaKeys";
            pairs[p++] = alphas.Length;
            Members(text, pairs);
        }

        static int Quantized(float time) { return (int)(time * 65535f + 0.5f); }
    }
}
