#pragma once
#include <QLabel>

#include <functional>
#include <string>

// A text label. Its caption is 8-bit text in the system's code page, shown as
// plain text (runs of spaces stay visible, nothing is read as markup). With
// autoSize on, the label fits itself to its text after every change, keeping
// its top-left corner, so it grows to the right; a caption too long for the
// rest of its window is shown shortened in the middle, in full as a tooltip.
//
// A label that names a device can show that the device is faulty: its text is
// drawn in red instead of its usual colour and its tooltip gives the reason,
// until the fault is cleared. GUI thread only.
class TLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QString caption READ CaptionText WRITE SetCaptionText)
    Q_PROPERTY(bool autoSize READ AutoSize WRITE SetAutoSize)

public:
    explicit TLabel(QWidget* parent = nullptr);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    // The caption as the form description gives it.
    QString CaptionText() const { return QString::fromLocal8Bit(caption_); }
    void SetCaptionText(const QString& caption) { SetCaption(caption.toLocal8Bit().toStdString()); }

    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);

    // Shows the text in red with `reason` as the tooltip (below the full
    // caption when that is shortened). An empty reason clears the fault.
    void SetFault(const std::string& reason);
    void ClearFault() { SetFault({}); }
    bool Faulty() const { return !fault_.empty(); }
    const std::string& Fault() const { return fault_; }

    // Called after the caption or the fault has changed (not when set to what
    // it was), for whoever reports what the label shows.
    std::function<void()> OnChange;

protected:
    void changeEvent(QEvent* event) override;

private:
    void ShowCaption();
    void FitToText();
    void ShowToolTip(const QString& fullCaption, bool shortened);

    std::string caption_;
    std::string fault_;
    bool autoSize_ = true;
};
