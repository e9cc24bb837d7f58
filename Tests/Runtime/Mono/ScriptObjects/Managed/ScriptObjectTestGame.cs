using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using MivraEngine;
using Object = MivraEngine.Object;

namespace MivraTests
{
    public static class Native
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetName(Object target);
    }

    // What the scripts' callbacks record, as "<game object>/<class>.<callback>".
    public static class Trace
    {
        private static List<string> s_Entries = new List<string>();

        public static void Add(Object who, string what)
        {
            s_Entries.Add(Native.GetName(who) + "/" + who.GetType().Name + "." + what);
        }

        public static string[] Take()
        {
            string[] entries = s_Entries.ToArray();
            s_Entries.Clear();
            return entries;
        }
    }

    public interface ISpeaker
    {
    }

    public class Receiver : MonoBehaviour
    {
        private void Ping() { Trace.Add(this, "Ping"); }
        private void Echo(object value) { Trace.Add(this, "Echo(" + (value == null ? "null" : value.ToString()) + ")"); }
        private void Twice(int value) { Trace.Add(this, "Twice(" + (2 * value) + ")"); }
    }

    public class OtherReceiver : Receiver, ISpeaker
    {
    }

    public class Silent : MonoBehaviour
    {
    }

    // Destroys its victim now when pinged.
    public class Destroyer : MonoBehaviour
    {
        public static Object victim;

        private void Ping()
        {
            Trace.Add(this, "Ping");
            Object.DestroyImmediate(victim);
        }
    }

    public class DisableRecorder : MonoBehaviour
    {
        private void OnDisable() { Trace.Add(this, "OnDisable"); }
    }

    public class DestroyingOnDisable : MonoBehaviour
    {
        private void OnDisable() { Object.DestroyImmediate(this); }
    }

    public class Settings : ScriptableObject
    {
        public int value = 7;
        private void OnEnable() { Trace.Add(this, "OnEnable"); }
        private void Awake() { Trace.Add(this, "Awake"); }
        private void OnDestroy() { Trace.Add(this, "OnDestroy"); }
    }

    public class OtherSettings : ScriptableObject
    {
    }

    public class EditorSettings : ScriptableObject
    {
    }

    // No script asset names it.
    public class Unlisted : ScriptableObject
    {
    }

    // No script asset names it either.
    public class UnlistedBehaviour : MonoBehaviour
    {
        void OnCollisionStay(Collision collision) { Trace.Add(this, "OnCollisionStay"); }
    }

    // The scripting calls, made as a script makes them.
    public static class Calls
    {
        public static bool SendMessage(GameObject target, string name, object value) { return target.SendMessage(name, value); }
        public static bool SendMessageUpwards(GameObject target, string name, object value) { return target.SendMessageUpwards(name, value); }
        public static bool BroadcastMessage(GameObject target, string name, object value) { return target.BroadcastMessage(name, value); }
        public static bool SendMessageFromComponent(Component target, string name) { return target.SendMessage(name); }

        public static Component GetComponent(GameObject target, Type type) { return target.GetComponent(type); }
        public static Component GetComponentFromComponent(Component target, Type type) { return target.GetComponent(type); }
        public static Component GetComponentByName(GameObject target, string name) { return target.GetComponent(name); }
        public static Component[] GetComponents(GameObject target, Type type) { return target.GetComponents(type); }
        public static ISpeaker[] GetSpeakers(GameObject target) { return target.GetComponents<ISpeaker>(); }
        public static Receiver[] GetReceivers(Component target) { return target.GetComponents<Receiver>(); }

        public static Component AddComponent(GameObject target, Type type) { return target.AddComponent(type); }
        public static Component AddComponentByName(GameObject target, string name) { return target.AddComponent(name); }
        public static GameObject NewGameObject(string name) { return name == null ? new GameObject() : new GameObject(name); }

        public static Object[] Find(Type type, int mode)
        {
            switch (mode)
            {
                case 0: return Object.FindObjectsOfTypeIncludingAssets(type);
                case 1: return Object.FindObjectsOfType(type);
                default: return Resources.FindObjectsOfTypeAll(type);
            }
        }

        public static bool Compare(Object lhs, Object rhs) { return Object.CompareBaseObjects(lhs, rhs); }
        public static string NameOf(Object target) { return target.name; }

        // What a component answers about its game object; exceptions as text.
        public static string ComponentFacts(Component target)
        {
            return "gameObject " + (ReferenceEquals(target.gameObject, null) ? "null" : "found") + ", active " +
                   target.active + ", tag " + Answer(() => target.tag) + ", transform " +
                   Answer(() => target.transform == null ? "null" : "found");
        }

        static string Answer(Func<string> ask)
        {
            try
            {
                return ask();
            }
            catch (Exception e)
            {
                return e.GetType().Name + " " + e.Message;
            }
        }
        public static void Destroy(Object target, float delay) { Object.Destroy(target, delay); }
        public static void DestroyImmediate(Object target) { Object.DestroyImmediate(target); }
        public static void SetVictim(Object target) { Destroyer.victim = target; }

        public static ScriptableObject CreateInstance(Type type) { return ScriptableObject.CreateInstance(type); }
        public static ScriptableObject CreateInstanceByName(string name) { return ScriptableObject.CreateInstance(name); }
        public static Settings NewSettings() { return new Settings(); }
        public static Unlisted NewUnlisted() { return new Unlisted(); }
        public static int ValueOf(Settings settings) { return settings.value; }

        public static Object GetBuiltinResource(Type type, string name) { return Resources.GetBuiltinResource(type, name); }
    }
}
