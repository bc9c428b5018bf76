/*
 * A small MLT application for the tests of the MLT module.  It builds the
 * edits the tests need from MLT's own services (the loader's producers, a
 * playlist mix, a tractor with a transition), pulls the frames through an
 * MLT consumer in yuv420p and writes them as YUV4MPEG2.  It goes around
 * MLT 7.12's avformat consumer, whose yuv420p output takes the V plane
 * from a wrong offset, so every byte written is the byte MLT rendered.
 *
 *   mlt_mix_host clip FILE FIRST COUNT OUT [--rgba]
 *       frames FIRST .. FIRST+COUNT-1 of a clip as MLT decodes them, as
 *       YUV4MPEG2, or with --rgba as MLT's rgba (raw frames)
 *   mlt_mix_host mix A B LENGTH TRANSITION OUT.y4m [--real-time R] [--reverse] [--in I --out O]
 *                    [--always-active] [--frames LIST [--timing]]
 *       clip A then clip B mixed over their last / first LENGTH frames with
 *       TRANSITION, as `melt A B -mix LENGTH -mixer TRANSITION` does; --in and
 *       --out move the transition's points inside the mix (--always-active:
 *       MLT still hands it every frame of the mix); R is the
 *       consumer's real_time (default -1: one thread, no frame dropped;
 *       -N renders N frames at a time), and stderr says on how many threads
 *       frames were rendered.  --frames fetches the frames of
 *       LIST ("3,9-5": 3, 9, 8, 7, 6, 5) in that order, seeking before each
 *       on one thread, as a monitor does; --timing prints each one's time
 *   mlt_mix_host tracks A B TRANSITION COUNT OUT.y4m
 *       A on track 0, B on track 1, TRANSITION between them without an out point
 *   mlt_mix_host drop A B TRANSITION IN OUT LIST OUT.y4m
 *       A on track 0, B on track 1, and TRANSITION added between them in
 *       the order Kdenlive 22.12 sets a dropped composition's properties
 *       (as the transition's property-changed events show it): in and out
 *       0, kdenlive_id and reverse, in and out IN..IN, planted, in and out
 *       IN..OUT.  The first frame of OUT.y4m is frame IN fetched while the
 *       composition spans IN..IN (a monitor showing frame IN during the
 *       drop), the others the frames of LIST fetched as with --frames
 *   mlt_mix_host bare TRANSITION
 *       frames without usable images through the transition; prints one
 *       line per case and fails when a case does not give what it should
 *
 * The profile is the first clip's.  Pictures of odd sizes are written as
 * MLT holds them (width * height * 3 / 2 bytes), which is not valid y4m.
 * Exits 0 on success, 1 on failure, 2 on a usage error.
 */
#include <framework/mlt.h>

#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static int failWith(const char *what, const char *detail) {
    fprintf(stderr, "mlt_mix_host: %s%s%s\n", what, detail ? ": " : "", detail ? detail : "");
    return 1;
}

static mlt_producer openClip(mlt_profile profile, const char *path) {
    mlt_producer clip = mlt_factory_producer(profile, NULL, path);
    if (clip && mlt_producer_get_playtime(clip) <= 0) {
        mlt_producer_close(clip);
        return NULL;
    }
    return clip;
}

/* The threads that rendered frames, as MLT's consumer reports them. */
enum { kMaxThreads = 64 };
static pthread_mutex_t renderersLock = PTHREAD_MUTEX_INITIALIZER;
static pthread_t renderers[kMaxThreads];
static int rendererCount = 0;

static void noteRenderer(mlt_properties owner, void *data, mlt_event_data event) {
    (void)owner, (void)data, (void)event;
    const pthread_t self = pthread_self();
    pthread_mutex_lock(&renderersLock);
    int known = 0;
    for (int i = 0; i < rendererCount && !known; ++i) known = pthread_equal(renderers[i], self);
    if (!known && rendererCount < kMaxThreads) renderers[rendererCount++] = self;
    pthread_mutex_unlock(&renderersLock);
}

/* MLT's base consumer starts its rendering threads only when it reports
 * itself stopped before the start, so it gets the three callbacks a
 * consumer implementation has. */
