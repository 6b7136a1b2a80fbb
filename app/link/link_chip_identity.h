#pragma once

// The identity that makes a USB link chip one of this edition's branded links: the product word as
// its description, the brand as its manufacturer, the brand's two-letter ID and a new serial number.

#include <QString>

namespace QVSerialNumber {

// The manufacturer ID followed by 7 upper-case hexadecimal digits, drawn from the system's random
// source so that chips programmed at the same moment get different serials.
QString NewSerialNumber();

}  // namespace QVSerialNumber

namespace QVFlash {

// Writes the identity into the EEPROM of the chip the link holds open; true on success.
bool ReprogramEEPROM();

}  // namespace QVFlash
