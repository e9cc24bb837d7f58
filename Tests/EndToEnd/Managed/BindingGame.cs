using System;
using MivraEngine;
using Object = MivraEngine.Object;
using Random = MivraEngine.Random;

namespace MivraTests
{
    // Marks game objects for the searches and answers messages.
    // No script asset names it, and being abstract it gets none at run time.
    public abstract class AbstractMarker : MonoBehaviour
    {
    }

    public class Marker : MonoBehaviour
    {
        // Set to true in the game's description.
        public bool loud;

        void Start()
        {
            if (loud)
                Console.WriteLine("marker " + name + " is loud");
        }

        void Ping(int value)
        {
            Console.WriteLine("ping " + value + " on " + name);
        }
    }

    // Calls the object, game object, component and transform bindings the
    // way game scripts do and logs "check <name> ok" or what went wrong.
    // Quits at the third frame, once the delayed destruction has run.
    public class BindingChecks : MonoBehaviour
    {
        int m_Frame;
        GameObject m_Victim;

        internal static void Check(string name, bool passed, string detail)
        {
            Console.WriteLine("check " + name + (passed ? " ok" : " FAILED: " + detail));
        }

        internal static void Check(string name, bool passed)
        {
            Check(name, passed, "");
        }

        internal static void CheckRaises(string name, string expected, Action call)
        {
            string raised = ScriptRaises.Raised(call);
            Check(name, raised == expected, raised);
        }

        internal static Vector3 V(float x, float y, float z)
        {
            return new Vector3 { x = x, y = y, z = z };
        }

        internal static bool Near(Vector3 a, Vector3 b)
        {
            return Math.Abs(a.x - b.x) < 0.001f && Math.Abs(a.y - b.y) < 0.001f && Math.Abs(a.z - b.z) < 0.001f;
        }

        internal static string Text(Vector3 v)
        {
            return "(" + v.x + ", " + v.y + ", " + v.z + ")";
        }

        void Start()
        {
            CheckObjects();
            CheckGameObjects();
            CheckTransforms();
            CheckBadCalls();
            CameraChecks.Run();
            MaterialChecks.Run();
            RendererChecks.Run();
            StripAndProjectorChecks.Run();
            Console.WriteLine("checks done");
        }

        void Update()
        {
            ++m_Frame;
            if (m_Frame == 2)
                Check("delayed destruction removes the game object", m_Victim == null && !ReferenceEquals(m_Victim, null));
            if (m_Frame == 3)
                Application.Quit();
        }

        void CheckObjects()
        {
            GameObject doomed = new GameObject("Doomed");
            Object.DestroyImmediate(doomed);
            Check("a destroyed object equals null", doomed == null && !ReferenceEquals(doomed, null));
            CheckRaises("a call on a destroyed object", "NullReferenceException: ''", () => { string n = doomed.name; });

            // The scene's own objects belong to its file; the search takes
            // objects made while the game runs.
            GameObject[] made = new GameObject[3];
            for (int i = 0; i < 3; ++i)
            {
                made[i] = new GameObject("Made" + i);
                made[i].AddComponent(typeof(Marker));
            }
            made[1].active = false;
            Object[] markers = Object.FindObjectsOfType(typeof(Marker));
            bool ascending = true;
            for (int i = 1; i < markers.Length; ++i)
                ascending &= markers[i - 1].GetInstanceID() < markers[i].GetInstanceID();
            // The scene's own active markers are found too.
            int[] found = new int[3];
            foreach (Object each in markers)
                for (int i = 0; i < 3; ++i)
                    if (((Component)each).gameObject == made[i])
                        ++found[i];
            Check("FindObjectsOfType skips inactive objects", found[0] == 1 && found[1] == 0 && found[2] == 1,
                  "found " + markers.Length);
            Check("FindObjectsOfType orders by instance ID", ascending);
            Object[] none = Object.FindObjectsOfType(typeof(Light));
            Check("FindObjectsOfType without match gives an empty array", none != null && none.Length == 0);
            foreach (GameObject each in made)
                Object.DestroyImmediate(each);

            m_Victim = GameObject.Find("Victim");
            Marker victimMarker = (Marker)m_Victim.GetComponent(typeof(Marker));
            Object.Destroy(m_Victim);
            Check("Destroy disables behaviours at once", !victimMarker.enabled);
            Check("Destroy leaves the object until the delayed call", m_Victim != null);

            GameObject root = GameObject.Find("Root");
            GameObject copy = (GameObject)Object.Instantiate(root, V(1, 2, 3), root.transform.rotation);
            Check("Instantiate names the copy", copy.name == "Root(Clone)", copy.name);
            Check("Instantiate places the copy", Near(copy.transform.position, V(1, 2, 3)), Text(copy.transform.position));
            Check("Instantiate copies the hierarchy", copy.transform.childCount == 1 && copy.transform.GetChild(0).name == "Child");
            Object.DestroyImmediate(copy);

            GameObject flagged = new GameObject("Flagged");
            flagged.hideFlags = (HideFlags)17;
            Check("hideFlags keeps the low four bits", (int)flagged.hideFlags == 1, ((int)flagged.hideFlags).ToString());
            flagged.name = "Renamed";
            Check("set_name renames", flagged.name == "Renamed" && flagged.transform.name == "Renamed");
            Object.DestroyImmediate(flagged);
        }

