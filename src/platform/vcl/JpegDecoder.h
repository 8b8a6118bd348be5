#pragma once
// Decodes JPEG pictures held in memory.
//
// Threads: any; each call has a decoder of its own.
#include <QImage>

#include <cstddef>

// Decodes a baseline JFIF picture (colour or grayscale) into a
// QImage::Format_RGB32 image. A corrupt, truncated or empty picture throws
// EJpegError; libjpeg's own text follows "Cannot decode picture: ".
QImage DecodeJpeg(const unsigned char* data, std::size_t size);
