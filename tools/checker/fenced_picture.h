// A picture of a render case on guard pages: three planes, each between
// fence pages, every byte (row padding included) filled with a pattern
// that a check compares afterwards, and the frame record of the picture on
// a read-only page of its own.
#pragma once

#include <array>
#include <memory>
#include <string>

#include <fadetype/fadetype.h>

#include "checker/guarded_memory.h"
#include "checker/render_cases.h"

namespace transhost {

class FencedPicture {
public:
    // `role`: "destination", "from-frame" or "to-frame", for the fault labels.
    FencedPicture(const CaseGeometry &geometry, Flush flush, const char *role);

    // Fills every plane byte with the pattern of `seed`.
    void fill(uint32_t seed);
    // The planes (for a source) become read-only.
    void makeReadOnly();
    // Registers the planes and the record with the fault trap.
    void watch() const;

    // The record handed to the module: on a read-only page.
    TransFrame *record() const { return reinterpret_cast<TransFrame *>(record_->data()); }

    // The row padding after a render.  The frame layout lets a module
    // copy whole planes, padding included, so padding that took a source's
    // bytes is allowed (and noted); any other change is a fault.
    struct PaddingCheck {
        std::string foreignWrite;  // where the first byte that is neither the pattern nor a source's is
        bool copiedFromSource = false;
    };
    // `seed`: the pattern this picture was filled with; the sources have the
    // same geometry.
    PaddingCheck checkPadding(uint32_t seed, const FencedPicture &from, const FencedPicture &to) const;

private:
    CaseGeometry geometry_;
    std::array<std::unique_ptr<GuardedBlock>, 3> planes_;
    std::unique_ptr<GuardedBlock> record_;
    std::array<std::string, 4> labels_;  // three planes, then the record
};

}  // namespace transhost
