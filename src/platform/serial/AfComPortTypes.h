#pragma once
// The line settings the serial component offers.
//
// Threads: plain values and a pure function; any thread.

enum TAfBaudrate {
    br110, br300, br600, br1200, br2400, br4800, br9600, br14400, br19200,
    br38400, br56000, br57600, br115200, br128000, br256000
};

enum TAfParity { paNone, paOdd, paEven, paMark, paSpace };

enum TAfStopbits { sbOne, sbOneAndHalf, sbTwo };

// fwDtrDsr: the component lowers DTR to hold the peer back while its receive
// queue is filling, and raises it again once the queue has drained.
enum TAfFlowControl { fwNone, fwXOnXOff, fwRtsCts, fwDtrDsr };

// The settings a port is opened with. TAfComPort offers them under these
// names; the device is opened with a copy taken at Open.
struct LineSettings {
    TAfBaudrate BaudRate = br115200;
    int Databits = 8;
    TAfParity Parity = paNone;
    TAfStopbits Stopbits = sbOne;
    TAfFlowControl FlowControl = fwNone;
    unsigned char XOnChar = 17;
    unsigned char XOffChar = 19;
};

// The bits per second a speed setting stands for.
unsigned BaudrateBitsPerSecond(TAfBaudrate rate);

// What became of a port's line, as OnLineStateChanged reports it.
enum TAfLineState {
    lsOpen,    // the port was opened again after it was lost
    lsHungUp,  // the open port hung up (adapter unplugged, peer gone)
    lsWaiting, // still not open, now for another reason than last reported
};
