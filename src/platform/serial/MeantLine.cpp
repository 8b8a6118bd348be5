#include "serial/MeantLine.h"

MeantLine::Verdict MeantLine::Judge(const LineIdentity& now)
{
    if (meant_ && !meant_->links.empty() && now.links.empty() && now.name != meant_->name)
        return Verdict::LinkGone; // the line meant stays what it was
    if (!meant_ || !now.SameLinks(*meant_)) {
        meant_ = now;
        wasOpen_ = false;
        return now.node ? Verdict::Open : Verdict::Missing;
    }
    if (!now.node)
        return Verdict::Missing; // the line meant stays what it was: a re-plug must match it
    if (!meant_->node)
        return now.hardware ? Verdict::Open : Verdict::Other; // plugged in where nothing was
    if (wasOpen_ && !meant_->hardware)
        return Verdict::Other; // lost, and nothing can bring it back under this name
    if (now.SameNode(*meant_) || now.SameHardware(*meant_))
        return Verdict::Open;
    return Verdict::Other;
}

void MeantLine::Opened(const LineIdentity& now)
{
    meant_ = now;
    wasOpen_ = true;
}
