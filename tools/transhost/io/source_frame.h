// The samples of one input frame: in a picture of its own, or in a view of
// the clip's file, which spares copying them out of the page cache.
#pragma once

#include <cstddef>
#include <cstdint>

#include <fadetype/fadetype.h>

#include "io/file_mapping.h"
#include "io/picture.h"

namespace transhost {

class SourceFrame {
public:
    // The picture to fill with the next frame; drops the view of an earlier one.
    Picture &picture() {
        releaseView();
        return picture_;
    }
    // Shows the `size` frame whose samples start `offset` bytes into `view`.
    void show(FileMapping &&view, std::size_t offset, PictureSize size) {
        view_ = static_cast<FileMapping &&>(view);
        offset_ = offset;
        viewSize_ = size;
        viewed_ = true;
    }

    // Lets go of a view once its frame is rendered (a picture is kept for
    // the next frame).
    void releaseView() {
        view_.release();
        viewed_ = false;
    }

    PictureSize size() const { return viewed_ ? viewSize_ : picture_.size(); }
    TransFrame frame() { return viewed_ ? frameOver(view_.data() + offset_, viewSize_) : picture_.frame(); }

private:
    Picture picture_;
    FileMapping view_;
    std::size_t offset_ = 0;
    PictureSize viewSize_;
    bool viewed_ = false;
};

}  // namespace transhost
