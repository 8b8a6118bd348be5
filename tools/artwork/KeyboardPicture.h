#pragma once
// The window's background: a dark close-up of a computer keyboard, rendered
// like a photograph (lit keycaps with depth, shallow focus, vignette, grain).
#include <QImage>

QImage RenderKeyboardPicture(int width, int height);
