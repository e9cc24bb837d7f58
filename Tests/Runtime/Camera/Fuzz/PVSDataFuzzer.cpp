// Decoding any byte stream as visibility data, then asking the queries of a
// cull: nothing may read outside its buffers, and every call must end.
#include "Runtime/Camera/PVSData.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The first 12 bytes pick the viewer and box position.
    float position[3] = {};
    const std::size_t header = std::min<std::size_t>(size, sizeof(position));
    std::memcpy(position, data, header);
    const std::vector<std::uint8_t> stream(data + header, data + size);
    PVSData pvs;
    if (!pvs.Decode(stream))
        return 0;
    const Vector3f point(position[0], position[1], position[2]);
    for (int cell : {pvs.FindCell(point), 0, pvs.GetViewCellCount() - 1})
    {
        std::vector<std::int32_t> visible(pvs.CountVisible(cell));
        pvs.GetVisible(cell, visible.data());
        pvs.IsBoxVisibleFromCell(cell, point - Vector3f(1, 1, 1), point + Vector3f(1, 1, 1));
    }
    return 0;
}
