using System;

namespace MivraEngine
{
    public partial struct Matrix4x4
    {
        // Element of row r and column c at position 4c + r.
        public unsafe float this[int index]
        {
            get
            {
                fixed (float* elements = &m00)
                    return elements[ComponentIndex.Checked(index, 16, "matrix")];
            }
            set
            {
                fixed (float* elements = &m00)
                    elements[ComponentIndex.Checked(index, 16, "matrix")] = value;
            }
        }

        public float this[int row, int column]
        {
            get { return this[Position(row, column)]; }
            set { this[Position(row, column)] = value; }
        }

        static int Position(int row, int column)
        {
            if (row < 0 || row >= 4 || column < 0 || column >= 4)
                throw new IndexOutOfRangeException("Invalid matrix index!");
            return row + column * 4;
        }

        public static Matrix4x4 zero { get { return new Matrix4x4(); } }

        public static Matrix4x4 identity
        {
            get
            {
                Matrix4x4 m = new Matrix4x4();
                m.m00 = m.m11 = m.m22 = m.m33 = 1.0f;
                return m;
            }
        }

        public static Matrix4x4 Scale(Vector3 v)
        {
            Matrix4x4 m = new Matrix4x4();
            m.m00 = v.x;
            m.m11 = v.y;
            m.m22 = v.z;
            m.m33 = 1.0f;
            return m;
        }

        public Vector4 GetColumn(int i) { return new Vector4(this[0, i], this[1, i], this[2, i], this[3, i]); }
        public Vector4 GetRow(int i) { return new Vector4(this[i, 0], this[i, 1], this[i, 2], this[i, 3]); }

        public void SetColumn(int i, Vector4 v)
        {
            for (int row = 0; row < 4; ++row)
                this[row, i] = v[row];
        }

        public void SetRow(int i, Vector4 v)
        {
            for (int column = 0; column < 4; ++column)
                this[i, column] = v[column];
        }

        // A point, with the projective divide.
        public Vector3 MultiplyPoint(Vector3 v)
        {
            Vector4 p = this * new Vector4(v.x, v.y, v.z, 1.0f);
            return new Vector3(p.x, p.y, p.z) / p.w;
        }

        // A point under an affine transform: the bottom row is taken as (0, 0, 0, 1).
        public Vector3 MultiplyPoint3x4(Vector3 v) { return this * new Vector4(v.x, v.y, v.z, 1.0f); }

        // A direction: the translation does not apply.
        public Vector3 MultiplyVector(Vector3 v) { return this * new Vector4(v.x, v.y, v.z, 0.0f); }

        public static Matrix4x4 operator *(Matrix4x4 lhs, Matrix4x4 rhs)
        {
            Matrix4x4 product = new Matrix4x4();
            for (int column = 0; column < 4; ++column)
                product.SetColumn(column, lhs * rhs.GetColumn(column));
            return product;
        }

        public static Vector4 operator *(Matrix4x4 lhs, Vector4 v)
        {
            return lhs.GetColumn(0) * v.x + lhs.GetColumn(1) * v.y + lhs.GetColumn(2) * v.z + lhs.GetColumn(3) * v.w;
        }

        public static bool operator ==(Matrix4x4 lhs, Matrix4x4 rhs)
        {
            for (int i = 0; i < 4; ++i)
                if (lhs.GetColumn(i) != rhs.GetColumn(i))
                    return false;
            return true;
        }

        public static bool operator !=(Matrix4x4 lhs, Matrix4x4 rhs) { return !(lhs == rhs); }

        public override bool Equals(object other)
        {
            if (!(other is Matrix4x4))
                return false;
            Matrix4x4 m = (Matrix4x4)other;
            for (int i = 0; i < 16; ++i)
                if (!this[i].Equals(m[i]))
                    return false;
            return true;
        }

        public override int GetHashCode()
        {
            return GetColumn(0).GetHashCode() ^ (GetColumn(1).GetHashCode() << 2) ^ (GetColumn(2).GetHashCode() >> 2) ^
                   (GetColumn(3).GetHashCode() >> 1);
        }

        public override string ToString()
        {
            string text = "";
            for (int row = 0; row < 4; ++row)
            {
                Vector4 r = GetRow(row);
                text += ValueText.Join("F5", "\t", r.x, r.y, r.z, r.w) + "\n";
            }
            return text;
        }
    }
}
