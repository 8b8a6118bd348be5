#pragma once

// What happens to a window once its close handler has run: caNone keeps it
// open; the others let it close (a main window that closes ends the program).
enum TCloseAction { caNone, caHide, caFree, caMinimize };
