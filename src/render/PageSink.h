#pragma once
// Where an interpreter hands each finished page: a PDF writer, a raster
// writer, or a test that looks at the page model. Called on the thread that
// feeds the interpreter, one page at a time, in order; the page is only
// lent for the call.

#include "render/Page.h"

namespace render {

class PageSink {
public:
    virtual ~PageSink() = default;
    virtual void TakePage(const Page& page) = 0;
};

} // namespace render
