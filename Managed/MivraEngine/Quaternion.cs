using System;

namespace MivraEngine
{
    public partial struct Quaternion
    {
        public const float kEpsilon = 0.000001f;

        public unsafe float this[int index]
        {
            get
            {
                fixed (float* components = &x)
                    return components[ComponentIndex.Checked(index, 4, "Quaternion")];
            }
            set
            {
                fixed (float* components = &x)
                    components[ComponentIndex.Checked(index, 4, "Quaternion")] = value;
            }
        }

        public static Quaternion identity { get { return new Quaternion(0, 0, 0, 1); } }

        public void Set(float newX, float newY, float newZ, float newW)
        {
            this = new Quaternion(newX, newY, newZ, newW);
        }

        public void SetFromToRotation(Vector3 fromDirection, Vector3 toDirection)
        {
            this = FromToRotation(fromDirection, toDirection);
        }

        public void SetLookRotation(Vector3 view) { this = LookRotation(view); }
        public void SetLookRotation(Vector3 view, Vector3 up) { this = LookRotation(view, up); }

        public static float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

        // The angle in degrees of the turn from a to b.
        public static float Angle(Quaternion a, Quaternion b)
        {
            return Mathf.Acos(Mathf.Min(Mathf.Abs(Dot(a, b)), 1.0f)) * 2.0f * Mathf.Rad2Deg;
        }

        public static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta)
        {
            float angle = Angle(from, to);
            return angle == 0.0f ? to : UnclampedSlerp(from, to, Mathf.Min(1.0f, maxDegreesDelta / angle));
        }

        // Hamilton product: the turn rhs, then lhs.
        public static Quaternion operator *(Quaternion lhs, Quaternion rhs)
        {
            return new Quaternion(lhs.w * rhs.x + lhs.x * rhs.w + lhs.y * rhs.z - lhs.z * rhs.y,
                                  lhs.w * rhs.y + lhs.y * rhs.w + lhs.z * rhs.x - lhs.x * rhs.z,
                                  lhs.w * rhs.z + lhs.z * rhs.w + lhs.x * rhs.y - lhs.y * rhs.x,
                                  lhs.w * rhs.w - lhs.x * rhs.x - lhs.y * rhs.y - lhs.z * rhs.z);
        }

        // q v q*, written out as the rotation matrix of q.
        public static Vector3 operator *(Quaternion q, Vector3 v)
        {
            float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
            float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
            float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
            float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
            return new Vector3((1.0f - (yy + zz)) * v.x + (xy - wz) * v.y + (xz + wy) * v.z,
                               (xy + wz) * v.x + (1.0f - (xx + zz)) * v.y + (yz - wx) * v.z,
                               (xz - wy) * v.x + (yz + wx) * v.y + (1.0f - (xx + yy)) * v.z);
        }

        // Equal when they turn alike within the threshold.
        public static bool operator ==(Quaternion a, Quaternion b) { return Dot(a, b) > 1.0f - kEpsilon; }
        public static bool operator !=(Quaternion a, Quaternion b) { return !(a == b); }

        public override bool Equals(object other)
        {
            if (!(other is Quaternion))
                return false;
            Quaternion q = (Quaternion)other;
            return x.Equals(q.x) && y.Equals(q.y) && z.Equals(q.z) && w.Equals(q.w);
        }

        public override int GetHashCode()
        {
            return x.GetHashCode() ^ (y.GetHashCode() << 2) ^ (z.GetHashCode() >> 2) ^ (w.GetHashCode() >> 1);
        }

        public override string ToString() { return ValueText.Of("F1", x, y, z, w); }
        public string ToString(string format) { return ValueText.Of(format, x, y, z, w); }
    }
}
