#pragma once
// Threads: the window's thread only.
class QWidget;

// What happens to a window once its close handler has run: caNone keeps it
// open; the others let it close (a main window that closes ends the program).
enum TCloseAction { caNone, caHide, caFree, caMinimize };

// A window with a single fixed border: a title bar with the system menu, a
// minimise and a close button, no maximise button, and no resizing.
void UseFixedSingleBorder(QWidget& window);

// Moves a top-level window so that its frame is centred on the primary screen.
void MoveToScreenCentre(QWidget& window);
