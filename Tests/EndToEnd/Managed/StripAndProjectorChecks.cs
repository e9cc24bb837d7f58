using System;
using MivraEngine;
using Object = MivraEngine.Object;
using static MivraTests.BindingChecks;

namespace MivraTests
{
    // Line and trail renderers, projectors and occlusion areas as scripts
    // make and change them.
    public static class StripAndProjectorChecks
    {
        public static void Run()
        {
            GameObject owner = new GameObject("Line");
            LineRenderer line = (LineRenderer)owner.AddComponent(typeof(LineRenderer));
            Check("a new line is in world space", line.useWorldSpace, "");
            line.SetVertexCount(3);
            line.SetPosition(0, V(0, 0, 0));
            line.SetPosition(1, V(1, 2, 0));
            line.SetPosition(2, V(4, 0, 0));
            line.SetWidth(0.5f, 2);
            line.SetColors(new Color { r = 1, g = 0, b = 0, a = 1 }, new Color { r = 0, g = 0, b = 1, a = 0 });
            Check("a line's bounds span its points", Near(line.bounds.center, V(2, 1, 0)) && Near(line.bounds.extents, V(2, 1, 0)),
                  Text(line.bounds.center) + " " + Text(line.bounds.extents));
            owner.transform.position = V(10, 0, 0);
            line.useWorldSpace = false;
            Check("useWorldSpace round trip", !line.useWorldSpace, "");
            Check("local points follow the transform", Near(line.bounds.center, V(12, 1, 0)), Text(line.bounds.center));
            // Reported, not raised; the line keeps its points.
            line.SetPosition(3, V(9, 9, 9));
            line.SetPosition(-1, V(9, 9, 9));
            line.SetVertexCount(-1);
            line.SetVertexCount(2000000);
            Check("bad positions and counts change nothing", Near(line.bounds.center, V(12, 1, 0)), Text(line.bounds.center));
            Object.DestroyImmediate(line);
            CheckRaises("a call on a destroyed line", "NullReferenceException: ''", () => line.SetVertexCount(2));

            TrailRenderer trail = (TrailRenderer)new GameObject("Trail").AddComponent(typeof(TrailRenderer));
            Check("trail defaults", trail.time == 5 && trail.startWidth == 1 && trail.endWidth == 1 && !trail.autodestruct,
                  trail.time + " " + trail.startWidth);
            trail.time = 0.5f;
            trail.startWidth = 3;
            trail.endWidth = 0;
            trail.autodestruct = true;
            Check("trail settings round trip", trail.time == 0.5f && trail.startWidth == 3 && trail.endWidth == 0 && trail.autodestruct, "");

            Projector projector = (Projector)new GameObject("Projector").AddComponent(typeof(Projector));
            Check("projector defaults", projector.nearClipPlane == 0.1f && projector.farClipPlane == 100 &&
                  projector.fieldOfView == 60 && projector.aspectRatio == 1 && !projector.orthographic &&
                  projector.orthographicSize == 10 && projector.ignoreLayers == 0 && projector.material == null,
                  projector.nearClipPlane + " " + projector.farClipPlane);
            projector.nearClipPlane = 1;
            projector.farClipPlane = 20;
            projector.fieldOfView = 30;
            projector.aspectRatio = 2;
            projector.orthographic = true;
            projector.orthographicSize = 5;
            projector.ignoreLayers = unchecked((int)0x80000100);
            Material cookie = new Material("Shader \"Cookie\" { SubShader { Pass { Color (1, 1, 1, 1) } } }");
            projector.material = cookie;
            Check("projector settings round trip", projector.nearClipPlane == 1 && projector.farClipPlane == 20 &&
                  projector.fieldOfView == 30 && projector.aspectRatio == 2 && projector.orthographic &&
                  projector.orthographicSize == 5 && projector.ignoreLayers == unchecked((int)0x80000100) &&
                  projector.material == cookie, projector.ignoreLayers.ToString());
            projector.material = null;
            Check("a projector without material", projector.material == null, "");

            OcclusionArea area = (OcclusionArea)new GameObject("Area").AddComponent(typeof(OcclusionArea));
            Check("a new occlusion area is a unit box at the origin", Near(area.size, V(1, 1, 1)) && Near(area.center, V(0, 0, 0)),
                  Text(area.size));
            area.size = V(2, 3, 4);
            area.center = V(-1, 0, 5);
            Check("occlusion area round trip", Near(area.size, V(2, 3, 4)) && Near(area.center, V(-1, 0, 5)), Text(area.center));
        }
    }
}
