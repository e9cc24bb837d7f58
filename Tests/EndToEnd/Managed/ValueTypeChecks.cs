using System;
using MivraEngine;

namespace MivraTests
{
    using static BindingChecks;

    // The value types' own math, as game scripts write it.
    public static class ValueTypeChecks
    {
        static bool Near(float a, float b)
        {
            return Math.Abs(a - b) < 1e-4f;
        }

        public static void Run()
        {
            CheckVectors();
            CheckRotations();
            CheckShapes();
            CheckMatrices();
            CheckMathf();
        }

        static void CheckVectors()
        {
            Vector3 a = new Vector3(1, 2, 3), b = new Vector3(4, -5, 6);
            Check("Vector3 arithmetic", a + b == new Vector3(5, -3, 9) && a - b == new Vector3(-3, 7, -3) &&
                                        a * 2 == 2 * a && (a * 2).y == 4 && (b / 2).x == 2 && (-a).z == -3);
            Check("Vector3 constants", Vector3.zero.sqrMagnitude == 0 && Vector3.one == new Vector3(1, 1, 1) &&
                                       Vector3.up.y == 1 && Vector3.forward.z == 1 && Vector3.right.x == 1 &&
                                       Vector3.back.z == -1 && Vector3.left.x == -1 && Vector3.down.y == -1);
            Check("Vector3 Dot and Cross", Vector3.Dot(a, b) == 12 &&
                                           Vector3.Cross(Vector3.right, Vector3.up) == Vector3.forward &&
                                           Vector3.Cross(a, b) == new Vector3(27, 6, -13));
            Check("Vector3 length", new Vector3(3, 4, 0).magnitude == 5 && new Vector3(0, 0, 9).normalized == Vector3.forward &&
                                    Vector3.Distance(a, b) == (a - b).magnitude && Vector3.zero.normalized == Vector3.zero);
            Check("Vector3 Lerp clamps", Vector3.Lerp(a, b, 0.5f) == new Vector3(2.5f, -1.5f, 4.5f) &&
                                         Vector3.Lerp(a, b, 7) == b && Vector3.Lerp(a, b, -1) == a);
            Check("Vector3 == within the epsilon", new Vector3(1, 1, 1) == new Vector3(1, 1, 1.000001f) &&
                                                     new Vector3(1, 1, 1) != new Vector3(1, 1, 1.001f) &&
                                                     !new Vector3(1, 1, 1).Equals(new Vector3(1, 1, 1.000001f)));
            Check("Vector3 Angle, Project, Reflect", Near(Vector3.Angle(Vector3.up, Vector3.right), 90) &&
                                                         Vector3.Project(a, Vector3.up) == new Vector3(0, 2, 0) &&
                                                         Vector3.Reflect(new Vector3(1, -1, 0), Vector3.up) == new Vector3(1, 1, 0));
            Check("Vector3 MoveTowards", Vector3.MoveTowards(Vector3.zero, new Vector3(10, 0, 0), 3) == new Vector3(3, 0, 0) &&
                                         Vector3.MoveTowards(Vector3.zero, Vector3.one, 10) == Vector3.one);
            Vector3 indexed = a;
            indexed[2] = 7;
            Check("Vector3 indexer", indexed.z == 7 && indexed[0] == 1);
            CheckRaises("Vector3 index out of range", "IndexOutOfRangeException: 'Invalid Vector3 index!'",
                        () => { float unused = a[3]; });
            // The game runs in a German locale: numbers still print with a point.
            Check("Vector3 prints the same in every locale", new Vector3(1, 2.5f, -3).ToString() == "(1.0, 2.5, -3.0)",
                  new Vector3(1, 2.5f, -3).ToString());
            Vector2 flat = new Vector2(3, 4);
            Vector3 widened = flat;
            Check("Vector2", flat.magnitude == 5 && Vector2.Dot(flat, Vector2.one) == 7 && widened.z == 0 &&
                             (Vector2)a == new Vector2(1, 2) && flat.normalized == new Vector2(0.6f, 0.8f) &&
                             Vector2.Lerp(Vector2.zero, flat, 0.5f) == new Vector2(1.5f, 2));
            Vector4 four = new Vector4(1, 2, 3, 4);
            Check("Vector4", Vector4.Dot(four, Vector4.one) == 10 && four * 2 - four == four &&
                             ((Vector3)four) == a && ((Vector4)a).w == 0 && Near(new Vector4(0, 0, 0, 2).normalized.w, 1));
            Color mixed = Color.Lerp(Color.black, Color.white, 0.25f);
            Check("Color", mixed == new Color(0.25f, 0.25f, 0.25f, 1) && Color.red + Color.blue - Color.black == Color.magenta &&
                           (Color.white * 0.5f).g == 0.5f && Color.clear.a == 0 && new Color(1, 1, 1).a == 1 &&
                           Near(Color.white.grayscale, 1) && ((Vector4)Color.green).y == 1);
        }

