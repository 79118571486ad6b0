// The tilemap a tile script speaks to. The engine makes one instance with CreateInstance and,
// before every call into a tile script, points its first field at the calling tilemap.
namespace QueltEngine.Tilemaps
{
    public class ITilemap
    {
        internal Tilemap m_Tilemap;

        internal ITilemap() {}

        private static ITilemap CreateInstance()
        {
            return new ITilemap();
        }

        public void RefreshTile(Vector3Int position)
        {
            m_Tilemap.RefreshTile(position);
        }

        public T GetComponent<T>()
        {
            return m_Tilemap.GetComponent<T>();
        }
    }
}
