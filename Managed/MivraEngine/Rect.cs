using System;
using System.Globalization;

namespace MivraEngine
{
    public partial struct Rect
    {
        public Rect(float left, float top, float width, float height)
        {
            x = left;
            y = top;
            this.width = width;
            this.height = height;
        }

        public static Rect MinMaxRect(float left, float top, float right, float bottom)
        {
            return new Rect(left, top, right - left, bottom - top);
        }

        public float xMin
        {
            get { return x; }
            set { float right = xMax; x = value; width = right - x; }
        }

        public float yMin
        {
            get { return y; }
            set { float bottom = yMax; y = value; height = bottom - y; }
        }

        public float xMax
        {
            get { return x + width; }
            set { width = value - x; }
        }

        public float yMax
        {
            get { return y + height; }
            set { height = value - y; }
        }

        public Vector2 center
        {
            get { return new Vector2(x + width / 2.0f, y + height / 2.0f); }
            set { x = value.x - width / 2.0f; y = value.y - height / 2.0f; }
        }

        // The near edges count as inside, the far ones do not.
        public bool Contains(Vector2 point)
        {
            return point.x >= xMin && point.x < xMax && point.y >= yMin && point.y < yMax;
        }

        public bool Contains(Vector3 point) { return Contains((Vector2)point); }

        public static bool operator ==(Rect a, Rect b)
        {
            return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
        }

        public static bool operator !=(Rect a, Rect b) { return !(a == b); }

        public override bool Equals(object other) { return other is Rect && this == (Rect)other; }

        public override int GetHashCode() { return new Vector4(x, y, width, height).GetHashCode(); }

        public override string ToString()
        {
            return String.Format(CultureInfo.InvariantCulture, "(x:{0:F2}, y:{1:F2}, width:{2:F2}, height:{3:F2})", x, y,
                                 width, height);
        }
    }
}
