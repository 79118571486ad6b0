// A script beside the check runner that refuses the first quit from its OnApplicationQuit and asks
// for it again on its next Update, so a run shows that CancelQuit holds the player and a second
// Quit ends it.
using QueltEngine;

public class QuitRefuser : MonoBehaviour
{
    static int s_QuitRequests;
    bool m_QuitAgain;

    void OnApplicationQuit()
    {
        ++s_QuitRequests;
        if (s_QuitRequests == 1)
        {
            Application.CancelQuit();
            m_QuitAgain = true;
            Debug.Log("QuitRefuser: refused the first quit");
            return;
        }
        Debug.Log("QuitRefuser: let quit " + s_QuitRequests + " go");
    }

    void Update()
    {
        if (!m_QuitAgain)
            return;
        m_QuitAgain = false;
        Debug.Log("QuitRefuser: quitting again");
        Application.Quit();
    }
}
