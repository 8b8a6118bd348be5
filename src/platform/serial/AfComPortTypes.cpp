/*
 * Turns a speed setting into its number by table index, so table and enum must keep the same
 * order: br9600 is entry 6.
 */
#include "serial/AfComPortTypes.h"

unsigned BaudrateBitsPerSecond(TAfBaudrate rate)
{
    static constexpr unsigned bitsPerSecond[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                                                 19200, 38400, 56000, 57600, 115200, 128000, 256000};
    return bitsPerSecond[rate];
}