        void CheckGameObjects()
        {
            GameObject unnamed = new GameObject();
            Check("a new game object", unnamed.name == "New Game Object" && unnamed.active && unnamed.transform != null);
            GameObject empty = new GameObject("");
            Check("an empty name stays empty", empty.name == "");
            empty.name = "Tagged";

            Check("Find from the roots", GameObject.Find("/Root/Child") != null);
            Check("Find from the roots skips children", GameObject.Find("/Child") == null);
            Check("Find a path", GameObject.Find("Root/Child/Grand") != null);
            Check("Find skips inactive objects", GameObject.Find("Hidden") == null);

            empty.tag = "Player";
            Check("tag", empty.tag == "Player" && empty.CompareTag("Player") && empty.transform.CompareTag("Player"));
            Check("FindGameObjectWithTag", GameObject.FindGameObjectWithTag("Player") == empty);
            Check("FindGameObjectWithTag Untagged finds nothing", GameObject.FindGameObjectWithTag("Untagged") == null);
            GameObject[] players = GameObject.FindGameObjectsWithTag("Player");
            Check("FindGameObjectsWithTag", players.Length == 1 && players[0] == empty);
            CheckRaises("an undefined tag", "MivraException: 'Tag: Nope is not defined!'", () => empty.tag = "Nope");
            CheckRaises("an undefined tag in a search", "MivraException: 'Tag: Nope is not defined!'",
                        () => GameObject.FindGameObjectsWithTag("Nope"));

            empty.layer = 5;
            empty.layer = 40;
            empty.layer = -1;
            Check("layers outside 0 to 31 are refused", empty.layer == 5, empty.layer.ToString());
            Check("LayerMask", LayerMask.NameToLayer("Default") == 0 && LayerMask.LayerToName(0) == "Default" &&
                               LayerMask.NameToLayer("none such") == -1);

            Marker added = (Marker)empty.AddComponent(typeof(Marker));
            Check("AddComponent", added != null && empty.GetComponent(typeof(Marker)) == added && added.gameObject == empty);
            Check("AddComponent of a script class no script can be made for",
                  empty.AddComponent(typeof(AbstractMarker)) == null);
            Check("component getters", empty.transform == empty.GetComponent(typeof(Transform)) &&
                                       added.transform == empty.transform && empty.light == null);
            Check("SendMessage reaches a script", empty.SendMessage("Ping", 7));
            Check("SendMessage without receiver", !empty.SendMessage("NoSuchMethod", null, SendMessageOptions.RequireReceiver));
            empty.active = false;
            Check("an inactive game object", !empty.active && !added.active && !empty.SendMessage("Ping", 8));
            empty.active = true;
            added.enabled = false;
            Check("Behaviour.enabled", !added.enabled);

            Check("CreatePrimitive of an unknown type", GameObject.CreatePrimitive((PrimitiveType)5) == null);
            empty.isStatic = true;
            Check("isStatic reads false", !empty.isStatic);
            Object.DestroyImmediate(unnamed);
            Object.DestroyImmediate(empty);
        }

        void CheckTransforms()
        {
            Transform t = new GameObject("Turner").transform;
            t.localEulerAngles = V(90, 0, 0);
            Check("Euler angles round trip", Near(t.localEulerAngles, V(90, 0, 0)), Text(t.localEulerAngles));

            Transform root = GameObject.Find("Root").transform;
            Transform child = root.Find("Child");
            Check("Find below a transform", child != null && root.Find("Child/Grand") != null && child.Find("..") == root);
            root.parent = child;
            Check("parenting to a child is refused", root.parent == null && child.parent == root);
            Check("IsChildOf", child.IsChildOf(root) && !root.IsChildOf(child) && child.root == root);

            t.localRotation = new Quaternion { x = 0, y = 0, z = 0, w = 1 };
            t.position = V(0, 0, 0);
            t.localScale = V(0, 1, 1);
            Vector3 inverse = t.InverseTransformPoint(V(5, 5, 5));
            Check("InverseTransformPoint with a zero scale", Near(inverse, V(0, 5, 5)), Text(inverse));

            t.localScale = V(1, 1, 1);
            t.LookAt(V(0, 10, 0));
            Vector3 forward = t.TransformDirection(V(0, 0, 1));
            Check("LookAt straight up", Near(forward, V(0, 1, 0)), Text(forward));

            CheckRaises("GetChild(-1)", "MivraException: 'Transform child out of bounds'", () => t.GetChild(-1));
            CheckRaises("GetChild(childCount)", "MivraException: 'Transform child out of bounds'", () => root.GetChild(1));

            Transform[] children = new Transform[3];
            for (int i = 0; i < 3; ++i)
            {
                children[i] = new GameObject("Kid" + i).transform;
                children[i].parent = t;
            }
            t.position = V(10, 0, 0);
            t.DetachChildren();
            bool roots = true;
            foreach (Transform kid in children)
                roots &= kid.parent == null && Near(kid.position, V(10, 0, 0));
            Check("DetachChildren", t.childCount == 0 && roots);
        }