        static void CheckRotations()
        {
            Quaternion quarter = Quaternion.AngleAxis(90, Vector3.up);
            Check("Quaternion identity", Quaternion.identity * Vector3.forward == Vector3.forward &&
                                         Quaternion.identity == new Quaternion(0, 0, 0, 1));
            // A left-handed turn: forward goes to the right.
            Check("Quaternion turns a vector", quarter * Vector3.forward == Vector3.right,
                  (quarter * Vector3.forward).ToString());
            Check("Quaternion products compose", quarter * quarter * Vector3.forward == Vector3.back &&
                                                 quarter * Quaternion.Inverse(quarter) == Quaternion.identity);
            Quaternion euler = Quaternion.Euler(30, 60, 10);
            Quaternion composed = Quaternion.Euler(0, 60, 0) * Quaternion.Euler(30, 0, 0) * Quaternion.Euler(0, 0, 10);
            Check("Euler turns about Z, then X, then Y", euler == composed);
            Check("Quaternion Angle", Near(Quaternion.Angle(Quaternion.identity, quarter), 90) &&
                                      Near(Quaternion.Dot(quarter, quarter), 1));
            Quaternion set = Quaternion.identity;
            set.eulerAngles = new Vector3(0, 90, 0);
            Check("eulerAngles can be set", set == quarter);
            Check("RotateTowards stops at the step", Near(Quaternion.Angle(Quaternion.identity,
                Quaternion.RotateTowards(Quaternion.identity, quarter, 30)), 30));
        }

        static void CheckShapes()
        {
            Rect rect = new Rect(10, 20, 30, 40);
            Check("Rect", rect.xMax == 40 && rect.yMax == 60 && rect.center == new Vector2(25, 40) &&
                          rect.Contains(new Vector2(10, 20)) && !rect.Contains(new Vector2(40, 30)) &&
                          Rect.MinMaxRect(10, 20, 40, 60) == rect);
            Bounds box = new Bounds(Vector3.zero, new Vector3(2, 2, 2));
            box.Encapsulate(new Vector3(3, 0, 0));
            Check("Bounds", box.min == new Vector3(-1, -1, -1) && box.max == new Vector3(3, 1, 1) &&
                            box.size == new Vector3(4, 2, 2) && box.center == new Vector3(1, 0, 0) &&
                            box.Intersects(new Bounds(new Vector3(3.5f, 0, 0), Vector3.one)) &&
                            !box.Intersects(new Bounds(new Vector3(5, 0, 0), Vector3.one)));
            Ray ray = new Ray(new Vector3(0, 5, 0), new Vector3(0, -10, 0));
            Check("Ray", ray.direction == Vector3.down && ray.GetPoint(2) == new Vector3(0, 3, 0));
            Plane ground = new Plane(Vector3.up, Vector3.zero);
            float enter;
            Check("Plane", ground.Raycast(ray, out enter) && Near(enter, 5) &&
                           ground.GetDistanceToPoint(new Vector3(7, 2, 1)) == 2 && ground.GetSide(Vector3.up) &&
                           !ground.Raycast(new Ray(Vector3.up, Vector3.right), out enter) &&
                           !ground.SameSide(Vector3.up, Vector3.down));
        }

