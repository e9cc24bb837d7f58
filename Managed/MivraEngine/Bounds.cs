namespace MivraEngine
{
    public partial struct Bounds
    {
        public Vector3 size
        {
            get { return extents * 2.0f; }
            set { extents = value * 0.5f; }
        }

        public Vector3 min
        {
            get { return center - extents; }
            set { SetMinMax(value, max); }
        }

        public Vector3 max
        {
            get { return center + extents; }
            set { SetMinMax(min, value); }
        }

        public void SetMinMax(Vector3 min, Vector3 max)
        {
            extents = (max - min) * 0.5f;
            center = min + extents;
        }

        public void Encapsulate(Vector3 point) { SetMinMax(Vector3.Min(min, point), Vector3.Max(max, point)); }

        public void Encapsulate(Bounds bounds)
        {
            Encapsulate(bounds.min);
            Encapsulate(bounds.max);
        }

        public void Expand(float amount) { extents += new Vector3(amount, amount, amount) * 0.5f; }
        public void Expand(Vector3 amount) { extents += amount * 0.5f; }

        public bool Intersects(Bounds bounds)
        {
            Vector3 lo = min, hi = max, otherLo = bounds.min, otherHi = bounds.max;
            return lo.x <= otherHi.x && hi.x >= otherLo.x && lo.y <= otherHi.y && hi.y >= otherLo.y &&
                   lo.z <= otherHi.z && hi.z >= otherLo.z;
        }

        public bool IntersectRay(Ray ray)
        {
            float distance;
            return IntersectRay(ray, out distance);
        }

        public static bool operator ==(Bounds a, Bounds b) { return a.center == b.center && a.extents == b.extents; }
        public static bool operator !=(Bounds a, Bounds b) { return !(a == b); }

        public override bool Equals(object other)
        {
            if (!(other is Bounds))
                return false;
            Bounds bounds = (Bounds)other;
            return center.Equals(bounds.center) && extents.Equals(bounds.extents);
        }

        public override int GetHashCode() { return center.GetHashCode() ^ (extents.GetHashCode() << 2); }

        public override string ToString() { return "Center: " + center + ", Extents: " + extents; }
    }

    public partial struct Ray
    {
        public Vector3 GetPoint(float distance) { return origin + direction * distance; }

        public override string ToString() { return "Origin: " + origin + ", Dir: " + direction; }
    }
}
