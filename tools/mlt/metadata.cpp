/*
 * Builds the property tree by which MLT describes one transition to its users, filled from the
 * catalogue entry that was registered with the callback. The tree is nested: lists are child
 * property sets keyed by index, and each child belongs to the set it hangs on, so closing the root
 * frees everything below it. Nothing is kept between calls.
 */
#include "metadata.h"

#include <string>

#include "registry.h"

namespace mltfadetype {
namespace {

// A YAML sequence in MLT's properties: a child list keyed "0", "1", ...
mlt_properties addSequence(mlt_properties parent, const char *key) {
    mlt_properties sequence = mlt_properties_new();
    // The parent owns the child from here on and closes it through the destructor, so the returned
    // pointer is only borrowed: fill it, but never close it.
    mlt_properties_set_data(parent, key, sequence, 0, reinterpret_cast<mlt_destructor>(mlt_properties_close), nullptr);
    return sequence;
}

void describeReverse(mlt_properties parameters) {
    mlt_properties reverse = mlt_properties_new();
    mlt_properties_set(reverse, "identifier", "reverse");
    mlt_properties_set(reverse, "title", "Reverse");
    mlt_properties_set(reverse, "type", "boolean");
    mlt_properties_set(reverse, "mutable", "yes");
    mlt_properties_set(reverse, "default", "0");
    mlt_properties_set(reverse, "widget", "checkbox");
    mlt_properties_set(reverse, "description",
                       "Set to 1 to go from the B track to the A track instead of from A to B.");
    // Key "0" makes this the first item of the parameter list; a further parameter needs the next
    // index, or it would replace this one.
    mlt_properties_set_data(parameters, "0", reverse, 0, reinterpret_cast<mlt_destructor>(mlt_properties_close),
                            nullptr);
}

}  // namespace

mlt_properties transitionMetadata(mlt_service_type, const char *, void *data) {
    // The pointer must be the MltTransition given at registration, as the cast cannot check it.
    const auto *transition = static_cast<const MltTransition *>(data);
    mlt_properties metadata = mlt_properties_new();
    mlt_properties_set(metadata, "schema_version", "7.0");
    mlt_properties_set(metadata, "type", "transition");
    mlt_properties_set(metadata, "identifier", transition->service.c_str());
    mlt_properties_set(metadata, "title", transition->entry.name.c_str());
    mlt_properties_set(metadata, "version", FADETYPE_VERSION);
    mlt_properties_set(metadata, "language", "en");
    mlt_properties_set(metadata, "creator", "fadetype");
    const std::string description =
        "The " + transition->entry.name +
        " transition of the fadetype module (identifier " + transition->entry.id +
        "): a video transition from the A track to the B track over the transition's in and out "
        "points, rendered in 8-bit planar YUV 4:2:0.";
    // mlt_properties_set keeps its own copy of the text, so the local string may go when the
    // function returns.
    mlt_properties_set(metadata, "description", description.c_str());
    mlt_properties_set(addSequence(metadata, "tags"), "0", "Video");
    describeReverse(addSequence(metadata, "parameters"));
    return metadata;
}

}  // namespace mltfadetype