        void CheckBadCalls()
        {
            Transform gone = new GameObject("Gone").transform;
            Object.DestroyImmediate(gone.gameObject);
            CheckRaises("a destroyed transform", "NullReferenceException: ''", () => gone.GetChild(0));
            CheckRaises("a component of a destroyed game object", "NullReferenceException: ''",
                        () => { GameObject owner = gone.gameObject; });
            CheckRaises("a null argument of IsChildOf", "NullReferenceException: ''",
                        () => transform.IsChildOf(null));
            CheckRaises("Instantiate of null", "NullReferenceException: ''", () => Object.Instantiate(null));
            GameObject named = new GameObject("Named");
            named.name = null;
            Check("a null name is the empty name", named.name == "");
            string longName = new string('\u00e9', 300);
            named.name = longName;
            Check("a long name that is not ASCII", named.name == longName);
            named.transform.position = V(1, 2, 3);
            named.transform.position = V(float.NaN, 0, 0);
            Check("a position that is not finite is refused", Near(named.transform.position, V(1, 2, 3)));
            Check("LayerToName outside the layers", LayerMask.LayerToName(-5) == "" && LayerMask.LayerToName(99) == "");
            Object.DestroyImmediate(named);
        }
    }
}

namespace MivraTests
{
    using System.Collections.Generic;
    using System.Reflection;
    using System.Runtime.Serialization;

    // Calls every internal call of the engine library with what a careless
    // script hands over: objects never bound to the engine as self, null for
    // references, extreme numbers and awkward strings. Each call must return
    // or raise one of the exceptions that bindings raise; anything else is
    // logged as "sweep FAILED".
    public class BadCallSweep : MonoBehaviour
    {
        static readonly string[] kSkipped = {
            // They end the game.
            "MivraEngine.Application::Quit", "MivraEngine.Application::CancelQuit",
            // It would empty the preferences that ServiceChecks keeps across runs.
            "MivraEngine.PlayerPrefs::DeleteAll",
            // A null name is the name of a game's only level: the call loads it
            // again and every check of the scene runs twice.
            "MivraEngine.Application::LoadLevelAsync",
            // They change the clock that the timed calls of ServiceChecks run on.
            "MivraEngine.Time::set_timeScale", "MivraEngine.Time::set_fixedDeltaTime",
            "MivraEngine.Time::set_maximumDeltaTime", "MivraEngine.Time::set_captureFramerate",
            // Modes 0 and 2 end the process.
            "MivraEngine.Application::CommitSuicide",
        };
        static readonly Type[] kAccepted = {
            typeof(NullReferenceException), typeof(MivraException), typeof(IndexOutOfRangeException),
            typeof(System.Security.SecurityException),
        };

        static object Argument(Type type, int variant)
        {
            if (type.IsByRef)
                type = type.GetElementType();
            if (type == typeof(int))
                return new int[] { -1, int.MaxValue, int.MinValue }[variant];
            if (type == typeof(float))
                return new float[] { float.NaN, float.PositiveInfinity, -1e30f }[variant];
            if (type == typeof(bool))
                return variant == 1;
            if (type == typeof(string))
                return new string[] { null, "", new string('\u00e9', 300) }[variant];
            if (type.IsEnum)
                return Enum.ToObject(type, new int[] { -1, int.MaxValue, 5 }[variant]);
            if (type.IsValueType)
                return Activator.CreateInstance(type);
            return null;
        }

        static object[] Arguments(MethodInfo method, int variant, Object self)
        {
            ParameterInfo[] parameters = method.GetParameters();
            object[] arguments = new object[parameters.Length];
            for (int i = 0; i < parameters.Length; ++i)
                arguments[i] = i == 0 && self != null ? self : Argument(parameters[i].ParameterType, variant);
            return arguments;
        }

        static void Invoke(MethodInfo method, object self, object[] arguments)
        {
            try
            {
                method.Invoke(self, arguments);
            }
            catch (TargetInvocationException e)
            {
                if (Array.IndexOf(kAccepted, e.InnerException.GetType()) < 0)
                    Console.WriteLine("sweep FAILED: " + method.DeclaringType.FullName + "::" + method.Name +
                                      " raised " + e.InnerException);
            }
        }

        // An INTERNAL_CALL_ form: its own object comes as the first argument.
        static bool TakesSelfFirst(MethodInfo method)
        {
            ParameterInfo[] parameters = method.GetParameters();
            return method.Name.StartsWith("INTERNAL_CALL_") && parameters.Length > 0 &&
                   parameters[0].ParameterType == method.DeclaringType;
        }

        Dictionary<Type, Object> m_LiveObjects = new Dictionary<Type, Object>();