        static void CheckMatrices()
        {
            Quaternion turn = Quaternion.Euler(10, 20, 30);
            Vector3 position = new Vector3(1, 2, 3), point = new Vector3(-4, 5, 6);
            Matrix4x4 trs = Matrix4x4.TRS(position, turn, Vector3.one);
            Check("Matrix4x4 moves points and turns vectors", trs.MultiplyPoint(point) == turn * point + position &&
                                                              trs.MultiplyPoint3x4(point) == turn * point + position &&
                                                              trs.MultiplyVector(point) == turn * point);
            Check("Matrix4x4 times its inverse", (trs * trs.inverse).isIdentity && trs * Matrix4x4.identity == trs);
            Check("Matrix4x4 rows and columns", trs[0, 3] == 1 && trs[13] == 2 && trs.GetColumn(3) == new Vector4(1, 2, 3, 1) &&
                                                trs.GetRow(3) == new Vector4(0, 0, 0, 1) &&
                                                Matrix4x4.Scale(new Vector3(2, 3, 4)).MultiplyPoint(Vector3.one) == new Vector3(2, 3, 4));
            Matrix4x4 m = Matrix4x4.zero;
            CheckRaises("Matrix4x4 index out of range", "IndexOutOfRangeException: 'Invalid matrix index!'",
                        () => { m[4, 0] = 1; });
        }

        static void CheckMathf()
        {
            Check("Mathf clamps and rounds", Mathf.Clamp(5, 0, 3) == 3 && Mathf.Clamp(-2.5f, -1, 1) == -1 &&
                                             Mathf.Clamp01(2) == 1 && Mathf.RoundToInt(2.6f) == 3 &&
                                             Mathf.FloorToInt(-0.5f) == -1 && Mathf.CeilToInt(0.2f) == 1);
            Check("Mathf interpolates", Mathf.Lerp(0, 10, 0.3f) == 3 && Mathf.Lerp(0, 10, 2) == 10 &&
                                        Mathf.InverseLerp(10, 20, 15) == 0.5f && Mathf.MoveTowards(0, 10, 4) == 4 &&
                                        Mathf.SmoothStep(0, 1, 0.5f) == 0.5f);
            Check("Mathf angles", Mathf.DeltaAngle(350, 10) == 20 && Mathf.DeltaAngle(10, 350) == -20 &&
                                  Near(Mathf.LerpAngle(350, 10, 0.5f), 360) && Near(Mathf.Sin(Mathf.PI / 2), 1) &&
                                  Near(90 * Mathf.Deg2Rad, Mathf.PI / 2));
            Check("Mathf repeats", Mathf.Repeat(7, 3) == 1 && Mathf.Repeat(-1, 3) == 2 && Mathf.PingPong(4, 3) == 2);
            Check("Mathf powers of two", Mathf.IsPowerOfTwo(64) && !Mathf.IsPowerOfTwo(0) && Mathf.NextPowerOfTwo(65) == 128 &&
                                         Mathf.NextPowerOfTwo(0) == 1);
            Check("Mathf compares", Mathf.Approximately(1.0f, 1.0000001f) && !Mathf.Approximately(1, 1.001f) &&
                                    Mathf.Min(3, 1, 2) == 1 && Mathf.Max(1.5f, -2) == 1.5f && Mathf.Sign(-3) == -1);
            float velocity = 0;
            float moved = Mathf.SmoothDamp(0, 10, ref velocity, 0.5f, Mathf.Infinity, 0.1f);
            Check("Mathf SmoothDamp moves towards without passing", moved > 0 && moved < 10 && velocity > 0);
        }
    }
}
