#pragma once
// The line settings the serial component offers.

enum TAfBaudrate {
    br110, br300, br600, br1200, br2400, br4800, br9600, br14400, br19200,
    br38400, br56000, br57600, br115200, br128000, br256000
};

enum TAfParity { paNone, paOdd, paEven, paMark, paSpace };

enum TAfStopbits { sbOne, sbOneAndHalf, sbTwo };

// fwDtrDsr: the component lowers DTR to hold the peer back while its receive
// queue is filling, and raises it again once the queue has drained.
enum TAfFlowControl { fwNone, fwXOnXOff, fwRtsCts, fwDtrDsr };

// The bits per second a speed setting stands for.
unsigned BaudrateBitsPerSecond(TAfBaudrate rate);

// What became of a port's line, as OnLineStateChanged reports it.
enum TAfLineState {
    lsOpen,    // the port was opened again after it was lost
    lsHungUp,  // the open port hung up (adapter unplugged, peer gone)
    lsWaiting, // still not open, now for another reason than last reported
};
