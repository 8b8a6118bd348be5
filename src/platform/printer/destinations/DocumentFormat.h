#pragma once
// What a printer is sent for each job: the job's bytes as the remote machine
// sent them (PRINTFORMAT=raw), or a document rendered from them
// (PRINTFORMAT=pdf): a PDF, or pages of PWG raster or JPEG for a printer that
// takes no PDF.
//
// Plain data: any thread.
#include <string>

// The PRINTFORMAT setting.
enum class PrintFormat { Raw, Pdf };

enum class DocumentKind { Raw, Pdf, PwgRaster, Jpeg };

struct DocumentFormat {
    DocumentKind kind = DocumentKind::Raw;
    // Pages drawn as pictures (PWG raster, JPEG): the resolution and, for PWG
    // raster, the colour space ("sgray_8", "srgb_8", "black_1") the printer takes.
    int dotsPerInch = 300;
    std::string pwgType = "sgray_8";

    // "application/pdf", "image/pwg-raster", "image/jpeg"; empty for Raw.
    std::string MimeType() const;
    // ".pdf", ".pwg", ".jpg"; ".prn" for Raw.
    std::string Extension() const;

    bool operator==(const DocumentFormat&) const = default;
};
