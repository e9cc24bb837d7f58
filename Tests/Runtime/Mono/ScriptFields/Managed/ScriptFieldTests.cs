using System.Collections.Generic;
using MivraEngine;

namespace MivraTests
{
    public enum ByteEnum : byte { Low = 1, High = 200 }
    public enum IntEnum { Minus = -3, Plus = 5 }
    public enum ShortEnum : short { One = 1 }
    public enum LongEnum : long { One = 1 }

    public class ACameraWhoseClassNameIsLongerThanTheOneHundredAndTwentyCharactersThatAFixedTypeNameBufferWouldHoldWithoutOverflowingItsEndByFar : Camera
    {
    }

    public struct PlainStruct
    {
        public int a;
    }

    public class ValueFields
    {
        public bool flag;
        public int number;
        public byte small;
        public ByteEnum byteEnum;
        public IntEnum intEnum;
        public float ratio;
        public double precise;
        public string text;
        public string empty;
        public string missing;
        public Vector2 v2;
        public Vector3 v3;
        public Vector4 v4;
        public Rect rect;
        public Quaternion rotation;
        public Matrix4x4 matrix;
        public Color color;
        public LayerMask mask;
        public Camera camera;
        public Component component;
        public ShortEnum shortEnum;
        public LongEnum longEnum;
        public long big;
        public char letter;
        public PlainStruct plain;
        public ValueFields nested;
        public object anything;
        public int[] numbers;
        public List<int> numberList;
        public ACameraWhoseClassNameIsLongerThanTheOneHundredAndTwentyCharactersThatAFixedTypeNameBufferWouldHoldWithoutOverflowingItsEndByFar longNamed;
    }

    public class ArrayFields
    {
        public int[] ints;
        public List<int> intList;
        public float[] floats;
        public List<float> floatList;
        public byte[] bytes;
        public bool[] flags;
        public ByteEnum[] byteEnums;
        public IntEnum[] intEnums;
        public string[] strings;
        public List<string> stringList;
        public Vector2[] v2s;
        public Vector3[] v3s;
        public List<Vector3> v3List;
        public Vector4[] v4s;
        public Quaternion[] rotations;
        public Matrix4x4[] matrices;
        public Color[] colors;
        public Rect[] rects;
        public LayerMask[] masks;
        public Camera[] cameras;
        public List<Camera> cameraList;
        public Component[] components;
        public ShortEnum[] shortEnums;
        public double[] doubles;
        public long[] longs;
        public PlainStruct[] plains;
        public int[][] jagged;
        public ValueFields[] customs;
        public Dictionary<int, int> table;
        public Fake.List<int> fakeList;
    }
}

namespace MivraTests.Fake
{
    // Named like the core library's list, but not it.
    public class List<T>
    {
        public int count;
        public T[] items;
    }
}
