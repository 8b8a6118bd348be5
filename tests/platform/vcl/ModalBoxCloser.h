#pragma once
// Stands in for the user in front of real message boxes: while it lives it
// watches for an open modal QMessageBox, notes what it shows and clicks OK.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>
#include <vector>

struct SeenBox {
    QString caption;
    QMessageBox::Icon icon;
    QString text;
    QMessageBox::StandardButtons buttons;
    QRect frameGeometry;
};

class ModalBoxCloser {
public:
    // A box is only closed once `mayClose` says so.
    explicit ModalBoxCloser(std::function<bool()> mayClose = [] { return true; })
        : mayClose_(std::move(mayClose))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] { CloseOpenBox(); });
        timer_.start(10);
    }

    std::vector<SeenBox> seen;

private:
    void CloseOpenBox()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr || !mayClose_())
            return;
        seen.push_back({box->windowTitle(), box->icon(), box->text(), box->standardButtons(),
                        box->frameGeometry()});
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            QTest::mouseClick(ok, Qt::LeftButton);
        else
            box->done(0);
    }

    std::function<bool()> mayClose_;
    QTimer timer_;
};