        // A game object, or a component on a game object of its own; null
        // for other types (the game's assets stay as the other checks expect).
        Object LiveObject(Type type)
        {
            Object live;
            if (m_LiveObjects.TryGetValue(type, out live))
                return live;
            if (type == typeof(GameObject))
                live = new GameObject("Live");
            else if (type == typeof(Transform))
                live = new GameObject("Live Transform").transform;
            else if (typeof(Component).IsAssignableFrom(type) && !type.IsAbstract)
                live = new GameObject("Live " + type.Name).AddComponent(type);
            m_LiveObjects[type] = live;
            return live;
        }

        void Start()
        {
            List<MethodInfo> methods = new List<MethodInfo>();
            foreach (Type type in typeof(Object).Assembly.GetTypes())
            {
                if (type.ContainsGenericParameters)
                    continue;
                foreach (MethodInfo method in type.GetMethods(BindingFlags.Public | BindingFlags.NonPublic |
                                                              BindingFlags.Instance | BindingFlags.Static |
                                                              BindingFlags.DeclaredOnly))
                {
                    string name = type.FullName + "::" + method.Name;
                    if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0 &&
                        Array.IndexOf(kSkipped, name) < 0)
                        methods.Add(method);
                }
            }
            // An engine object that is gone, and an ID that no file provides.
            GameObject gone = new GameObject("Gone");
            int goneID = gone.GetInstanceID();
            Object.DestroyImmediate(gone);
            int[] selfIDs = { 0, goneID, 987654 };
            FieldInfo instanceID = typeof(Object).GetField("m_InstanceID", BindingFlags.NonPublic | BindingFlags.Instance);
            foreach (MethodInfo method in methods)
            {
                for (int variant = 0; variant < 3; ++variant)
                {
                    object self = method.IsStatic ? null
                                  : method.DeclaringType.IsValueType
                                      ? Activator.CreateInstance(method.DeclaringType)
                                      : FormatterServices.GetUninitializedObject(method.DeclaringType);
                    if (self is Object)
                        instanceID.SetValue(self, selfIDs[variant]);
                    Invoke(method, self, Arguments(method, variant, null));
                }
            }
            // The same calls on live objects, so that they get past the lookup
            // of their object to the checks of their arguments.
            int live = 0;
            foreach (MethodInfo method in methods)
            {
                Object target = LiveObject(method.DeclaringType);
                if (target == null || (method.IsStatic && !TakesSelfFirst(method)))
                    continue;
                ++live;
                for (int variant = 0; variant < 3; ++variant)
                    Invoke(method, method.IsStatic ? null : target, Arguments(method, variant, method.IsStatic ? target : null));
            }
            Console.WriteLine("live sweep done: " + live + " internal calls");
            Console.WriteLine("sweep done: " + methods.Count + " internal calls");
        }
    }
}

namespace MivraTests
{
    using System.Collections;
    using System.Collections.Generic;
    using System.Reflection;
    using static BindingChecks;

    // Timed calls, coroutines, the random generator, input queries, the
    // preferences and the math calls, as game scripts use them. Logs lines
    // that the test reads frame by frame, and "prefs run <n>" for the runs
    // that share one preferences store.
    public class Settings : ScriptableObject
    {
        public int level = 4;
    }

    public class ServiceChecks : MonoBehaviour
    {
        int m_Updates;

        void Start()
        {
            CheckInvokes();
            StartCoroutine("Steps", 3);
            StartCoroutine(Steps(-1));
            StopCoroutine("Steps");
            CheckRandom();
            CheckInput();
            CheckPrefs();
            CheckMath();
            ValueTypeChecks.Run();
            CheckScriptableObjects();
            CheckGizmosAndClipboard();
            CheckTime();
            CheckApplication();
            CheckLogging();
            Console.WriteLine("services done");
        }

        // The setters clamp; the old values come back afterwards, the timed
        // calls depend on them.
        void CheckTime()
        {
            float scale = Time.timeScale, step = Time.fixedDeltaTime, maximum = Time.maximumDeltaTime;
            Time.timeScale = 0;
            Check("a time scale of 0 is kept", Time.timeScale == 0);
            Time.timeScale = 99.9f;
            Time.timeScale = 100;
            Check("a time scale of 100 is refused", Time.timeScale == 99.9f, "" + Time.timeScale);
            Time.timeScale = float.NaN;
            Check("a time scale of NaN is refused", Time.timeScale == 99.9f, "" + Time.timeScale);
            Time.timeScale = scale;
            Time.fixedDeltaTime = 0;
            Check("a fixed step of 0 becomes 0.0001", Time.fixedDeltaTime == 0.0001f, "" + Time.fixedDeltaTime);
            Time.fixedDeltaTime = 20;
            Check("a fixed step of 20 becomes 10", Time.fixedDeltaTime == 10, "" + Time.fixedDeltaTime);
            Time.fixedDeltaTime = 0.1f;
            Time.maximumDeltaTime = 0.3f;
            Time.fixedDeltaTime = 0.5f;
            Check("a longer fixed step raises the maximum", Time.maximumDeltaTime == 0.5f, "" + Time.maximumDeltaTime);
            Time.maximumDeltaTime = 0.2f;
            Check("a maximum below the fixed step reads as the step", Time.maximumDeltaTime == 0.5f, "" + Time.maximumDeltaTime);
            Time.fixedDeltaTime = step;
            Time.maximumDeltaTime = maximum;
            Check("the clock reads in Start", Time.frameCount >= 0 && Time.time >= 0 && Time.deltaTime >= 0 &&
                  Time.realtimeSinceStartup > 0 && Time.timeSinceLevelLoad >= 0 && Time.fixedTime >= 0,
                  Time.frameCount + " " + Time.time + " " + Time.realtimeSinceStartup);
            Time.captureFramerate = -7;
            Check("the capture rate is stored unchecked", Time.captureFramerate == -7);
            Time.captureFramerate = 0;
        }

