#pragma once
// Published pixel fill rates of graphics cards, for the script property.

// Megapixels per second of the card with the PCI vendor and device IDs; -1
// when the card is not listed.
int GetGraphicsPixelFillrate(int vendorID, int deviceID);
