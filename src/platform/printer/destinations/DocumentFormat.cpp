#include "printer/destinations/DocumentFormat.h"

std::string DocumentFormat::MimeType() const
{
    switch (kind) {
    case DocumentKind::Pdf:
        return "application/pdf";
    case DocumentKind::PwgRaster:
        return "image/pwg-raster";
    case DocumentKind::Jpeg:
        return "image/jpeg";
    case DocumentKind::Raw:
        break;
    }
    return {};
}

std::string DocumentFormat::Extension() const
{
    switch (kind) {
    case DocumentKind::Pdf:
        return ".pdf";
    case DocumentKind::PwgRaster:
        return ".pwg";
    case DocumentKind::Jpeg:
        return ".jpg";
    case DocumentKind::Raw:
        break;
    }
    return ".prn";
}