        void CheckApplication()
        {
            Check("the data path is the game's absolute data folder",
                  Application.dataPath.StartsWith("/") && Application.dataPath.EndsWith("/Data"), Application.dataPath);
            Check("the system language comes from the locale", Application.systemLanguage == SystemLanguage.Portuguese,
                  "" + Application.systemLanguage);
            Check("the platform is the standalone player's", (int)Application.platform == 1);
            Check("the player plays", Application.isPlaying && !Application.isEditor && !Application.isWebPlayer);
            Check("the version", Application.mivraVersion == "3.0.0f5" && Application.absoluteURL == "" &&
                  Application.srcValue == "" && !Application.webSecurityEnabled && Application.webSecurityHostUrl == "");
            Check("levels by index", Application.CanStreamedLevelBeLoaded(0) && !Application.CanStreamedLevelBeLoaded(1) &&
                  !Application.CanStreamedLevelBeLoaded(-1));
            Check("stream progress", Application.GetStreamProgressForLevel(0) == 1 &&
                  Application.GetStreamProgressForLevel(-1) == 0 && Application.GetStreamProgressForLevel(1) == 0 &&
                  Application.GetStreamProgressForLevel("Nowhere") == 1 && Application.streamedBytes == 0);
            int built = (int)CallHidden(typeof(Application), "GetBuildMivraVersion");
            Check("the build version", built > 0 && built == (int)CallHidden(typeof(Application), "GetNumericMivraVersion", "3.0.0f5"),
                  "" + built);
            int rate = Application.targetFrameRate;
            Application.targetFrameRate = 30;
            Check("the target frame rate is stored", Application.targetFrameRate == 30);
            Application.targetFrameRate = rate;
            Check("the machine", SystemInfo.processorCount > 0 && SystemInfo.systemMemorySize > 0 &&
                  SystemInfo.operatingSystem.StartsWith("Linux ") && SystemInfo.processorType != "" &&
                  SystemInfo.graphicsPixelFillrate == -1, SystemInfo.operatingSystem);
            Check("no profiler", !Profiler.supported && !Profiler.enabled && Profiler.logFile == null);
            Profiler.enabled = true;
            CheckRaises("the reproduction screenshot", "MivraException: 'This method only works with internal development builds.'",
                        () => MivraEngineInternal.Reproduction.CaptureScreenshot());
            Application.OpenURL("file:///etc/passwd");
            Application.ExternalCall("Hello", 1, "two");
        }

        // The callback sees each entry with its type until it is removed.
        void CheckLogging()
        {
            List<string> seen = new List<string>();
            Application.RegisterLogCallback((text, trace, type) => seen.Add(type + ":" + text));
            Debug.Log("probe one");
            Debug.LogWarning("probe two");
            CallHidden(typeof(Debug), "Internal_Log", 5, "probe three", null);
            Application.RegisterLogCallback(null);
            Debug.Log("probe four");
            string got = string.Join(",", seen.ToArray());
            Check("the log callback", got == "Log:probe one,Warning:probe two,Error:probe three", got);
            CallHidden(typeof(Application).Assembly.GetType("MivraEngine.MivraLogWriter"), "WriteStringToMivraLog",
                       "raw log write\n");

            // What the callback logs reaches the log, and so does what it throws.
            Application.RegisterLogCallback((text, trace, type) => {
                if (text != "probe five")
                    return;
                Debug.Log("echo of " + text);
                throw new InvalidOperationException("the log callback failed");
            });
            Debug.Log("probe five");
            Application.RegisterLogCallback(null);

            // The ping thread reports an empty address; the runtime has never
            // seen that thread.
            Application.RegisterLogCallbackThreaded((text, trace, type) => {
                if (text == "No IP present in PingTime structure.")
                    m_PingThreadReported = true;
            });
            new Ping("");
            for (int waited = 0; waited < 3000 && !m_PingThreadReported; ++waited)
                System.Threading.Thread.Sleep(10);
            Application.RegisterLogCallbackThreaded(null);
            Check("the threaded log callback hears an engine thread", m_PingThreadReported);
        }

