#pragma once
#include <QLabel>

#include <string>

// A text label. Its caption is 8-bit text in the system's code page, shown as
// plain text (runs of spaces stay visible, nothing is read as markup). With
// autoSize on, the label fits itself to its text after every change, keeping
// its top-left corner, so it grows to the right.
class TLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(bool autoSize READ AutoSize WRITE SetAutoSize)

public:
    explicit TLabel(QWidget* parent = nullptr);

    std::string Caption() const;
    void SetCaption(const std::string& caption);

    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);

private:
    bool autoSize_ = true;
};
