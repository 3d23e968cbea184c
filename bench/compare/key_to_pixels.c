/* Key-to-pixels latency of a program's window under X11, and the share of the window it redraws per key.
 *
 *   key_to_pixels WINDOW-ID KEYSYM COUNT GAP_MS
 *
 * Focuses the window, types one untimed key to find the row that a key changes (the rows whose pixels differ
 * before and after it), then types the key COUNT times, GAP_MS milliseconds apart, as XTest key events. For
 * each key it polls the pixels of that row every 0.5 ms from the key's press until they change, and collects
 * the rectangles the window reports as redrawn (X Damage) until the next key; a damage report wakes the poll
 * at once, so that the time is not rounded up to the polling period. Prints one line per key,
 *   key LATENCY_MS SHARE_PERCENT
 * then "median LATENCY_MS SHARE_PERCENT". The display comes from $DISPLAY. Keys closer together than the
 * caret's blink period keep a blinking caret steady, so that only the key changes the row. */
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <time.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static void sleep_ms(double ms) {
    if (ms <= 0) return;
    struct timespec t = {(time_t)(ms / 1e3), (long)((ms - (double)(time_t)(ms / 1e3) * 1e3) * 1e6)};
    nanosleep(&t, NULL);
}

static int compare_doubles(const void* a, const void* b) {
    double x = *(const double*)a, y = *(const double*)b;
    return (x > y) - (x < y);
}

static double median(double* v, int n) {
    qsort(v, (size_t)n, sizeof *v, compare_doubles);
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

static int damage_event_base;
static unsigned char* coverage; /* one byte per window pixel: redrawn since the last reset */
static int win_w, win_h;

/* Takes the window's damage reports from the queue, marking their rectangles in the coverage mask. */
static void collect_damage(Display* d) {
    while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type != damage_event_base + XDamageNotify) continue;
        const XDamageNotifyEvent* de = (const XDamageNotifyEvent*)&e;
        int x0 = de->area.x < 0 ? 0 : de->area.x, y0 = de->area.y < 0 ? 0 : de->area.y;
        int x1 = de->area.x + de->area.width, y1 = de->area.y + de->area.height;
        if (x1 > win_w) x1 = win_w;
        if (y1 > win_h) y1 = win_h;
        for (int y = y0; y < y1; ++y)
            if (x1 > x0) memset(coverage + (size_t)y * (size_t)win_w + (size_t)x0, 1, (size_t)(x1 - x0));
    }
}

static double coverage_share(void) {
    size_t n = 0, all = (size_t)win_w * (size_t)win_h;
    for (size_t i = 0; i < all; ++i) n += coverage[i];
    return 100.0 * (double)n / (double)all;
}

/* Sleeps until the server sends something (the window's damage reports arrive as it is drawn) or ms pass. */
static void wait_for_server(Display* d, double ms) {
    if (XPending(d)) return;
    struct pollfd fd = {ConnectionNumber(d), POLLIN, 0};
    const struct timespec t = {0, (long)(ms * 1e6)};
    ppoll(&fd, 1, &t, NULL);
}

static void key(Display* d, KeyCode code, Bool down) {
    XTestFakeKeyEvent(d, code, down, CurrentTime);
    XFlush(d);
}

