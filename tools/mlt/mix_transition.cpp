/*
 * Mixes the A and B pictures of an MLT transition with one catalogue routine, and does so lazily.
 * Processing a frame pair only stacks the work on the A frame; the pictures are fetched and mixed
 * when a consumer asks that frame for its image. The service's properties carry what the later
 * call needs: the catalogue entry and, for routines that need frame order, the renderer that keeps
 * it. Where B or a resource is lacking, the A picture is passed on as it is and the call still
 * succeeds.
 */
#include "mix_transition.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "mlt_picture.h"
#include "mlt_timing.h"
#include "ordered_renderer.h"
#include "registry.h"

namespace mltfadetype {
namespace {

// Both keys begin with an underscore, which MLT takes as private to the service and leaves out
// when it serializes properties.
constexpr const char *kEntryKey = "_fadetype_transition";
constexpr const char *kOrderedKey = "_fadetype_ordered_renderer";

// One warning per transition and kind of fault, not one per frame.
void warnOnce(mlt_transition transition, const char *kind, const std::string &what) {
    // The mark lives on the transition under a key that includes the kind, so a "format" warning
    // does not silence a later "b-fit" one.
    mlt_properties properties = MLT_TRANSITION_PROPERTIES(transition);
    const std::string key = std::string("_fadetype_warned_") + kind;
    if (mlt_properties_get_int(properties, key.c_str())) return;
    mlt_properties_set_int(properties, key.c_str(), 1);
    mlt_log_warning(MLT_TRANSITION_SERVICE(transition), "%s; the A frame is shown unchanged\n", what.c_str());
}

std::string pictureText(mlt_image_format format, int width, int height) {
    const char *name = mlt_image_format_name(format);
    return std::string(name ? name : "unknown format") + " " + std::to_string(width) + "x" + std::to_string(height);
}

// Null for a service made without `inOrder`; renderMix picks its rendering path by this.
OrderedRenderer *orderedRendererOf(mlt_transition transition) {
    return static_cast<OrderedRenderer *>(
        mlt_properties_get_data(MLT_TRANSITION_PROPERTIES(transition), kOrderedKey, nullptr));
}

// An announced frame is withdrawn unless it reaches the ordered renderer.
class Announcement {
public:
    // With a null renderer the object does nothing, so renderMix can create one in either mode.
    Announcement(OrderedRenderer *renderer, const Sequence &sequence, int64_t frame)
        : renderer_(renderer), sequence_(sequence), frame_(frame) {
        if (renderer_) renderer_->announce(sequence_, frame_);
    }
    // Runs on every early return of renderMix, so that a frame given up there does not remain
    // announced.
    ~Announcement() {
        if (renderer_) renderer_->withdraw(sequence_, frame_);
    }
    Announcement(const Announcement &) = delete;
    Announcement &operator=(const Announcement &) = delete;

