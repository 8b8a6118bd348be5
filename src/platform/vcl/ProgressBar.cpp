#include "vcl/ProgressBar.h"

#include <algorithm>
#include <utility>

TProgressBar::TProgressBar(QWidget* parent) : QProgressBar(parent)
{
    setTextVisible(false);
    paintPause_.setSingleShot(true);
    paintPause_.setInterval(PaintPauseMs);
    connect(&paintPause_, &QTimer::timeout, this, [this] { ShowPending(); });
}

void TProgressBar::SetPosition(int position)
{
    const int held = std::clamp(position, minimum(), maximum());
    if (paintPause_.isActive()) {
        pending_ = held;
        return;
    }
    pending_.reset();
    setValue(held);
    paintPause_.start();
}

void TProgressBar::ShowPending()
{
    if (!pending_)
        return;
    setValue(*std::exchange(pending_, std::nullopt));
    paintPause_.start();
}
