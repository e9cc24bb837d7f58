/*
 * Looks up a card's fill rate in small constant tables, first by vendor and then by device, with a
 * linear search at both levels.
 */
#include "Runtime/GfxDevice/opengl/GraphicsFillrate.h"

namespace
{
struct CardFillrate
{
    int deviceID;
    const char* name;
    int megapixelsPerSecond;
};

struct VendorCards
{
    int vendorID;
    const CardFillrate* cards;
};

// Each list ends with device 0.
const CardFillrate kATICards[] = {{0x3150, "Mobility Radeon X600 M24", 1600}, {0, nullptr, -1}};
const CardFillrate kNVIDIACards[] = {
    {0x0020, "Riva TNT", 180}, {0x0028, "Riva TNT2/TNT2 Pro", 286}, {0, nullptr, -1}};
const CardFillrate kIntelCards[] = {{0x0046, "GMA HD", 1800}, {0, nullptr, -1}};

const VendorCards kVendors[] = {{0x1002, kATICards}, {0x10DE, kNVIDIACards}, {0x8086, kIntelCards}};
} // namespace

int GetGraphicsPixelFillrate(int vendorID, int deviceID)
{
    for (const VendorCards& vendor : kVendors)
    {
        if (vendor.vendorID != vendorID)
            continue;
        // Vendor 0x10DE with device 0x0028 yields 286. The walk stops at the entry with device 0,
        // so a new list needs that terminator, and an ID of 0 gives -1.
        for (const CardFillrate* card = vendor.cards; card->deviceID != 0; ++card)
        {
            if (card->deviceID == deviceID)
                return card->megapixelsPerSecond;
        }
    }
    return -1;
}
