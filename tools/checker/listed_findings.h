// The findings of many render cases as report lines: the first few are
// listed (with `onePerSize`, never two in a row of one picture size, so
// that the listed ones show different sizes) and the rest are counted in
// one line, FAIL when any finding failed, so that a module failing every
// case still gives a short report.
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "checker/check_report.h"
#include "hostkit/counted_text.h"

namespace checker {

class ListedFindings {
public:
    using Emit = std::function<void(CheckStatus, const std::string &)>;

    ListedFindings(std::string name, int mostListed, bool onePerSize, Emit emit)
        : name_(std::move(name)), mostListed_(mostListed), onePerSize_(onePerSize), emit_(std::move(emit)) {}

    void add(CheckStatus status, int sizeIndex, const std::string &text) {
        ++count_;
        if (status == CheckStatus::Fail) ++failed_;
        if (listed_ < mostListed_ && !(onePerSize_ && sizeIndex == listedSize_)) {
            emit_(status, text);
            ++listed_;
            listedSize_ = sizeIndex;
        }
    }
    int count() const { return count_; }
    int failed() const { return failed_; }

    void finish() const {
        if (count_ > listed_)
            emit_(failed_ ? CheckStatus::Fail : CheckStatus::Warn,
                  name_ + ": " + hostkit::countedText(count_ - listed_, "more case like these", "more cases like these"));
    }

private:
    std::string name_;
    int mostListed_;
    bool onePerSize_;
    Emit emit_;
    int count_ = 0, failed_ = 0, listed_ = 0, listedSize_ = -1;
};

}  // namespace checker