static int startConsumer(mlt_consumer consumer) {
    mlt_properties_set_int(MLT_CONSUMER_PROPERTIES(consumer), "running", 1);
    return 0;
}
static int stopConsumer(mlt_consumer consumer) {
    mlt_properties_set_int(MLT_CONSUMER_PROPERTIES(consumer), "running", 0);
    return 0;
}
static int consumerIsStopped(mlt_consumer consumer) {
    return !mlt_properties_get_int(MLT_CONSUMER_PROPERTIES(consumer), "running");
}

/* Pulls `count` frames from `source` through a consumer that renders in
 * `format` (yuv420p or rgba) with MLT's `realTime` setting, and writes them
 * to `path`: yuv420p as YUV4MPEG2, rgba as raw frames. */
static int writeFrames(mlt_profile profile, mlt_producer source, int count, int realTime, mlt_image_format wanted,
                       const char *path) {
    FILE *out = fopen(path, "wb");
    if (!out) return failWith("cannot write", path);
    mlt_consumer consumer = mlt_consumer_new(profile);
    consumer->start = startConsumer;
    consumer->stop = stopConsumer;
    consumer->is_stopped = consumerIsStopped;
    mlt_service_set_profile(MLT_CONSUMER_SERVICE(consumer), profile);
    mlt_properties settings = MLT_CONSUMER_PROPERTIES(consumer);
    mlt_properties_set_int(settings, "real_time", realTime);
    mlt_properties_set(settings, "mlt_image_format", mlt_image_format_name(wanted));
    mlt_properties_set_int(settings, "audio_off", 1);
    mlt_properties_set_int(settings, "terminate_on_pause", 1);
    mlt_events_listen(settings, consumer, "consumer-frame-render", noteRenderer);
    mlt_consumer_connect(consumer, MLT_PRODUCER_SERVICE(source));
    mlt_consumer_start(consumer);
    if (wanted == mlt_image_yuv420p)
        fprintf(out, "YUV4MPEG2 W%d H%d F%d:%d Ip A1:1 C420jpeg\n", profile->width, profile->height,
                profile->frame_rate_num, profile->frame_rate_den);
    int status = 0;
    for (int k = 0; k < count && status == 0; ++k) {
        mlt_frame frame = mlt_consumer_rt_frame(consumer);
        if (!frame) {
            status = failWith("the consumer gave no frame", NULL);
            break;
        }
        uint8_t *image = NULL;
        mlt_image_format format = wanted;
        int width = profile->width, height = profile->height;
        if (mlt_frame_get_image(frame, &image, &format, &width, &height, 0) || !image || format != wanted ||
            width != profile->width || height != profile->height) {
            status = failWith("a frame has no image of the profile's size in the format asked for", NULL);
        } else {
            const size_t size = (size_t)mlt_image_format_size(format, width, height, NULL);
            if (wanted == mlt_image_yuv420p) fputs("FRAME\n", out);
            if (fwrite(image, 1, size, out) != size) status = failWith("cannot write", path);
        }
        mlt_frame_close(frame);
    }
    mlt_consumer_stop(consumer);
    mlt_consumer_close(consumer);
    fprintf(stderr, "mlt_mix_host: frames rendered on %d thread%s\n", rendererCount, rendererCount == 1 ? "" : "s");
    if (fclose(out) != 0 && status == 0) status = failWith("cannot write", path);
    return status;
}

/* The frames at `positions` of `source`, in that order, each fetched after
 * a seek on the calling thread, as a monitor shows them; with `timing`,
 * stderr gets the milliseconds each frame's image took. */
