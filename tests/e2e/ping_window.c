/* Asks an X11 window "are you alive" the way a desktop does before it offers to kill a program that is not
 * responding: a _NET_WM_PING message, which the program answers by sending it back to the root window.
 * Pings again as soon as each answer comes, for SECONDS seconds, and prints the longest wait for an answer
 * in milliseconds (a wait still open at the end counts as it stands).
 * Usage: ping_window WINDOW-ID SECONDS   (the display comes from $DISPLAY) */
#include <X11/Xlib.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static long nowMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: ping_window WINDOW-ID SECONDS\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "ping_window: cannot open display\n");
        return 1;
    }
    const Window window = (Window)strtoul(argv[1], NULL, 0);
    const Window root = DefaultRootWindow(display);
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    /* Answers go to the root window with one of these masks, depending on the program. */
    XSelectInput(display, root, StructureNotifyMask | SubstructureNotifyMask);
    const long end = nowMs() + 1000 * atol(argv[2]);
    long longest = 0;
    long serial = 1;
    while (nowMs() < end) {
        XEvent event;
        memset(&event, 0, sizeof event);
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long)ping;
        event.xclient.data.l[1] = serial; /* stands for the time stamp, so that each answer is known */
        event.xclient.data.l[2] = (long)window;
        XSendEvent(display, window, False, NoEventMask, &event);
        XFlush(display);
        const long sent = nowMs();
        int answered = 0;
        while (!answered && nowMs() < end) {
            while (XPending(display)) {
                XEvent in;
                XNextEvent(display, &in);
                if (in.type == ClientMessage && in.xclient.message_type == protocols &&
                    (Atom)in.xclient.data.l[0] == ping && in.xclient.data.l[1] == serial)
                    answered = 1;
            }
            if (!answered) {
                struct pollfd p = {ConnectionNumber(display), POLLIN, 0};
                poll(&p, 1, 10);
            }
        }
        const long waited = nowMs() - sent;
        if (waited > longest) longest = waited;
        ++serial;
        if (answered) {
            struct pollfd none = {-1, 0, 0};
            poll(&none, 0, 20);
        }
    }
    printf("%ld\n", longest);
    XCloseDisplay(display);
    return 0;
}
