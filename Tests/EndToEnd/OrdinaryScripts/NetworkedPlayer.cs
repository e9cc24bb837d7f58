using MivraEngine;

// Sends its position to the other peers; the owner steers it, the others
// ease towards what they last heard and answer a greeting call.
public class NetworkedPlayer : MonoBehaviour
{
    public float speed = 3.0f;
    Vector3 heardPosition;

    void Start()
    {
        NetworkView view = GetComponent<NetworkView>();
        if (view != null)
            view.stateSynchronization = NetworkStateSynchronization.Unreliable;
        heardPosition = transform.position;
    }

    void Update()
    {
        NetworkView view = networkView;
        if (view == null || view.isMine)
        {
            float step = speed * Time.deltaTime;
            if (Input.GetKey(KeyCode.W))
                transform.Translate(0, 0, step);
            if (Input.GetKey(KeyCode.S))
                transform.Translate(0, 0, -step, Space.Self);
            return;
        }
        transform.position = Vector3.Lerp(transform.position, heardPosition, 10 * Time.deltaTime);
    }

    void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info)
    {
        Vector3 position = transform.position;
        stream.Serialize(ref position);
        if (stream.isReading)
            heardPosition = position;
    }

    [RPC]
    void Greet(string text)
    {
        print("greeted: " + text);
    }
}