        volatile bool m_PingThreadReported;

        static object CallHidden(Type type, string name, params object[] arguments)
        {
            return type.GetMethod(name, BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static)
                .Invoke(null, arguments);
        }

        void CheckScriptableObjects()
        {
            Settings made = (Settings)ScriptableObject.CreateInstance("Settings");
            Check("CreateInstance", made != null && made.level == 4 && made.GetInstanceID() < 0);
            made.SetDirty();
            Check("CreateInstance of a behaviour class", ScriptableObject.CreateInstance("Marker") == null);
            Check("CreateInstance of a type", ScriptableObject.CreateInstance(typeof(Settings)) != null);
            Settings constructed = new Settings();
            Check("a ScriptableObject made with new still works", constructed.GetInstanceID() != 0 && constructed.level == 4);
            CheckRaises("SetDirty of a destroyed object", "NullReferenceException: ''", () => {
                Object.DestroyImmediate(made);
                made.SetDirty();
            });
        }

        // The player draws no gizmos and keeps none of their settings; GUI
        // calls need OnGUI's event; batch mode has no clipboard.
        void CheckGizmosAndClipboard()
        {
            Gizmos.color = Color.red;
            Gizmos.matrix = Matrix4x4.TRS(Vector3.one, Quaternion.identity, Vector3.one);
            Gizmos.DrawLine(Vector3.zero, Vector3.one);
            Gizmos.DrawWireCube(Vector3.zero, Vector3.one);
            Gizmos.DrawFrustum(Vector3.zero, 60, 10, 1, 1.5f);
            Gizmos.DrawGUITexture(new Rect(0, 0, 8, 8), null);
            Check("gizmo colour reads white", Gizmos.color == Color.white, Gizmos.color.ToString());
            Check("gizmo matrix reads identity", Gizmos.matrix == Matrix4x4.identity);
            CheckRaises("a GUI call outside OnGUI", "ArgumentException: 'You can only call GUI functions from inside OnGUI.'",
                        () => GUI.Button(new Rect(0, 0, 8, 8), "outside"));
            GUIUtility.systemCopyBuffer = "copied";
            Check("no clipboard in batch mode", GUIUtility.systemCopyBuffer == "", GUIUtility.systemCopyBuffer);
        }

        void Update()
        {
            ++m_Updates;
            Console.WriteLine("update " + m_Updates + " invoking Missing " + IsInvoking("Missing"));
        }

        // Started twice: the named one stops at once, the enumerator goes on.
        IEnumerator Steps(int id)
        {
            for (int step = 0; step < 3; ++step)
            {
                Console.WriteLine("coroutine " + id + " step " + step + " after update " + m_Updates);
                yield return null;
            }
        }

        void Once()
        {
            Console.WriteLine("invoked Once after update " + m_Updates);
        }

        void Repeated()
        {
            Console.WriteLine("invoked Repeated after update " + m_Updates);
            if (m_Updates >= 2)
                CancelInvoke("Repeated");
        }

        void CheckInvokes()
        {
            CheckRaises("repeat rate 0.00001 raises", "MivraException: 'Invoke repeat rate has to be larger than 0.00001F)'",
                        () => InvokeRepeating("Once", 0.0f, 0.00001f));
            CheckRaises("repeat rate -1 raises", "MivraException: 'Invoke repeat rate has to be larger than 0.00001F)'",
                        () => InvokeRepeating("Once", 0.0f, -1.0f));
            Check("a refused repeat schedules nothing", !IsInvoking("Once"));
            Invoke("Once", 0.0f);
            InvokeRepeating("Repeated", 0.0f, 0.001f);
            // No such method: pending, and silently dropped when due.
            Invoke("Missing", 0.0f);
            Check("a pending invoke of a missing method", IsInvoking("Missing") && IsInvoking());
        }

        void CheckRandom()
        {
            Random.seed = 0;
            Check("seed reads back until the first draw", Random.seed == 0);
            float first = Random.value;
            Check("seed 0 gives the fixed first draw", first == (1900725526 & 0x7FFFFF) / 8388607.0f, first.ToString("R"));
            Check("seed moves with the draws", Random.seed == 1);
            Random.seed = 0;
            Check("an empty range does not draw", Random.Range(5, 5) == 5 && Random.value == first);
            bool zeroOne = true, reversed = true, floats = true;
            for (int i = 0; i < 200; ++i)
            {
                zeroOne &= Random.Range(0, 1) == 0;
                int r = Random.Range(3, -2);
                reversed &= r >= -1 && r <= 3;
                float f = Random.Range(-1.0f, 1.0f);
                floats &= f >= -1.0f && f <= 1.0f;
            }
            Check("integer ranges", zeroOne && reversed);
            Check("float ranges", floats && Random.Range(2.0f, 2.0f) == 2.0f);
            Quaternion q = Random.rotation;
            Vector3 p = Random.onUnitSphere;
            Check("rotations are unit with w >= 0",
                  q.w >= 0.0f && Math.Abs(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w - 1.0f) < 1e-5f);
            Check("points on the unit sphere", Math.Abs(p.x * p.x + p.y * p.y + p.z * p.z - 1.0f) < 1e-5f);
            Vector2 c = Random.insideUnitCircle;
            Check("points inside the unit circle", c.x * c.x + c.y * c.y <= 1.0f + 1e-6f);
        }

