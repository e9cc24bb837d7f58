namespace MivraEngine
{
    // The points p with Dot(normal, p) + distance == 0.
    public partial struct Plane
    {
        public Plane(Vector3 inNormal, float d)
        {
            normal = inNormal.normalized;
            distance = d;
        }

        public Plane(Vector3 inNormal, Vector3 inPoint)
        {
            normal = inNormal.normalized;
            distance = -Vector3.Dot(normal, inPoint);
        }

        // Through three points, facing along (b - a) x (c - a).
        public Plane(Vector3 a, Vector3 b, Vector3 c)
        {
            normal = Vector3.Cross(b - a, c - a).normalized;
            distance = -Vector3.Dot(normal, a);
        }

        public void SetNormalAndPosition(Vector3 inNormal, Vector3 inPoint) { this = new Plane(inNormal, inPoint); }
        public void Set3Points(Vector3 a, Vector3 b, Vector3 c) { this = new Plane(a, b, c); }

        public float GetDistanceToPoint(Vector3 inPt) { return Vector3.Dot(normal, inPt) + distance; }
        public bool GetSide(Vector3 inPt) { return GetDistanceToPoint(inPt) > 0.0f; }
        public bool SameSide(Vector3 inPt0, Vector3 inPt1) { return GetSide(inPt0) == GetSide(inPt1); }

        // The distance along the ray to the plane; false when the ray runs
        // parallel to it or points away (enter is then 0 or negative).
        public bool Raycast(Ray ray, out float enter)
        {
            float along = Vector3.Dot(ray.direction, normal);
            float toPlane = -Vector3.Dot(ray.origin, normal) - distance;
            if (Mathf.Approximately(along, 0.0f))
            {
                enter = 0.0f;
                return false;
            }
            enter = toPlane / along;
            return enter > 0.0f;
        }
    }
}
