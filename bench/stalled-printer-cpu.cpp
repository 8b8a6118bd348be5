// CPU time the printer channel costs while a printer stays open but takes no
// data: 1 MiB held, retried every 100 ms as the window's drain timer does, for 5 s.
//   g++ -std=c++20 -O1 -Isrc/platform bench/stalled-printer-cpu.cpp \
//       build/plain/src/platform/libplatform_rtl.a -linih -o build/stalled-printer-cpu
//   build/stalled-printer-cpu
#include "rtl/PrinterOutput.h"
#include "rtl/Exceptions.h"
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
static double Cpu(){ rusage u{}; getrusage(RUSAGE_SELF,&u); return u.ru_utime.tv_sec+u.ru_stime.tv_sec+(u.ru_utime.tv_usec+u.ru_stime.tv_usec)/1e6; }
int main(){ const char* f="/tmp/velloran-stall.fifo"; unlink(f); mkfifo(f,0600); int r=open(f,O_RDONLY|O_NONBLOCK);
 PrinterOutput out; out.Open(f); out.Write(std::string(1<<20,'x'));
 const double c0=Cpu(); auto t0=std::chrono::steady_clock::now(); int calls=0;
 while(std::chrono::steady_clock::now()-t0<std::chrono::seconds(5)){ try{ out.Flush(); }catch(const EInOutError&){} ++calls; std::this_thread::sleep_for(std::chrono::milliseconds(100)); }
 std::printf("held %zu bytes, %d retries in 5 s, %.3f s CPU\n", out.Unwritten(), calls, Cpu()-c0); out.Abandon(); close(r); unlink(f); }
