/*
 * Builds the demo's HTML page as one string and writes it out in a single step. The fixed head
 * comes first, then a summary line, the notes, one section per entry, and a closing script that
 * checks the images in the browser. Text from entries and notes passes through the escaping
 * helper, while numbers go through a small printf-style formatter.
 */
#include "commands/demo_page.h"

#include <cstdio>

#include "hostkit/counted_text.h"
#include "io/output_file.h"

namespace transhost {
namespace {

// Works in one pass over the input, so the ampersands it adds are not escaped again: "<" gives
// "&lt;" and not "&amp;lt;". Both kinds of quote are replaced as well, which lets the result stand
// inside attribute values.
std::string escapeHtml(const std::string &text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

// Results longer than 255 characters are cut, so names, notes and file names of unknown length are
// joined as strings instead. Arguments go through C varargs, so a std::string has to be passed as
// c_str().
template <class... Args>
std::string format(const char *pattern, Args... args) {
    char text[256];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

// The body starts out as "pending"; the script at the end of the page changes that to "ok" or
// "broken", which a program driving a browser can read.
constexpr const char *kHead = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>fadetype transitions</title>
<style>
body { background: #1c1c20; color: #ebebeb; font: 15px/1.4 sans-serif; margin: 1.5em; }
h2 { margin: 1.5em 0 0.3em; }
.timing, .note, #image-check { color: #b8b8c0; margin: 0.2em 0; }
.broken { color: #ff8080; }
.views { display: flex; flex-wrap: wrap; gap: 1em; align-items: flex-start; }
figure { margin: 0; }
img { max-width: 100%; height: auto; background: #000; }
figcaption { color: #b8b8c0; font-size: 13px; }
</style>
</head>
<body data-images="pending">
)";

// Marks the page once every image has loaded and decoded, or names those
// that did not (decoding is asked for after the load event: Chromium may
// never settle a decode asked for while its image still loads).
constexpr const char *kImageCheck = R"(<script>
window.addEventListener('load', () => {
  Promise.all(Array.from(document.images, image =>
      image.decode().then(() => image.naturalWidth > 0, () => false)
          .then(fine => fine ? null : image.getAttribute('src'))))
    .then(results => {
      const broken = results.filter(src => src !== null);
      const check = document.getElementById('image-check');
      document.body.dataset.images = broken.length ? 'broken' : 'ok';
      check.textContent = broken.length ? 'images that did not load: ' + broken.join(', ')
                                        : 'all ' + results.length + ' images loaded';
      if (broken.length) check.className = 'broken';
    });
});
</script>
</body>
</html>
)";

// Each optional part depends on its file name being non-empty. The names are used as relative
// links, so the files have to lie in the page's own folder.
std::string entryHtml(const DemoPageEntry &e) {
    std::string html = "<section>\n<h2>" + escapeHtml(e.name) + format(" <small>(transition %d)</small></h2>\n", e.index);
    html += format("<p class=\"timing\">render: %s in %.3f s (%.1f fps, %s)",
                   hostkit::countedText(e.render.frames, "frame").c_str(), e.render.seconds, e.render.framesPerSecond,
                   hostkit::countedText(e.render.threads, "thread").c_str());
    if (!e.animationFile.empty())
        html += format("; animation: %s encoded in %.2f s", hostkit::countedText(e.animationFrames, "frame").c_str(),
                       e.animationSeconds);
    if (!e.streamFile.empty()) html += "; stream: <a href=\"" + escapeHtml(e.streamFile) + "\">" + escapeHtml(e.streamFile) + "</a>";
    html += "</p>\n<div class=\"views\">\n";
    if (!e.animationFile.empty())
        html += "<figure><img src=\"" + escapeHtml(e.animationFile) + "\" alt=\"" + escapeHtml(e.name) + ", animated\"" +
                format(" width=\"%d\" height=\"%d\">", e.animationSize.width, e.animationSize.height) +
                "<figcaption>animation (loops)</figcaption></figure>\n";
    if (!e.sheetFile.empty())
        html += "<figure><img src=\"" + escapeHtml(e.sheetFile) + "\" alt=\"" + escapeHtml(e.name) +
                ", contact sheet\"><figcaption>contact sheet</figcaption></figure>\n";
    return html + "</div>\n</section>\n";
}

}  // namespace

void writeDemoPage(const std::string &path, const DemoPage &page) {
    std::string html = kHead;
    html += format("<h1>fadetype: %s</h1>\n",
                   hostkit::countedText(static_cast<int64_t>(page.entries.size()), "transition").c_str());
    // The cast keeps the rate from being divided as integers: 30000/1001 prints as 29.97, and 25/1
    // as 25.
    html += format("<p class=\"note\">From colour bars to a moving pattern: %s of %dx%d at %.4g fps, "
                   "rendered by transhost.</p>\n",
                   hostkit::countedText(page.frames, "frame").c_str(), page.size.width, page.size.height,
                   static_cast<double>(page.rate.num) / page.rate.den);
    for (const std::string &note : page.notes) html += "<p class=\"note\">" + escapeHtml(note) + "</p>\n";
    html += "<p id=\"image-check\">checking the images&hellip;</p>\n";
    for (const DemoPageEntry &e : page.entries) html += entryHtml(e);
    // This also closes the body and the document, so nothing may be appended after it.
    html += kImageCheck;
    // Opened only once the whole page is in memory, so an error while building it happens before
    // the output is touched.
    OutputFile out(path);
    out.write(reinterpret_cast<const uint8_t *>(html.data()), html.size());
    out.commit();
}

}  // namespace transhost
