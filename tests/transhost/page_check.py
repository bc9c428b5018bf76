#!/usr/bin/env python3
"""Opens a page in headless chromium, waits until the page's own image check
has settled (<body data-images> no longer "pending") and prints its verdict,
e.g. "ok: all 10 images loaded"; with a screenshot path, also saves a PNG of
the whole page.  Chromium is driven over its DevTools pipe (file descriptors
3 and 4, JSON messages ended by NUL), so the wait is real time: the headless
--dump-dom would print the page before Chromium has decoded every image.

    page_check.py PAGE SCREENSHOT|- CHROMIUM [CHROMIUM-ARGS...]
Exit 0 with a verdict printed; 1 when the page could not be checked.
"""
import base64
import fcntl
import json
import os
import select
import subprocess
import sys
import time

TIMEOUT_SECONDS = 60
VERDICT = """new Promise(settled => {
  const poll = () => document.body.dataset.images === 'pending'
      ? setTimeout(poll, 50)
      : settled(document.body.dataset.images + ': ' + document.getElementById('image-check').textContent);
  poll();
})"""


class Browser:
    def __init__(self, command):
        read_end, self.to_browser = os.pipe()
        self.from_browser, write_end = os.pipe()
        # The child's ends, first moved above 3 and 4 so that placing one
        # cannot overwrite the other.
        to_browser_read = fcntl.fcntl(read_end, fcntl.F_DUPFD_CLOEXEC, 10)
        from_browser_write = fcntl.fcntl(write_end, fcntl.F_DUPFD_CLOEXEC, 10)
        os.close(read_end)
        os.close(write_end)

        # They become the child's fds 3 and 4, open across exec (close_fds
        # would close them again after preexec_fn).
        def wire():
            os.dup2(to_browser_read, 3)
            os.dup2(from_browser_write, 4)
        self.process = subprocess.Popen(command + ["--remote-debugging-pipe"], preexec_fn=wire, close_fds=False,
                                        stdout=subprocess.DEVNULL)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.buffer = b""
        self.next_id = 0
        self.deadline = time.monotonic() + TIMEOUT_SECONDS

    def receive(self):
        while b"\0" not in self.buffer:
            left = self.deadline - time.monotonic()
            if left <= 0 or not select.select([self.from_browser], [], [], left)[0]:
                raise RuntimeError("chromium did not answer within %d s" % TIMEOUT_SECONDS)
            chunk = os.read(self.from_browser, 1 << 16)
            if not chunk:
                raise RuntimeError("chromium closed its DevTools pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, session=None, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            reply = self.receive()
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise RuntimeError("%s: %s" % (method, reply["error"].get("message")))
                return reply["result"]

    def wait_for(self, event, session):
        while True:
            message = self.receive()
            if message.get("method") == event and message.get("sessionId") == session:
                return message

    def close(self):
        try:
            self.call("Browser.close")
        except (RuntimeError, OSError):
            pass
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()


def main():
    page, screenshot, command = sys.argv[1], sys.argv[2], sys.argv[3:]
    browser = Browser(command)
    try:
        target = browser.call("Target.createTarget", url="about:blank")["targetId"]
        session = browser.call("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]
        browser.call("Page.enable", session)
        browser.call("Page.navigate", session, url="file://" + os.path.abspath(page))
        browser.wait_for("Page.loadEventFired", session)
        verdict = browser.call("Runtime.evaluate", session, expression=VERDICT, awaitPromise=True,
                               returnByValue=True)["result"]["value"]
        if screenshot != "-":
            size = browser.call("Page.getLayoutMetrics", session)["cssContentSize"]
            shot = browser.call("Page.captureScreenshot", session, format="png", captureBeyondViewport=True,
                                clip={"x": 0, "y": 0, "width": size["width"], "height": size["height"], "scale": 1})
            with open(screenshot, "wb") as out:
                out.write(base64.b64decode(shot["data"]))
    except (RuntimeError, KeyError) as error:
        print("cannot check %s: %s" % (page, error))
        return 1
    finally:
        browser.close()
    print(verdict)
    return 0


if __name__ == "__main__":
    sys.exit(main())
