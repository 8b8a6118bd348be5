#pragma once
// Writes pictures as baseline JFIF files.
#include <QImage>
#include <QString>

// Encodes image as a baseline (sequential, Huffman) JFIF colour JPEG at the
// given quality (1..100) and writes it to path. Throws std::runtime_error.
void WriteBaselineJpeg(const QImage& image, const QString& path, int quality);
