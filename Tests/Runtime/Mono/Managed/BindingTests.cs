using System;
using System.Diagnostics;
using System.Globalization;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Text;
using MivraEngine;

namespace MivraTests
{
    // Script code that the binding tests drive.
    public static class BindingTests
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int NativeInstanceID(MivraEngine.Object target);

        // The instance ID of the engine object behind the twin, or what the
        // engine raised instead.
        public static string Resolve(MivraEngine.Object target)
        {
            try
            {
                return NativeInstanceID(target).ToString(CultureInfo.InvariantCulture);
            }
            catch (Exception exception)
            {
                return exception.GetType().FullName + "|" + exception.Message;
            }
        }

        // Stands for no engine object: its instance ID is 0.
        public static MivraEngine.Object NewUnboundObject()
        {
            return new MivraEngine.Object();
        }

        public static string DescribeArray(Array array)
        {
            StringBuilder text = new StringBuilder(array.GetType().GetElementType().Name);
            text.Append(" rank ").Append(array.Rank).Append(':');
            for (int dimension = 0; dimension < array.Rank; dimension++)
                text.Append(' ').Append(array.GetLength(dimension)).Append('@').Append(array.GetLowerBound(dimension));
            return text.ToString();
        }

        public static string JoinFloats(float[] values)
        {
            string[] texts = new string[values.Length];
            for (int i = 0; i < values.Length; i++)
                texts[i] = values[i].ToString(CultureInfo.InvariantCulture);
            return string.Join(",", texts);
        }

        public static string[] StringsWithNull()
        {
            return new string[] { "first", null, "d\u00e9j\u00e0 vu" };
        }

        public static Exception MakeException(string message)
        {
            try
            {
                throw new MivraException(message);
            }
            catch (Exception exception)
            {
                return exception;
            }
        }
    }

    public class PlayerScript : MonoBehaviour
    {
    }

    public class GameSettings : ScriptableObject
    {
    }

    public class CustomComponent : Component
    {
    }

    public class CustomCamera : MivraEngine.Camera
    {
    }

    // Named like an engine class, outside "MivraEngine".
    public class Camera
    {
    }

    public class WithDefaultConstructor
    {
        public int value;

        public WithDefaultConstructor()
        {
            value = 7;
        }
    }

    // Its base's constructor does not count.
    public class OnlyArgumentConstructor : WithDefaultConstructor
    {
        public OnlyArgumentConstructor(int start)
        {
            value = start;
        }
    }

    public class ThrowingConstructor
    {
        public ThrowingConstructor()
        {
            throw new InvalidOperationException("constructor failed");
        }
    }

    // The twin of a native record: its first field holds the record's address.
    [StructLayout(LayoutKind.Sequential)]
    public class RecordTwin
    {
        internal IntPtr m_Record;
        public int extra;
    }

    public class DerivedRecordTwin : RecordTwin
    {
        public int more;
    }

    [StructLayout(LayoutKind.Sequential)]
    public class NoRecordField
    {
        public string name;
    }

    public class CallBase : MonoBehaviour
    {
        public string BaseOnly()
        {
            return Describe("base only");
        }

        // Says whether the engine library's reflection dispatch made the call.
        protected static string Describe(string what)
        {
            bool byReflection = new StackTrace().ToString().Contains("SetupCoroutine");
            return what + (byReflection ? " by reflection" : " direct");
        }
    }

    public class CallTarget : CallBase
    {
        public static string StaticTakeFloat(float value)
        {
            return Describe("static float " + value.ToString(CultureInfo.InvariantCulture));
        }

        public string TakeFloat(float value)
        {
            return Describe("float " + value.ToString(CultureInfo.InvariantCulture));
        }

        public string TakeInt(int value)
        {
            return Describe("int " + value);
        }

        public string TakeBool(bool value)
        {
            return Describe("bool " + value);
        }

        public string TakeVector(Vector3 value)
        {
            return Describe("vector " + value.x + "," + value.y + "," + value.z);
        }

        public string TakeComponent(Component value)
        {
            return Describe("component " + value.GetType().Name);
        }

        public string TakeObject(object value)
        {
            return Describe("object " + value);
        }

        public string TakeString(string value)
        {
            return Describe("string " + value);
        }

        public string TakeTwo(int first, int second)
        {
            return Describe("two");
        }

        public string NoParameters()
        {
            return Describe("none");
        }

        public string Throws()
        {
            throw new InvalidOperationException("thrown by CallTarget"); // the throwing call target
        }

        public static string OnlyStatic()
        {
            return "static";
        }
    }
}

namespace MivraEditor
{
    public static class EditorUtility
    {
        public static string Answer()
        {
            return "from the editor namespace";
        }

        public static void StaticThrows()
        {
            throw new InvalidOperationException("thrown by a static method");
        }
    }
}
