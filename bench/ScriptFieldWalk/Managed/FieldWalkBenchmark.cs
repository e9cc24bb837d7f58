using MivraEngine;

namespace MivraBench
{
    // 50 fields: ints, floats and strings in turn.
    public class FiftyFields : MonoBehaviour
    {
        public int i0;
        public float f1;
        public string s2;
        public int i3;
        public float f4;
        public string s5;
        public int i6;
        public float f7;
        public string s8;
        public int i9;
        public float f10;
        public string s11;
        public int i12;
        public float f13;
        public string s14;
        public int i15;
        public float f16;
        public string s17;
        public int i18;
        public float f19;
        public string s20;
        public int i21;
        public float f22;
        public string s23;
        public int i24;
        public float f25;
        public string s26;
        public int i27;
        public float f28;
        public string s29;
        public int i30;
        public float f31;
        public string s32;
        public int i33;
        public float f34;
        public string s35;
        public int i36;
        public float f37;
        public string s38;
        public int i39;
        public float f40;
        public string s41;
        public int i42;
        public float f43;
        public string s44;
        public int i45;
        public float f46;
        public string s47;
        public int i48;
        public float f49;

        public static FiftyFields Create()
        {
            FiftyFields o = new FiftyFields();
            o.i0 = 2;
            o.f1 = 0.5f;
            o.s2 = "text";
            o.i3 = 2;
            o.f4 = 0.5f;
            o.s5 = "text";
            o.i6 = 2;
            o.f7 = 0.5f;
            o.s8 = "text";
            o.i9 = 2;
            o.f10 = 0.5f;
            o.s11 = "text";
            o.i12 = 3;
            o.f13 = 0.5f;
            o.s14 = "text";
            o.i15 = 3;
            o.f16 = 0.5f;
            o.s17 = "text";
            o.i18 = 3;
            o.f19 = 0.5f;
            o.s20 = "text";
            o.i21 = 3;
            o.f22 = 0.5f;
            o.s23 = "text";
            o.i24 = 3;
            o.f25 = 0.5f;
            o.s26 = "text";
            o.i27 = 3;
            o.f28 = 0.5f;
            o.s29 = "text";
            o.i30 = 3;
            o.f31 = 0.5f;
            o.s32 = "text";
            o.i33 = 3;
            o.f34 = 0.5f;
            o.s35 = "text";
            o.i36 = 3;
            o.f37 = 0.5f;
            o.s38 = "text";
            o.i39 = 3;
            o.f40 = 0.5f;
            o.s41 = "text";
            o.i42 = 3;
            o.f43 = 0.5f;
            o.s44 = "text";
            o.i45 = 3;
            o.f46 = 0.5f;
            o.s47 = "text";
            o.i48 = 3;
            o.f49 = 0.5f;
            return o;
        }
    }
}