static int writeSeekedFrames(mlt_profile profile, mlt_producer source, const int *positions, int count, int timing,
                             const char *path, int append) {
    FILE *out = fopen(path, append ? "ab" : "wb");
    if (!out) return failWith("cannot write", path);
    if (!append)
        fprintf(out, "YUV4MPEG2 W%d H%d F%d:%d Ip A1:1 C420jpeg\n", profile->width, profile->height,
                profile->frame_rate_num, profile->frame_rate_den);
    int status = 0;
    for (int i = 0; i < count && status == 0; ++i) {
        struct timespec start, end;
        clock_gettime(CLOCK_MONOTONIC, &start);
        mlt_producer_seek(source, positions[i]);
        mlt_frame frame = NULL;
        if (mlt_service_get_frame(MLT_PRODUCER_SERVICE(source), &frame, 0) || !frame) {
            status = failWith("the producer gave no frame", NULL);
            break;
        }
        uint8_t *image = NULL;
        mlt_image_format format = mlt_image_yuv420p;
        int width = profile->width, height = profile->height;
        if (mlt_frame_get_image(frame, &image, &format, &width, &height, 0) || !image || format != mlt_image_yuv420p ||
            width != profile->width || height != profile->height) {
            status = failWith("a frame has no yuv420p image of the profile's size", NULL);
        } else {
            clock_gettime(CLOCK_MONOTONIC, &end);
            if (timing)
                fprintf(stderr, "mlt_mix_host: frame %d took %.1f ms\n", positions[i],
                        (double)(end.tv_sec - start.tv_sec) * 1e3 + (double)(end.tv_nsec - start.tv_nsec) / 1e6);
            const size_t size = (size_t)mlt_image_format_size(format, width, height, NULL);
            fputs("FRAME\n", out);
            if (fwrite(image, 1, size, out) != size) status = failWith("cannot write", path);
        }
        mlt_frame_close(frame);
    }
    if (fclose(out) != 0 && status == 0) status = failWith("cannot write", path);
    return status;
}

/* "a,b-c,..." as positions: b-c counts up or down from b to c. */
static int parsePositions(const char *text, int *positions, int capacity) {
    int count = 0;
    while (*text) {
        char *end = NULL;
        const long first = strtol(text, &end, 10);
        long last = first;
        if (end == text || first < 0) return -1;
        if (*end == '-') {
            text = end + 1;
            last = strtol(text, &end, 10);
            if (end == text || last < 0) return -1;
        }
        for (long p = first;; p += first <= last ? 1 : -1) {
            if (count == capacity) return -1;
            positions[count++] = (int)p;
            if (p == last) break;
        }
        if (*end == ',') ++end;
        else if (*end) return -1;
        text = end;
    }
    return count;
}

static int runClip(mlt_profile profile, mlt_producer clip, int first, int count, const char *path, int argc,
                   char **argv) {
    mlt_image_format format = mlt_image_yuv420p;
    if (argc == 1 && !strcmp(argv[0], "--rgba")) format = mlt_image_rgba;
    else if (argc) return failWith("unknown option", argv[0]) + 1;
    mlt_producer_set_in_and_out(clip, first, first + count - 1);
    mlt_producer_seek(clip, 0);
    return writeFrames(profile, clip, count, -1, format, path);
}

static int runMix(mlt_profile profile, mlt_producer a, mlt_producer b, int length, const char *name, const char *path,
                  int argc, char **argv) {
    enum { kMaxPositions = 4096 };
    static int positions[kMaxPositions];
    int realTime = -1, reverse = 0, in = -1, out = -1, seeks = -1, timing = 0, alwaysActive = 0;
    for (int i = 0; i < argc; ++i) {
        if (!strcmp(argv[i], "--real-time") && i + 1 < argc) realTime = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--frames") && i + 1 < argc) {
            if ((seeks = parsePositions(argv[++i], positions, kMaxPositions)) < 0)
                return failWith("not a list of frames", argv[i]) + 1;
        } else if (!strcmp(argv[i], "--timing")) timing = 1;
        else if (!strcmp(argv[i], "--reverse")) reverse = 1;
        else if (!strcmp(argv[i], "--always-active")) alwaysActive = 1;
        else if (!strcmp(argv[i], "--in") && i + 1 < argc) in = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--out") && i + 1 < argc) out = atoi(argv[++i]);
        else return failWith("unknown option", argv[i]) + 1;
    }
    mlt_transition transition = mlt_factory_transition(profile, name, NULL);
    if (!transition) return failWith("no such transition", name);
    mlt_properties_set_int(MLT_TRANSITION_PROPERTIES(transition), "reverse", reverse);
    mlt_playlist playlist = mlt_playlist_init();
    mlt_playlist_append(playlist, a);
    mlt_playlist_append(playlist, b);
    if (mlt_playlist_mix(playlist, 0, length, transition)) return failWith("cannot mix the clips", NULL);
    if (in >= 0 && out >= in) mlt_transition_set_in_and_out(transition, in, out);
    if (alwaysActive) mlt_properties_set_int(MLT_TRANSITION_PROPERTIES(transition), "always_active", 1);
    const int total = mlt_producer_get_playtime(MLT_PLAYLIST_PRODUCER(playlist));
    const int status = seeks >= 0
                           ? writeSeekedFrames(profile, MLT_PLAYLIST_PRODUCER(playlist), positions, seeks, timing, path, 0)
                           : writeFrames(profile, MLT_PLAYLIST_PRODUCER(playlist), total, realTime, mlt_image_yuv420p, path);
    mlt_transition_close(transition);
    mlt_playlist_close(playlist);
    return status;
}

