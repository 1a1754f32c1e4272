// winshot: waits for a top-level window with the given title on the X display and saves a PNG of it.
//   winshot TITLE OUT.png [--timeout SECONDS] [--settle MS]
// Ends 0 when the picture was saved, 1 when no such window showed up in time, 2 on bad arguments.
#include <QImage>
#include <QString>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// Windows come and go while the tree is walked: a window that vanished is simply not the one.
int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

// Prefers the UTF-8 _NET_WM_NAME property, reading up to 1024 32-bit units (4096 bytes). It falls
// back to the older WM_NAME through XFetchName only when that read fails or yields no data, and
// returns an empty string when neither is set.
QString windowTitle(Display* display, Window window) {
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QString title;
    if (XGetWindowProperty(display, window, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        title = QString::fromUtf8(reinterpret_cast<const char*>(data), int(count));
        XFree(data);
        return title;
    }
    char* name = nullptr;
    if (XFetchName(display, window, &name) && name) {
        title = QString::fromLocal8Bit(name);
        XFree(name);
    }
    return title;
}

// Depth-first search: a viewable child whose title matches is returned; any other child has its
// own subtree searched. The loop stops at the first hit, so earlier siblings win. Returns 0 when
// nothing matches or when XQueryTree fails, as it does for a window that has just vanished.
Window findWindow(Display* display, Window parent, const QString& title) {
    Window root = 0, up = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
            windowTitle(display, children[i]) == title)
            found = children[i];
        else
            found = findWindow(display, children[i], title);
    }
    // The child list belongs to the caller of XQueryTree and is freed even when a match ended the
    // loop early.
    if (children)
        XFree(children);
    return found;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: winshot TITLE OUT.png [--timeout SECONDS] [--settle MS]\n", stderr);
        return 2;
    }
    const QString title = QString::fromLocal8Bit(argv[1]);
    const QString out = QString::fromLocal8Bit(argv[2]);
    int timeout = 60, settle = 1500;
    // Options are read in pairs starting at argv[3]. An unknown flag is skipped along with its
    // value, a trailing flag with no value is ignored, and atoi turns a non-number into 0.
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--timeout") == 0)
            timeout = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--settle") == 0)
            settle = std::atoi(argv[i + 1]);
    }
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fputs("winshot: cannot open the display\n", stderr);
        return 1;
    }
    // Without this handler, an X error from a window destroyed mid-walk would reach the default
    // handler, which ends the process.
    XSetErrorHandler(ignoreErrors);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
    // Found, then given time to paint, then found again (a window may be made anew meanwhile).
    XImage* image = nullptr;
    XWindowAttributes attributes{};
    bool waited = false;
    while (!image) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "winshot: no window \"%s\" within %d s\n", argv[1], timeout);
            XCloseDisplay(display);
            return 1;
        }
        // Every pass searches from the root again. With the default settle, the window is found,
        // the program sleeps 1500 ms, and only the window found on the following pass is captured.
        const Window window = findWindow(display, DefaultRootWindow(display), title);
        if (!window) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            continue;
        }
        if (!waited) {
            waited = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(settle));
            continue;
        }
        int x = 0, y = 0;
        Window child = 0;
        // A zero-sized window or a failed translation just sends the loop round again; the
        // deadline check at the top still bounds it.
        if (!XGetWindowAttributes(display, window, &attributes) || attributes.width <= 0 || attributes.height <= 0 ||
            !XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
            continue;
        // XGetImage returns null on failure, which keeps the loop going.
        image = XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(attributes.height), AllPlanes,
                          ZPixmap);
    }
    QImage picture(attributes.width, attributes.height, QImage::Format_RGB32);
    // Each raw pixel value is taken as 0xRRGGBB and ORed with 0xFF000000 so that alpha is fully
    // opaque.
    for (int row = 0; row < attributes.height; ++row)
        for (int col = 0; col < attributes.width; ++col)
            picture.setPixel(col, row, QRgb(XGetPixel(image, col, row)) | 0xFF000000u);
    // The XImage is released before saving; the QImage holds its own copy of the pixels.
    XDestroyImage(image);
    XCloseDisplay(display);
    // A write failure also ends with 1, the same code as a window that never appeared.
    if (!picture.save(out, "PNG")) {
        std::fprintf(stderr, "winshot: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
