#!/usr/bin/env python3
# CPU time the real program uses over 5 s with its serial line open and idle,
# and over 5 s after the line hung up (a pty whose other side closed, as an
# unplugged USB adapter). Runs the program on Qt's offscreen platform.
#   bench/hangup-cpu.py build/plain/bin/QUARVEN_PRINT.EXE
import os, pty, shutil, subprocess, tempfile, time, sys
exe = sys.argv[1]
d = tempfile.mkdtemp()
master, slave = pty.openpty()
name = os.ttyname(slave); os.close(slave)
shutil.copy(exe, d + "/QUARVEN_PRINT.EXE")
open(d + "/QUARVEN_PRINT.Ini", "w").write("[QUARVEN]\nCOMPORTNO=2\nBAUD=9600\nPRINTDEVICE=%s/printer.out\n" % d)
os.symlink(name, d + "/COM2")
p = subprocess.Popen([d + "/QUARVEN_PRINT.EXE"], env=dict(os.environ, QT_QPA_PLATFORM="offscreen"), stderr=subprocess.DEVNULL)
def ticks():
    f = open("/proc/%d/stat" % p.pid).read().rsplit(")", 1)[1].split()
    return int(f[11]) + int(f[12])
hz = os.sysconf("SC_CLK_TCK")
time.sleep(2)
os.write(master, b"x" * 1000)
time.sleep(1)
a = ticks(); time.sleep(5); b = ticks()
print("idle, line open: %.2f s CPU in 5 s" % ((b - a) / hz))
os.close(master)
time.sleep(1)
a = ticks(); time.sleep(5); b = ticks()
print("after hang-up: %.2f s CPU in 5 s" % ((b - a) / hz))
print("still running:", p.poll() is None)
p.terminate(); p.wait()
