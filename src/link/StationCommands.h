// The command codes of the station bus, shared by the link that sends them and the virtual station that
// answers them.
#pragma once

namespace sd {

enum StationCommand : int {
    cmdChangeAddress = 0x11,
    cmdReadConConfig = 0x33,
    cmdWriteConConfig = 0x34,
    cmdResetConnectors = 0x35,
    cmdBuildNumber = 0x40,
    cmdReadCcid = 0x43,
    cmdAddressAnnounce = 0x6A,  // a box announcing itself under its new address
    cmdVersions = 0xEB,
    cmdReadEeprom16 = 0xF0,
    cmdWriteEeprom16 = 0xF1,
    cmdEraseEeprom16 = 0xF2,
    cmdReadFlash = 0xF3,
    cmdReadEeprom32 = 0xF8,
    cmdWriteEeprom32 = 0xF9,
    cmdEraseEeprom32 = 0xFA,
    cmdResetAll = 0xFB,
};

}  // namespace sd
