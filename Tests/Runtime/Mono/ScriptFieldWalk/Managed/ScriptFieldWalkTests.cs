using System;
using System.Collections.Generic;
using MivraEngine;

namespace MivraTests
{
    public enum SmallEnum : byte { Seven = 7 }
    public enum WideEnum : long { One = 1 }

    public class BaseScript : MonoBehaviour
    {
        public int baseValue;
        private int basePrivate;
        public int BasePrivate { get { return basePrivate; } set { basePrivate = value; } }
    }

    [Serializable]
    public class Inner
    {
        public int a;
        public string text;
        public Camera camera;
    }

    [Serializable]
    public class DerivedInner : Inner
    {
        public float extra;
    }

    // Not serializable: never walked.
    public class Plain
    {
        public int a;
    }

    [SerializePrivateVariables]
    public class WalkedScript : BaseScript
    {
        public int pub;
        [SerializeField] private int withAttribute;
        protected int hidden;
        public static int shared;
        public readonly int fixedValue;
        [NonSerialized] public int transientValue;
        public bool flag;
        public byte small;
        public SmallEnum smallEnum;
        public WideEnum wideEnum;
        public long big;
        public float ratio;
        public string text;
        public Vector3 position;
        public new Camera camera;
        public WalkedScript self;
        public Plain plain;
        public DerivedInner inner;
        public List<Inner> innerList;
        public Inner[] innerArray;
        public List<int> numbers;
        public Dictionary<int, int> table;

        public int WithAttribute { get { return withAttribute; } set { withAttribute = value; } }
        public int Hidden { get { return hidden; } set { hidden = value; } }
    }

    public class PublicOnlyScript : MonoBehaviour
    {
        public int pub;
        private int priv;
        public int Priv { get { return priv; } set { priv = value; } }
    }

    [Serializable]
    public class ChainA
    {
        public int level;
        public ChainB next;
        public int after;
    }

    [Serializable]
    public class ChainB
    {
        public int level;
        public ChainA next;
        public int after;
    }

    public class ChainScript : MonoBehaviour
    {
        public ChainA chain;
        public ChainA[] chains;
    }
}
