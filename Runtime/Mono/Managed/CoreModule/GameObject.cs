// GameObjects and their components as scripts see them: messages by method name, component
// queries by type or class name, and the active state.
using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace QueltEngine
{
    public enum SendMessageOptions
    {
        RequireReceiver = 0,
        DontRequireReceiver = 1,
    }

    public sealed class GameObject : Object
    {
        GameObject() {}

        public GameObject gameObject { get { return this; } }

        public bool activeSelf { get { return GetActiveSelf(this); } }
        public bool activeInHierarchy { get { return GetActiveInHierarchy(this); } }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetActive(bool value);

        public void SendMessage(string methodName) { SendMessage(methodName, null, SendMessageOptions.RequireReceiver); }
        public void SendMessage(string methodName, object value) { SendMessage(methodName, value, SendMessageOptions.RequireReceiver); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SendMessage(string methodName, object value, SendMessageOptions options);

        public void SendMessageUpwards(string methodName) { SendMessageUpwards(methodName, null, SendMessageOptions.RequireReceiver); }
        public void SendMessageUpwards(string methodName, object value) { SendMessageUpwards(methodName, value, SendMessageOptions.RequireReceiver); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SendMessageUpwards(string methodName, object value, SendMessageOptions options);

        public void BroadcastMessage(string methodName) { BroadcastMessage(methodName, null, SendMessageOptions.RequireReceiver); }
        public void BroadcastMessage(string methodName, object value) { BroadcastMessage(methodName, value, SendMessageOptions.RequireReceiver); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void BroadcastMessage(string methodName, object value, SendMessageOptions options);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component GetComponentFastPath(Type type);

        public Component GetComponent(Type type) { return GetComponentFastPath(type); }
        public T GetComponent<T>() { return (T)(object)GetComponentFastPath(typeof(T)); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern Component GetComponentByName(string type);

        public Component GetComponent(string type) { return GetComponentByName(type); }

        public Component GetComponentInChildren(Type type, bool includeInactive)
        {
            return (Component)QueryComponents(type, null, true, true, includeInactive, 0, false);
        }
        public Component GetComponentInChildren(Type type) { return GetComponentInChildren(type, false); }

        public Component GetComponentInParent(Type type)
        {
            return (Component)QueryComponents(type, null, true, true, false, 1, false);
        }

        public Component[] GetComponents(Type type)
        {
            return (Component[])QueryComponents(type, null, false, false, true, 0, false);
        }

        public T[] GetComponents<T>()
        {
            return (T[])QueryComponents(typeof(T), null, false, false, true, 0, true);
        }

        public void GetComponents<T>(List<T> results)
        {
            QueryComponents(typeof(T), results, false, false, true, 0, true);
        }

        public Component[] GetComponentsInChildren(Type type, bool includeInactive)
        {
            return (Component[])QueryComponents(type, null, true, false, includeInactive, 0, false);
        }

        public Component[] GetComponentsInParent(Type type, bool includeInactive)
        {
            return (Component[])QueryComponents(type, null, true, false, includeInactive, 1, false);
        }

        // One query for every form above: the GameObject alone or its children (direction 0) or
        // parents (1), the first match or all of them, as an array or into the caller's list.
        [MethodImpl(MethodImplOptions.InternalCall)]
        extern object QueryComponents(Type type, object resultList, bool recursive, bool singleResult, bool includeInactive,
            int direction, bool typedResult);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool GetActiveSelf(GameObject gameObject);

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool GetActiveInHierarchy(GameObject gameObject);
    }

    public class Component : Object
    {
        public GameObject gameObject { get { return GetGameObject(this); } }

        public Component GetComponent(Type type) { return gameObject.GetComponent(type); }
        public T GetComponent<T>() { return gameObject.GetComponent<T>(); }
        public Component GetComponent(string type) { return gameObject.GetComponentByName(type); }
        public Component[] GetComponents(Type type) { return gameObject.GetComponents(type); }
        public Component GetComponentInChildren(Type type) { return gameObject.GetComponentInChildren(type); }
        public Component GetComponentInParent(Type type) { return gameObject.GetComponentInParent(type); }

        public void SendMessage(string methodName) { gameObject.SendMessage(methodName); }
        public void SendMessage(string methodName, object value) { gameObject.SendMessage(methodName, value); }
        public void SendMessageUpwards(string methodName) { gameObject.SendMessageUpwards(methodName); }
        public void SendMessageUpwards(string methodName, object value) { gameObject.SendMessageUpwards(methodName, value); }
        public void BroadcastMessage(string methodName) { gameObject.BroadcastMessage(methodName); }
        public void BroadcastMessage(string methodName, object value) { gameObject.BroadcastMessage(methodName, value); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern GameObject GetGameObject(Component component);
    }

    // Its enabled state is bound by the core bindings' Behaviour table.
    public partial class Behaviour : Component
    {
    }
}
