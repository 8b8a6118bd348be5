#pragma once
// A write-only QIODevice on a file descriptor it does not own: each write goes
// straight to the descriptor (no buffer), and the first failure is kept with
// its errno, so a writer that ignores its device's errors (QPdfWriter) can be
// checked afterwards. Sequential: it never seeks.
//
// One thread.

#include <QIODevice>

class FdOutputDevice : public QIODevice {
public:
    // Opens the device on `fd`, which must stay open while it is used.
    explicit FdOutputDevice(int fd);

    bool isSequential() const override { return true; }
    // The errno of the first failed write; 0 while none failed.
    int FailedErrno() const { return failedErrno_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    int fd_;
    int failedErrno_ = 0;
};
