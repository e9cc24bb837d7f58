namespace MivraEngine
{
    public partial class Component : Object
    {
    }

    public partial class Behaviour : Component
    {
    }

    public partial class MonoBehaviour : Behaviour
    {
    }

    public partial class ScriptableObject : Object
    {
    }

    public class Collider : Component
    {
    }

    public partial class Camera : Behaviour
    {
    }

    public class Texture : Object
    {
    }

    public class Texture2D : Texture
    {
    }

    public class RenderTexture : Texture
    {
    }

    public class Mesh : Object
    {
    }
}