        void CheckInput()
        {
            CheckRaises("key code 530", "MivraException: 'Invalid KeyCode enum.'", () => Input.GetKey(530));
            CheckRaises("a negative key code", "MivraException: 'Invalid KeyCode enum.'", () => Input.GetKeyDown(-5));
            Check("key code 0 is no key", !Input.GetKey(0) && !Input.GetKeyUp(0));
            CheckRaises("an unknown key name", "MivraException: 'Input Key named: no such key is unknown'",
                        () => Input.GetKey("no such key"));
            Check("a known key name", !Input.GetKey("space") && !Input.GetKeyDown("joystick button 0"));
            Check("mouse buttons outside the key sets",
                  !Input.GetMouseButton(-1) && !Input.GetMouseButtonDown(1000) && !Input.GetMouseButtonUp(int.MinValue));
            Check("unknown axes", Input.GetAxis("No Axis") == 0.0f && !Input.GetButton("No Axis"));
            Check("no joysticks", Input.GetJoystickNames().Length == 0);
            Check("no touches", Input.touchCount == 0 && Input.accelerationEventCount == 0);
            CheckRaises("GetTouch", "MivraException: 'Index out of bounds.'", () => Input.GetTouch(0));
            CheckRaises("GetAccelerationEvent", "MivraException: 'Index out of bounds.'", () => Input.GetAccelerationEvent(0));
        }

        void CheckPrefs()
        {
            int run = PlayerPrefs.GetInt("runs", 0) + 1;
            Console.WriteLine("prefs run " + run);
            // Separators, line ends and NUL in keys and values, and a large value.
            string oddKey = "a=b\nc\0d\\";
            string large = new string('\u00e9', 100000) + "=\n\0";
            if (run > 1)
                Check("prefs survive the run", PlayerPrefs.GetString("name") == "Mivra \u00e9" &&
                                               PlayerPrefs.GetFloat("ratio") == 3.7f &&
                                               PlayerPrefs.GetString(oddKey) == large, PlayerPrefs.GetString("name"));
            PlayerPrefs.SetString(oddKey, large);
            Check("odd keys and large values", PlayerPrefs.GetString(oddKey) == large &&
                                               PlayerPrefs.GetString("a=b\nc") == "");
            PlayerPrefs.SetInt("runs", run);
            PlayerPrefs.SetFloat("ratio", 3.7f);
            PlayerPrefs.SetInt("count", 2);
            PlayerPrefs.SetString("name", "Mivra \u00e9");
            Check("a float key read as an integer", PlayerPrefs.GetInt("ratio") == 3);
            Check("an integer key read as a float", PlayerPrefs.GetFloat("count") == 2.0f);
            Check("an integer key read as text", PlayerPrefs.GetString("count") == "2");
            Check("an absent key gives the default", PlayerPrefs.GetInt("absent", 7) == 7 && !PlayerPrefs.HasKey("absent"));
            PlayerPrefs.SetString("gone", "x");
            PlayerPrefs.DeleteKey("gone");
            Check("a deleted key", !PlayerPrefs.HasKey("gone") && PlayerPrefs.GetString("gone", "d") == "d");
        }

        static Vector3 V(float x, float y, float z)
        {
            return new Vector3(x, y, z);
        }

        static bool Near(float a, float b)
        {
            return Math.Abs(a - b) < 1e-5f;
        }