static int runTracks(mlt_profile profile, mlt_producer a, mlt_producer b, const char *name, int count,
                     const char *path) {
    mlt_transition transition = mlt_factory_transition(profile, name, NULL);
    if (!transition) return failWith("no such transition", name);
    mlt_tractor tractor = mlt_tractor_new();
    mlt_tractor_set_track(tractor, a, 0);
    mlt_tractor_set_track(tractor, b, 1);
    mlt_field_plant_transition(mlt_tractor_field(tractor), transition, 0, 1);
    const int status = writeFrames(profile, MLT_TRACTOR_PRODUCER(tractor), count, -1, mlt_image_yuv420p, path);
    mlt_transition_close(transition);
    mlt_tractor_close(tractor);
    return status;
}

static int runDrop(mlt_profile profile, mlt_producer a, mlt_producer b, const char *name, int in, int out,
                   const char *list, const char *path) {
    enum { kMaxPositions = 4096 };
    static int positions[kMaxPositions];
    const int count = parsePositions(list, positions, kMaxPositions);
    if (count < 0) return failWith("not a list of frames", list) + 1;
    mlt_transition transition = mlt_factory_transition(profile, name, NULL);
    if (!transition) return failWith("no such transition", name);
    mlt_transition_set_in_and_out(transition, 0, 0);
    mlt_properties properties = MLT_TRANSITION_PROPERTIES(transition);
    mlt_properties_set(properties, "kdenlive_id", name);
    mlt_properties_set(properties, "reverse", "0");
    mlt_transition_set_in_and_out(transition, in, in);
    mlt_tractor tractor = mlt_tractor_new();
    mlt_tractor_set_track(tractor, a, 0);
    mlt_tractor_set_track(tractor, b, 1);
    mlt_field_plant_transition(mlt_tractor_field(tractor), transition, 0, 1);
    int status = writeSeekedFrames(profile, MLT_TRACTOR_PRODUCER(tractor), &in, 1, 0, path, 0);
    mlt_transition_set_in_and_out(transition, in, out);
    if (status == 0) status = writeSeekedFrames(profile, MLT_TRACTOR_PRODUCER(tractor), positions, count, 0, path, 1);
    mlt_transition_close(transition);
    mlt_tractor_close(tractor);
    return status;
}

/* Frames for the bare cases: their image comes from a get_image that
 * reads what to give from the frame's properties. */
static int testImage(mlt_frame frame, uint8_t **image, mlt_image_format *format, int *width, int *height, int writable) {
    (void)writable;
    mlt_properties properties = MLT_FRAME_PROPERTIES(frame);
    if (mlt_properties_get_int(properties, "test.fail")) return 1;
    *width = mlt_properties_get_int(properties, "test.width");
    *height = mlt_properties_get_int(properties, "test.height");
    *format = mlt_properties_get_int(properties, "test.rgb") ? mlt_image_rgb : mlt_image_yuv420p;
    const int size = mlt_image_format_size(*format, *width, *height, NULL);
    *image = mlt_pool_alloc(size > 0 ? size : 1);
    memset(*image, mlt_properties_get_int(properties, "test.value"), size > 0 ? (size_t)size : 1);
    mlt_frame_set_image(frame, *image, size, mlt_pool_release);
    return 0;
}

