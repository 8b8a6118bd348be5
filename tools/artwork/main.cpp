// Makes the window's background picture and the application icon:
//   velloran_artwork <resource folder>
// writes keyboard.jpg and velloran.png there. The output is the same on every
// run, so the committed files can be checked against it.
#include "ApplicationIcon.h"
#include "JpegWriter.h"
#include "KeyboardPicture.h"

#include <QDir>
#include <QGuiApplication>

#include <cstdio>
#include <exception>

int main(int argc, char* argv[])
{
    QGuiApplication application(argc, argv); // fonts for the key legends
    if (argc != 2) {
        std::fprintf(stderr, "usage: velloran_artwork <resource folder>\n");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    try {
        WriteBaselineJpeg(RenderKeyboardPicture(324, 239), folder.filePath("keyboard.jpg"), 88);
        if (!RenderApplicationIcon().save(folder.filePath("velloran.png"), "PNG"))
            throw std::runtime_error("cannot write velloran.png");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velloran_artwork: %s\n", e.what());
        return 1;
    }
    return 0;
}
