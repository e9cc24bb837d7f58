namespace MivraBench
{
    public class EmptyUpdate : MivraEngine.MonoBehaviour
    {
        private void Update() { }
    }

    public class NoUpdate : MivraEngine.MonoBehaviour
    {
        private void Awake() { }
    }
}
