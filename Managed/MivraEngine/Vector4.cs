using System;

namespace MivraEngine
{
    public partial struct Vector4
    {
        public const float kEpsilon = Vector3.kEpsilon;

        public Vector4(float x, float y, float z, float w)
        {
            this.x = x;
            this.y = y;
            this.z = z;
            this.w = w;
        }

        public Vector4(float x, float y, float z) : this(x, y, z, 0.0f) {}

        public Vector4(float x, float y) : this(x, y, 0.0f, 0.0f) {}

        public unsafe float this[int index]
        {
            get
            {
                fixed (float* components = &x)
                    return components[ComponentIndex.Checked(index, 4, "Vector4")];
            }
            set
            {
                fixed (float* components = &x)
                    components[ComponentIndex.Checked(index, 4, "Vector4")] = value;
            }
        }

        public static Vector4 zero { get { return new Vector4(0, 0, 0, 0); } }
        public static Vector4 one { get { return new Vector4(1, 1, 1, 1); } }

        public float sqrMagnitude { get { return Dot(this, this); } }
        public float magnitude { get { return Mathf.Sqrt(sqrMagnitude); } }

        public Vector4 normalized
        {
            get
            {
                float length = magnitude;
                return length > kEpsilon ? this / length : zero;
            }
        }

        public void Set(float newX, float newY, float newZ, float newW)
        {
            this = new Vector4(newX, newY, newZ, newW);
        }

        public void Normalize() { this = normalized; }

        public void Scale(Vector4 scale) { this = Scale(this, scale); }

        public static Vector4 Scale(Vector4 a, Vector4 b) { return new Vector4(a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w); }
        public static float Dot(Vector4 a, Vector4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
        public static float Distance(Vector4 a, Vector4 b) { return (a - b).magnitude; }

        public static Vector4 Lerp(Vector4 from, Vector4 to, float t)
        {
            return from + (to - from) * Mathf.Clamp01(t);
        }

        public static Vector4 Project(Vector4 a, Vector4 b)
        {
            float length = Dot(b, b);
            return length < kEpsilon * kEpsilon ? zero : b * (Dot(a, b) / length);
        }

        public static Vector4 operator +(Vector4 a, Vector4 b) { return new Vector4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
        public static Vector4 operator -(Vector4 a, Vector4 b) { return new Vector4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
        public static Vector4 operator -(Vector4 a) { return new Vector4(-a.x, -a.y, -a.z, -a.w); }
        public static Vector4 operator *(Vector4 a, float d) { return new Vector4(a.x * d, a.y * d, a.z * d, a.w * d); }
        public static Vector4 operator *(float d, Vector4 a) { return a * d; }
        public static Vector4 operator /(Vector4 a, float d) { return new Vector4(a.x / d, a.y / d, a.z / d, a.w / d); }
        public static bool operator ==(Vector4 a, Vector4 b) { return (a - b).sqrMagnitude < kEpsilon * kEpsilon; }
        public static bool operator !=(Vector4 a, Vector4 b) { return !(a == b); }

        public static implicit operator Vector4(Vector3 v) { return new Vector4(v.x, v.y, v.z, 0.0f); }
        public static implicit operator Vector3(Vector4 v) { return new Vector3(v.x, v.y, v.z); }
        public static implicit operator Vector4(Vector2 v) { return new Vector4(v.x, v.y, 0.0f, 0.0f); }
        public static implicit operator Vector2(Vector4 v) { return new Vector2(v.x, v.y); }

        public override bool Equals(object other)
        {
            if (!(other is Vector4))
                return false;
            Vector4 v = (Vector4)other;
            return x.Equals(v.x) && y.Equals(v.y) && z.Equals(v.z) && w.Equals(v.w);
        }

        public override int GetHashCode()
        {
            return x.GetHashCode() ^ (y.GetHashCode() << 2) ^ (z.GetHashCode() >> 2) ^ (w.GetHashCode() >> 1);
        }

        public override string ToString() { return ValueText.Of("F1", x, y, z, w); }
        public string ToString(string format) { return ValueText.Of(format, x, y, z, w); }
    }
}