int main(int argc, char** argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: key_to_pixels WINDOW-ID KEYSYM COUNT GAP_MS\n");
        return 2;
    }
    const Window w = (Window)strtoul(argv[1], NULL, 0);
    const KeySym sym = XStringToKeysym(argv[2]);
    const int count = atoi(argv[3]);
    const double gap = atof(argv[4]);
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "key_to_pixels: cannot open the display\n");
        return 1;
    }
    int ev, err, major, minor;
    if (!XTestQueryExtension(d, &ev, &err, &major, &minor) ||
        !XDamageQueryExtension(d, &damage_event_base, &err) || !XShmQueryExtension(d)) {
        fprintf(stderr, "key_to_pixels: the display lacks XTest, Damage or MIT-SHM\n");
        return 1;
    }
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(d, sym);
    if (code == 0 || count < 1) {
        fprintf(stderr, "key_to_pixels: no key %s, or no count\n", argv[2]);
        return 2;
    }
    XWindowAttributes wa;
    if (!XGetWindowAttributes(d, w, &wa) || wa.map_state != IsViewable) {
        fprintf(stderr, "key_to_pixels: window %s is not shown\n", argv[1]);
        return 1;
    }
    win_w = wa.width;
    win_h = wa.height;
    coverage = calloc((size_t)win_w * (size_t)win_h, 1);
    XSetInputFocus(d, w, RevertToParent, CurrentTime);
    XDamageCreate(d, w, XDamageReportRawRectangles);
    XSync(d, False);
    sleep_ms(100);

    /* The untimed key: the rows it changes are the ones polled afterwards. */
    XImage* before = XGetImage(d, w, 0, 0, (unsigned)win_w, (unsigned)win_h, AllPlanes, ZPixmap);
    key(d, code, True);
    key(d, code, False);
    sleep_ms(gap);
    XImage* after = XGetImage(d, w, 0, 0, (unsigned)win_w, (unsigned)win_h, AllPlanes, ZPixmap);
    if (!before || !after) {
        fprintf(stderr, "key_to_pixels: cannot read the window's pixels\n");
        return 1;
    }
    int top = -1, bottom = -1;
    for (int y = 0; y < win_h; ++y)
        for (int x = 0; x < win_w; ++x)
            if (XGetPixel(before, x, y) != XGetPixel(after, x, y)) {
                if (top < 0) top = y;
                bottom = y;
                break;
            }
    XDestroyImage(before);
    XDestroyImage(after);
    if (top < 0) {
        fprintf(stderr, "key_to_pixels: the key changed no pixel of the window\n");
        return 1;
    }
    const int band_h = bottom - top + 1;

    XShmSegmentInfo shm;
    XImage* band = XShmCreateImage(d, wa.visual, (unsigned)wa.depth, ZPixmap, NULL, &shm, (unsigned)win_w,
                                   (unsigned)band_h);
    shm.shmid = shmget(IPC_PRIVATE, (size_t)band->bytes_per_line * (size_t)band_h, IPC_CREAT | 0600);
    shm.shmaddr = band->data = shmat(shm.shmid, NULL, 0);
    shm.readOnly = False;
    XShmAttach(d, &shm);
    XSync(d, False);
    shmctl(shm.shmid, IPC_RMID, NULL);
    const size_t band_bytes = (size_t)band->bytes_per_line * (size_t)band_h;
    unsigned char* previous = malloc(band_bytes);

    double* latency = malloc(sizeof(double) * (size_t)count);
    double* share = malloc(sizeof(double) * (size_t)count);
    int timeouts = 0;
    for (int i = 0; i < count; ++i) {
        collect_damage(d);
        memset(coverage, 0, (size_t)win_w * (size_t)win_h);
        XShmGetImage(d, w, band, 0, top, AllPlanes);
        memcpy(previous, band->data, band_bytes);
        const double t0 = now_ms();
        key(d, code, True);
        double t1;
        for (;;) {
            XShmGetImage(d, w, band, 0, top, AllPlanes);
            t1 = now_ms();
            if (memcmp(previous, band->data, band_bytes) != 0) break;
            if (t1 - t0 > 2000) {
                ++timeouts;
                break;
            }
            wait_for_server(d, 0.5);
            collect_damage(d);
        }
        key(d, code, False);
        while (now_ms() < t0 + gap) {
            sleep_ms(1);
            collect_damage(d);
        }
        XSync(d, False);
        collect_damage(d);
        latency[i] = t1 - t0;
        share[i] = coverage_share();
        printf("key %.3f %.2f\n", latency[i], share[i]);
    }
    if (timeouts) {
        fprintf(stderr, "key_to_pixels: %d keys changed nothing within 2 s\n", timeouts);
        return 1;
    }
    printf("median %.3f %.2f\n", median(latency, count), median(share, count));
    XShmDetach(d, &shm);
    shmdt(shm.shmaddr);
    XCloseDisplay(d);
    return 0;
}
