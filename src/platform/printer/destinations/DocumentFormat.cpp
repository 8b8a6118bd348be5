/*
 * Looks up a document kind's MIME type and file extension in one table, through a search both
 * accessors share.
 */
#include "printer/destinations/DocumentFormat.h"

namespace {

struct Names {
    DocumentKind kind;
    const char* mimeType;
    const char* extension;
};

constexpr Names Table[] = {
    {DocumentKind::Raw, "", ".prn"},
    {DocumentKind::Pdf, "application/pdf", ".pdf"},
    {DocumentKind::PwgRaster, "image/pwg-raster", ".pwg"},
    {DocumentKind::Jpeg, "image/jpeg", ".jpg"},
};

const Names& NamesOf(DocumentKind kind)
{
    for (const Names& names : Table)
        if (names.kind == kind)
            return names;
    // A kind without a row gets the first one, so Raw has to stay at the top.
    return Table[0];
}

} // namespace

std::string DocumentFormat::MimeType() const
{
    return NamesOf(kind).mimeType;
}

std::string DocumentFormat::Extension() const
{
    return NamesOf(kind).extension;
}