static mlt_frame testFrame(int width, int height, int value, int fail) {
    mlt_frame frame = mlt_frame_init(NULL);
    mlt_properties properties = MLT_FRAME_PROPERTIES(frame);
    mlt_properties_set_int(properties, "test.width", width);
    mlt_properties_set_int(properties, "test.height", height);
    mlt_properties_set_int(properties, "test.value", value);
    mlt_properties_set_int(properties, "test.fail", fail);
    mlt_frame_set_position(frame, 1);
    mlt_frame_push_get_image(frame, testImage);
    return frame;
}

enum BareOutcome {
    RENDERED,  /* a mix of the two pictures where B has samples, the A picture (value 16) elsewhere */
    ANY_IMAGE, /* MLT's stand-in for a failed image, whatever the transition made of it */
};

struct BareCase {
    const char *what;
    int aWidth, aHeight, aFail, bWidth, bHeight, bFail;
    enum BareOutcome outcome;
};

/* The module's warnings (they say what is "shown unchanged"), counted as
 * MLT logs them; every line still goes to stderr. */
static int unchangedWarnings;

static void countWarnings(void *service, int level, const char *format, va_list args) {
    (void)service;
    char line[1024];
    va_list copy;
    va_copy(copy, args);
    vsnprintf(line, sizeof line, format, copy);
    va_end(copy);
    if (level <= MLT_LOG_WARNING && strstr(line, "shown unchanged")) ++unchangedWarnings;
    if (level <= mlt_log_get_level()) fputs(line, stderr);
}

/* A transition warns once for each kind of fault, not once per frame:
 * three frames whose B picture comes in rgb (a frame without MLT's
 * converter keeps it so), then three whose A picture does, through one
 * transition give two warnings, one of each. */
static int warnsOnce(const char *name) {
    mlt_profile profile = mlt_profile_init(NULL);
    mlt_transition transition = mlt_factory_transition(profile, name, NULL);
    if (!transition) return failWith("no such transition", name);
    mlt_transition_set_in_and_out(transition, 0, 2);
    mlt_log_set_callback(countWarnings);
    unchangedWarnings = 0;
    int failures = 0;
    for (int rgbFrame = 0; rgbFrame < 2; ++rgbFrame) { /* the B frame, then the A frame */
        for (int position = 0; position < 3; ++position) {
            mlt_frame a = testFrame(16, 16, 16, 0);
            mlt_frame b = testFrame(16, 16, 235, 0);
            mlt_properties_set_int(MLT_FRAME_PROPERTIES(rgbFrame ? a : b), "test.rgb", 1);
            mlt_frame_set_position(a, position);
            mlt_frame mixed = mlt_transition_process(transition, a, b);
            uint8_t *image = NULL;
            mlt_image_format format = mlt_image_yuv420p;
            int width = 16, height = 16;
            mlt_frame_get_image(mixed, &image, &format, &width, &height, 0);
            mlt_frame_close(b);
            mlt_frame_close(a);
        }
        const int ok = unchangedWarnings == rgbFrame + 1;
        printf("%s frame in rgb, three frames of one transition: %d warning%s in all%s\n", rgbFrame ? "then the A" : "B",
               unchangedWarnings, unchangedWarnings == 1 ? "" : "s",
               ok ? ", as expected" : rgbFrame ? ", WRONG (two expected)" : ", WRONG (one expected)");
        failures += !ok;
    }
    mlt_transition_close(transition);
    mlt_profile_close(profile);
    return failures ? 1 : 0;
}

/* Every case must give an image of the A frame's size without an error:
 * MLT itself stands in a test picture for an image that fails.  A B frame
 * of another size is fitted to A's picture: mixed where it has samples. */
