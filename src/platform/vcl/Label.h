#pragma once
#include <QLabel>

#include <string>

// A text label. Its caption is 8-bit text in the system's code page, shown as
// plain text (runs of spaces stay visible, nothing is read as markup). With
// autoSize on, the label fits itself to its text after every change, keeping
// its top-left corner, so it grows to the right; a caption too long for the
// rest of its window is shown shortened in the middle, in full as a tooltip.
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

protected:
    void changeEvent(QEvent* event) override;

private:
    void ShowCaption();
    void FitToText();

    std::string caption_;
    bool autoSize_ = true;
};
