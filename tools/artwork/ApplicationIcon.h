#pragma once
// The application icon: a printer with a serial plug on its cable, 32 x 32
// pixels in the 16 standard colours plus a transparency mask.
#include <QImage>

QImage RenderApplicationIcon();