static int runBare(mlt_profile profile, const char *name) {
    static const struct BareCase cases[] = {
        {"B frame whose image fails", 16, 16, 0, 16, 16, 1, ANY_IMAGE},
        {"A frame whose image fails", 16, 16, 1, 16, 16, 0, ANY_IMAGE},
        {"zero-size pictures", 0, 0, 0, 0, 0, 0, ANY_IMAGE},
        {"odd size", 15, 9, 0, 15, 9, 0, RENDERED},
        {"B frame smaller than A", 16, 16, 0, 8, 6, 0, RENDERED},
        {"B frame larger than A", 16, 16, 0, 24, 20, 0, RENDERED},
        {"B frame one row short of an odd A", 15, 9, 0, 14, 8, 0, RENDERED},
        {"both frames usable", 16, 16, 0, 16, 16, 0, RENDERED},
    };
    int failures = 0;
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const struct BareCase *c = &cases[i];
        mlt_transition transition = mlt_factory_transition(profile, name, NULL);
        if (!transition) return failWith("no such transition", name);
        mlt_transition_set_in_and_out(transition, 0, 2);
        mlt_frame a = testFrame(c->aWidth, c->aHeight, 16, c->aFail);
        mlt_frame b = testFrame(c->bWidth, c->bHeight, 235, c->bFail);
        mlt_frame mixed = mlt_transition_process(transition, a, b);
        uint8_t *image = NULL;
        mlt_image_format format = mlt_image_yuv420p;
        int width = c->aWidth, height = c->aHeight;
        const int error = mlt_frame_get_image(mixed, &image, &format, &width, &height, 0);
        int ok = !error && image;
        if (ok && c->outcome == RENDERED) {
            ok = width == c->aWidth && height == c->aHeight;
            for (int y = 0; ok && y < height; ++y)
                for (int x = 0; ok && x < width; ++x)
                    ok = (image[y * width + x] != 16) == (x < c->bWidth && y < c->bHeight);
        }
        printf("%s: %s\n", c->what, ok ? "as expected" : "WRONG");
        failures += !ok;
        mlt_frame_close(b);
        mlt_frame_close(a);
        mlt_transition_close(transition);
    }
    failures += warnsOnce(name);
    return failures ? 1 : 0;
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: see the head of mlt_mix_host.c\n");
        return 2;
    }
    if (!mlt_factory_init(NULL)) return failWith("MLT does not start", NULL);
    mlt_profile profile = mlt_profile_init(NULL);
    const char *mode = argv[1];
    int status = 2;
    if (!strcmp(mode, "bare") && argc == 3) {
        status = runBare(profile, argv[2]);
    } else if (!strcmp(mode, "clip") && argc >= 6) {
        mlt_producer clip = openClip(profile, argv[2]);
        if (!clip) return failWith("cannot open", argv[2]);
        mlt_profile_from_producer(profile, clip);
        mlt_producer_close(clip);
        clip = openClip(profile, argv[2]);
        status = runClip(profile, clip, atoi(argv[3]), atoi(argv[4]), argv[5], argc - 6, argv + 6);
        mlt_producer_close(clip);
    } else if ((!strcmp(mode, "mix") && argc >= 7) || (!strcmp(mode, "tracks") && argc == 7) ||
               (!strcmp(mode, "drop") && argc == 9)) {
        mlt_producer a = openClip(profile, argv[2]);
        if (!a) return failWith("cannot open", argv[2]);
        mlt_profile_from_producer(profile, a);
        mlt_producer_close(a);
        a = openClip(profile, argv[2]);
        mlt_producer b = openClip(profile, argv[3]);
        if (!a || !b) return failWith("cannot open the clips", NULL);
        if (!strcmp(mode, "mix"))
            status = runMix(profile, a, b, atoi(argv[4]), argv[5], argv[6], argc - 7, argv + 7);
        else if (!strcmp(mode, "drop"))
            status = runDrop(profile, a, b, argv[4], atoi(argv[5]), atoi(argv[6]), argv[7], argv[8]);
        else
            status = runTracks(profile, a, b, argv[4], atoi(argv[5]), argv[6]);
        mlt_producer_close(b);
        mlt_producer_close(a);
    } else {
        fprintf(stderr, "usage: see the head of mlt_mix_host.c\n");
    }
    mlt_profile_close(profile);
    mlt_factory_close();
    return status;
}
