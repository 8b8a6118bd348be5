#pragma once
// Records the boxes the program shows instead of opening them.
#include "vcl/MessageBoxes.h"

#include <functional>
#include <ostream>
#include <vector>

class RecordingPresenter : public BoxPresenter {
public:
    RecordingPresenter() { SetBoxPresenter(this); }
    ~RecordingPresenter() override { SetBoxPresenter(nullptr); }
    RecordingPresenter(const RecordingPresenter&) = delete;
    RecordingPresenter& operator=(const RecordingPresenter&) = delete;

    void Present(const BoxRecord& box) override
    {
        boxes.push_back(box);
        if (whileOpen) {
            const auto action = std::move(whileOpen);
            whileOpen = nullptr;
            action(); // runs as if it happened while this box waits for its OK
        }
    }

    std::vector<BoxRecord> boxes;
    // Runs once, while the next box presented is open.
    std::function<void()> whileOpen;
};

inline void PrintTo(const BoxRecord& box, std::ostream* out)
{
    *out << (box.kind == BoxRecord::Error ? "Error" : "Warning") << " box '" << box.caption
         << "': '" << box.text << "'";
}
