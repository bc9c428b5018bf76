/*
 * Lays out a picture's three planes and its frame record in guarded blocks, and later tells
 * whether a render touched the row padding. One pattern computed from seed, plane and offset
 * serves both filling and checking, so no copy of the planes is kept. Filling has to come before
 * the planes are made read-only, and the check needs the seed the fill was given.
 */
#include "checker/fenced_picture.h"

#include <algorithm>
#include <cstring>

#include "checker/fault_trap.h"

namespace transhost {
namespace {

constexpr const char *kPlaneNames[] = {"Y", "U", "V"};

// Chroma rounds up: a height of 5 gives 3 rows in U and V. Negative values become 0, since the
// cast in planeBytes would turn them into huge sizes.
int32_t rowsOf(const CaseGeometry &g, int plane) { return std::max(0, plane == 0 ? g.height : (g.height + 1) / 2); }
int32_t samplesPerRow(const CaseGeometry &g, int plane) { return std::max(0, plane == 0 ? g.width : (g.width + 1) / 2); }
int32_t pitchOf(const CaseGeometry &g, int plane) { return std::max(0, plane == 0 ? g.pitchY : g.pitchUV); }

std::size_t planeBytes(const CaseGeometry &g, int plane) {
    return static_cast<std::size_t>(rowsOf(g, plane)) * static_cast<std::size_t>(pitchOf(g, plane));
}

uint8_t patternByte(uint32_t seed, int plane, std::size_t offset) {
    const uint32_t x = static_cast<uint32_t>(offset) * 2654435761u ^ (seed * 40503u + static_cast<uint32_t>(plane) * 977u);
    return static_cast<uint8_t>(x >> 13);
}

}  // namespace

FencedPicture::FencedPicture(const CaseGeometry &geometry, Flush flush, const char *role) : geometry_(geometry) {
    for (int k = 0; k < 3; ++k) {
        planes_[k] = std::make_unique<GuardedBlock>(planeBytes(geometry, k), flush);
        labels_[k] = std::string("the ") + role + "'s " + kPlaneNames[k] + " plane";
    }
    labels_[3] = std::string("the ") + role + "'s frame record";
    record_ = std::make_unique<GuardedBlock>(sizeof(TransFrame), flush);
    // The dimensions go in as given, even where the plane sizes were clamped to 0. The record is
    // sealed last because the copy has to write to its page.
    TransFrame frame{};
    frame.hostWord0 = 0xA5A5A5A5u;
    frame.planeY = planes_[0]->data();
    frame.planeU = planes_[1]->data();
    frame.planeV = planes_[2]->data();
    frame.hostWord16 = 0x5A5A5A5Au;
    frame.width = geometry.width;
    frame.height = geometry.height;
    frame.pitchY = geometry.pitchY;
    frame.pitchUV = geometry.pitchUV;
    std::memcpy(record_->data(), &frame, sizeof frame);
    record_->makeReadOnly();
}

void FencedPicture::fill(uint32_t seed) {
    for (int k = 0; k < 3; ++k) {
        uint8_t *data = planes_[k]->data();
        for (std::size_t i = 0; i < planes_[k]->size(); ++i) data[i] = patternByte(seed, k, i);
    }
}

void FencedPicture::makeReadOnly() {
    for (auto &plane : planes_) plane->makeReadOnly();
}

void FencedPicture::watch() const {
    // The trap keeps the label's address, so this picture must stay alive and in place while
    // watched.
    for (int k = 0; k < 3; ++k) watchBuffer(*planes_[k], labels_[k].c_str());
    watchBuffer(*record_, labels_[3].c_str());
}

FencedPicture::PaddingCheck FencedPicture::checkPadding(uint32_t seed, const FencedPicture &from,
                                                       const FencedPicture &to) const {
    PaddingCheck check;
    for (int k = 0; k < 3; ++k) {
        const std::size_t pitch = static_cast<std::size_t>(pitchOf(geometry_, k));
        const std::size_t samples = static_cast<std::size_t>(samplesPerRow(geometry_, k));
        if (pitch <= samples) continue;
        const uint8_t *data = planes_[k]->data();
        const uint8_t *a = from.planes_[k]->data(), *b = to.planes_[k]->data();
        // With 3 samples and a pitch of 8, row 1 is checked from byte 11 through 15.
        for (std::size_t row = 0; row < static_cast<std::size_t>(rowsOf(geometry_, k)); ++row)
            for (std::size_t i = row * pitch + samples; i < (row + 1) * pitch; ++i) {
                if (data[i] == patternByte(seed, k, i)) continue;
                if (data[i] == a[i] || data[i] == b[i]) {
                    check.copiedFromSource = true;
                    continue;
                }
                // The first foreign byte ends the check, so copiedFromSource then covers only the
                // padding before it.
                check.foreignWrite = "wrote the row padding of " + labels_[k] + " (row " + std::to_string(row) +
                                     ", byte " + std::to_string(i - row * pitch) + ")";
                return check;
            }
    }
    return check;
}

}  // namespace transhost
