#include "vcl/Fonts.h"

#include <QFont>
#include <QString>
#include <QStringList>

void UseFreeStandInsForMissingFaces()
{
    // The bitmap dialog face: Liberation Sans has Arial's metrics, which are
    // close to its own.
    QFont::insertSubstitutions("MS Sans Serif", {"Liberation Sans", "Nimbus Sans", "DejaVu Sans"});
    // A wide black-weight sans; the window asks for weight 900, which is
    // the only weight the face itself comes in.
    QFont::insertSubstitutions("Arial Black", {"Inter", "Lato", "DejaVu Sans"});
}
