#pragma once
// Threads: constants; any thread.
#include <QColor>

// The fixed colours of the indicator and the labels.
inline const QColor clRed{255, 0, 0};
inline const QColor clYellow{255, 255, 0};
inline const QColor clGreen{0, 128, 0};
inline const QColor clAqua{0, 255, 255};