        void CheckMath()
        {
            Check("ClosestPowerOfTwo", Mathf.ClosestPowerOfTwo(5) == 4 && Mathf.ClosestPowerOfTwo(6) == 8 &&
                                       Mathf.ClosestPowerOfTwo(3 << 29) == int.MinValue);
            Check("PerlinNoise is mirrored", Mathf.PerlinNoise(-2.3f, 0.7f) == Mathf.PerlinNoise(2.3f, -0.7f));
            Quaternion q = new Quaternion(0.0f, 2.0f, 0.0f, 2.0f);
            Quaternion inverse = Quaternion.Inverse(q);
            Check("Inverse is the conjugate", inverse.y == -2.0f && inverse.w == 2.0f);
            Quaternion turn = Quaternion.AngleAxis(90.0f, V(0, 1, 0));
            Quaternion none = new Quaternion(0, 0, 0, 1);
            Quaternion past = Quaternion.UnclampedSlerp(none, turn, 2.0f);
            Quaternion clamped = Quaternion.Slerp(none, turn, 2.0f);
            Check("Slerp clamps, UnclampedSlerp goes past", Near(clamped.y, turn.y) && Near(past.y, 1.0f));
            Check("LookRotation of a zero vector", Quaternion.LookRotation(V(0, 0, 0)).w == 1.0f);
            Vector3 euler = Quaternion.Euler(0.0f, -30.0f, 0.0f).eulerAngles;
            Check("eulerAngles wrap", Math.Abs(euler.y - 330.0f) < 1e-3f, euler.y.ToString());
            Matrix4x4 singular = new Matrix4x4();
            Matrix4x4 inverted;
            Check("a singular matrix", !Matrix4x4.Invert(singular, out inverted) && inverted.m00 == 0.0f &&
                                       singular.inverse.m33 == 0.0f && !singular.isIdentity);
            Matrix4x4 trs = Matrix4x4.TRS(V(1, 2, 3), none, V(1, 1, 1));
            Check("TRS", trs.m03 == 1.0f && trs.m13 == 2.0f && trs.m23 == 3.0f && trs.m33 == 1.0f &&
                         trs.transpose.m30 == 1.0f);
            Bounds box = new Bounds(V(0, 0, 0), V(2, 2, 2));
            float distance;
            Check("a point on a face is inside", box.Contains(V(1, 0, 0)) && box.SqrDistance(V(3, 0, 0)) == 4.0f);
            Check("a ray from inside", box.IntersectRay(new Ray(V(0, 0, 0), V(0, 0, 1)), out distance) && distance < 0.0f);
            Check("a box behind the ray", !box.IntersectRay(new Ray(V(0, 0, 5), V(0, 0, 1)), out distance));
            Check("degenerate rotations give the identity", Quaternion.AxisAngle(V(0, 0, 0), 1.0f).w == 1.0f &&
                                                             Quaternion.FromToRotation(V(0, 0, 0), V(1, 0, 0)).w == 1.0f &&
                                                             new Quaternion(0, 0, 0, 0).eulerAngles.x == 0.0f);
            Matrix4x4 almost = Matrix4x4.TRS(V(0, 0, 0), none, V(1, 1, 1));
            Check("the identity matrix", almost.isIdentity);
            almost.m12 = 0.00001f;
            Check("isIdentity within less than 0.00001", !almost.isIdentity);
            Quaternion half = Quaternion.Lerp(none, new Quaternion(0, 0, 0, -1), 0.5f);
            Check("Lerp takes the short way", half.w == 1.0f);
            Vector3 across = Vector3.Slerp(V(1, 0, 0), V(-1, 0, 0), 0.5f);
            Check("Slerp between opposite vectors turns through the perpendicular",
                  Near(across.x, 0.0f) && Near(across.x * across.x + across.y * across.y + across.z * across.z, 1.0f));
            float angle;
            Vector3 axis;
            turn.ToAngleAxis(out angle, out axis);
            Check("ToAngleAxis", Near(angle, 90.0f) && Near(axis.y, 1.0f));
            Vector3 n = V(0, 0, 2), t = V(1, 0, 1);
            Vector3.OrthoNormalize(ref n, ref t);
            Check("OrthoNormalize", n.z == 1.0f && Near(t.x, 1.0f) && Near(t.z, 0.0f));
        }
    }
}

namespace MivraTests
{
    using System.Runtime.InteropServices;
    using static BindingChecks;

    // Posts key and mouse events through a plug-in, as the window system
    // would, and checks what the input calls see in the frames after.
    public class InjectedInput : MonoBehaviour
    {
        const int kScancodeA = 4;
        const int kScancodeUp = 82;
        const int kLeftMouseButton = 1;
        int m_Frame;

        [DllImport("MivraInputPlugin")]
        static extern int MivraPushKey(int scancode, int down);

        [DllImport("MivraInputPlugin")]
        static extern int MivraPushMouseButton(int button, int down);

        static void Push(int down)
        {
            bool queued = MivraPushKey(kScancodeA, down) == 1 && MivraPushKey(kScancodeUp, down) == 1 &&
                          MivraPushMouseButton(kLeftMouseButton, down) == 1;
            Check("input events queued " + down, queued);
        }

        void Update()
        {
            ++m_Frame;
            if (m_Frame == 1)
                Push(1);
            else if (m_Frame == 2)
            {
                Check("a pressed key is down", Input.GetKey("a") && Input.GetKeyDown("a") && !Input.GetKeyUp("a"));
                Check("a pressed mouse button is down", Input.GetMouseButton(0) && Input.GetMouseButtonDown(0));
                Check("the mouse button fires", Input.GetButton("Fire1") && Input.GetButtonDown("Fire1"));
                Check("the up key moves the vertical axis", Input.GetAxisRaw("Vertical") == 1.0f,
                      Input.GetAxisRaw("Vertical").ToString());
                Push(0);
            }
            else if (m_Frame == 3)
            {
                Check("a released key is up", !Input.GetKey("a") && Input.GetKeyUp("a"));
                Check("a released mouse button is up", !Input.GetMouseButton(0) && Input.GetMouseButtonUp(0));
                Check("the released axis rests", Input.GetAxisRaw("Vertical") == 0.0f,
                      Input.GetAxisRaw("Vertical").ToString());
                Console.WriteLine("input done");
            }
        }
    }
}