    // Call only with a renderer present. The member is cleared before the call, so the destructor
    // does not withdraw the frame afterwards, even when rendering reports failure.
    bool render(const MixTiming &timing, TransFrame dst, TransFrame from, TransFrame to) {
        OrderedRenderer *renderer = renderer_;
        renderer_ = nullptr;
        return renderer->render(sequence_, timing, dst, from, to);
    }

private:
    OrderedRenderer *renderer_;
    Sequence sequence_;
    int64_t frame_;
};

int renderMix(mlt_frame aFrame, uint8_t **image, mlt_image_format *format, int *width, int *height, int writable) {
    // The stack gives back last in, first out: B was pushed after the transition in processMix, so
    // it comes off first. Changing one order without the other would mix up the two pointers.
    mlt_frame bFrame = mlt_frame_pop_frame(aFrame);
    auto transition = static_cast<mlt_transition>(mlt_frame_pop_service(aFrame));
    mlt_properties properties = MLT_TRANSITION_PROPERTIES(transition);
    const auto *entry = static_cast<const MltTransition *>(mlt_properties_get_data(properties, kEntryKey, nullptr));
    const MixTiming timing = mixTiming(transition, aFrame);
    const bool reverse = mlt_properties_get_int(properties, "reverse") != 0;
    // Announced before the pictures are decoded, so that the ordered
    // renderer knows this frame is coming while a later one waits.
    Announcement announcement(orderedRendererOf(transition), {timing.frames, timing.duration, reverse}, timing.frame);

    *format = mlt_image_yuv420p;
    const int error = mlt_frame_get_image(aFrame, image, format, width, height, writable);
    // A call that succeeds but yields no picture is turned into error 1, since without A there is
    // nothing to fall back on.
    if (error || !*image) return error ? error : 1;
    if (*format != mlt_image_yuv420p) {
        warnOnce(transition, "format",
                 "the A frame comes as " + pictureText(*format, *width, *height) + ", not in yuv420p");
        // Success: `image` and the sizes already describe A's own picture, which is what gets
        // shown. The later early returns rely on the same.
        return 0;
    }
    const int w = *width, h = *height;
    if (w <= 0 || h <= 0 || !bFrame || !entry) return 0;

    uint8_t *bImage = nullptr;
    mlt_image_format bFormat = mlt_image_yuv420p;
    int bWidth = w, bHeight = h;
    // B is asked for at A's size and not as writable, but the size and format that come back are
    // what count, hence the checks below.
    if (mlt_frame_get_image(bFrame, &bImage, &bFormat, &bWidth, &bHeight, 0) || !bImage || bWidth <= 0 ||
        bHeight <= 0) {
        warnOnce(transition, "b-missing", "the B frame has no image");
        return 0;
    }
    if (bFormat != mlt_image_yuv420p) {
        warnOnce(transition, "b-format",
                 "the B frame comes as " + pictureText(bFormat, bWidth, bHeight) + ", not in yuv420p");
        return 0;
    }
    // MLT's scaler may hand B in another size than A (it keeps widths even
    // where the profile's is odd): B is fitted to A's picture.
    std::vector<uint8_t> fittedB;
    if (bWidth != w || bHeight != h) {
        try {
            fittedB = fitToPicture(bImage, bWidth, bHeight, *image, w, h);
        } catch (const std::bad_alloc &) {
            warnOnce(transition, "b-fit", "no memory to fit the B frame to the A frame's size");
            return 0;
        }
        // From here `bImage` points into `fittedB`, which therefore has to live until the mix is
        // done.
        bImage = fittedB.data();
    }

    const int size = mlt_image_format_size(mlt_image_yuv420p, w, h, nullptr);
    auto *mixed = static_cast<uint8_t *>(mlt_pool_alloc(size));
    if (!mixed) return 0;
    // Cleared: a fresh block from the pool holds whatever it held last, and
    // MLT renders frames in any order, so only zeros make what a renderer
    // leaves unwritten the same on every render of a frame.
    std::memset(mixed, 0, static_cast<std::size_t>(size));
    std::vector<uint8_t> dstChroma, aChroma, bChroma;
    // The three chroma vectors back the frames' U and V planes when a side is odd, so each frame
    // needs its own and none may be resized before storeChroma has run.
    TransFrame dst = moduleFrame(mixed, w, h, dstChroma), a = moduleFrame(*image, w, h, aChroma),
               b = moduleFrame(bImage, w, h, bChroma);
    // Only the roles are swapped; the result is still stored on the A frame.
    TransFrame &from = reverse ? b : a, &to = reverse ? a : b;
    if (orderedRendererOf(transition)) {
        if (!announcement.render(timing, dst, from, to)) {
            // The block is not yet attached to a frame, so it has to be released here.
            mlt_pool_release(mixed);
            warnOnce(transition, "lane", "no thread can be started to render the frames in order");
            return 0;
        }
    } else {
        TransParams params = timing.params();  // the renderer may write to its own record
        entry->entry.proc(&dst, &from, &to, &params);
    }
    // For odd sizes the mixed chroma is still in `dstChroma`; without this step the picture would
    // keep the zeros set above.
    storeChroma(dst, mixed);

    // The frame now owns the block and returns it to the pool. Its former image may be released by
    // this call, so `a` must not be read afterwards.
    mlt_frame_set_image(aFrame, mixed, size, mlt_pool_release);
    mlt_frame_set_alpha(aFrame, nullptr, 0, nullptr);
    *image = mixed;
    return 0;
}

// Runs once per frame pair and renders nothing. renderMix goes on the stack last because MLT takes
// it off first, and it then finds its two arguments beneath.
mlt_frame processMix(mlt_transition transition, mlt_frame aFrame, mlt_frame bFrame) {
    mlt_frame_push_service(aFrame, transition);
    mlt_frame_push_frame(aFrame, bFrame);
    mlt_frame_push_get_image(aFrame, renderMix);
    return aFrame;
}

}  // namespace

mlt_transition newMixTransition(const MltTransition &transition, bool inOrder) {
    mlt_transition service = mlt_transition_new();
    if (!service) return nullptr;
    mlt_properties properties = MLT_TRANSITION_PROPERTIES(service);
    service->process = processMix;
    // No destructor: the service only borrows the entry, which must outlive it.
    mlt_properties_set_data(properties, kEntryKey, const_cast<MltTransition *>(&transition), 0, nullptr, nullptr);
    if (inOrder) {
        auto *ordered = new (std::nothrow) OrderedRenderer(transition.entry.proc);
        if (!ordered) {
            mlt_transition_close(service);
            return nullptr;
        }
        // The service owns the renderer, which is deleted when its properties are closed.
        mlt_properties_set_data(properties, kOrderedKey, ordered, 0,
                                [](void *renderer) { delete static_cast<OrderedRenderer *>(renderer); }, nullptr);
    }
    mlt_properties_set_int(properties, "_transition_type", 1);  // video
    mlt_properties_set_int(properties, "reverse", 0);
    return service;
}

}  // namespace mltfadetype
