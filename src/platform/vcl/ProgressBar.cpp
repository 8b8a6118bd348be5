/*
 * Holds the clamped position in pending_ until paintPause_ passes it to setValue.
 */
#include "vcl/ProgressBar.h"

#include <algorithm>
#include <utility>

TProgressBar::TProgressBar(QWidget* parent)
    : QProgressBar(parent), paintPause_([this] { setValue(*std::exchange(pending_, std::nullopt)); })
{
    setTextVisible(false);
}

void TProgressBar::SetPosition(int position)
{
    // Must precede Changed(), which may dereference pending_ at once.
    pending_ = std::clamp(position, minimum(), maximum());
    paintPause_.Changed();
}
