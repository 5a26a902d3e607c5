// SPDX-License-Identifier: GPL-3.0-or-later
/* Starts a program on the X display in $DISPLAY and tells when its first top-level
 * window is mapped and when that window is first drawn into (the first DAMAGE report
 * after the map: the program's first frame reaching the server).
 *
 *   xlaunch [--min-size PIXELS] -- PROGRAM ARGS...
 *
 * Prints on standard output, one line each, as soon as they are known:
 *   pid N        the program's process id
 *   map MS WIN   milliseconds from just before fork/exec to the MapNotify, and the window
 *   paint MS     milliseconds from the same moment to the first damage after the map
 *                that the program made (not the server's background fill at the map)
 * then stays until the program ends and exits with its status. Windows smaller than
 * --min-size (default 40) in either direction are not counted: Qt, GTK and Xlib
 * programs make small helper windows of their own. Meant for a display with no window
 * manager and no other clients, where every new child of the root is the program's. */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double nowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static pid_t child;

static void forward(int sig)
{
    if (child > 0)
        kill(child, sig);
}

int main(int argc, char **argv)
{
    int minSize = 40;
    int first = 1;
    while (first < argc && strcmp(argv[first], "--") != 0) {
        if (strcmp(argv[first], "--min-size") == 0 && first + 1 < argc) {
            minSize = atoi(argv[first + 1]);
            first += 2;
        } else {
            fprintf(stderr, "usage: xlaunch [--min-size PIXELS] -- PROGRAM ARGS...\n");
            return 2;
        }
    }
    if (first + 1 >= argc) {
        fprintf(stderr, "usage: xlaunch [--min-size PIXELS] -- PROGRAM ARGS...\n");
        return 2;
    }
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "xlaunch: cannot open display\n");
        return 2;
    }
    int damageEvent = 0, damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        fprintf(stderr, "xlaunch: the display has no DAMAGE extension\n");
        return 2;
    }
    Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const double start = nowMs();
    child = fork();
    if (child == 0) {
        close(ConnectionNumber(display));
        execvp(argv[first + 1], argv + first + 1);
        _exit(127);
    }
    if (child < 0) {
        perror("fork");
        return 2;
    }
    signal(SIGTERM, forward);
    signal(SIGINT, forward);
    printf("pid %d\n", (int)child);
    fflush(stdout);

    Window mapped = 0;
    int painted = 0;
    /* Events that came in with the MapNotify: a damage among them is the server filling
     * the window's background as it maps it, not the program drawing. */
    int sameBatch = 0;
    const int fd = ConnectionNumber(display);
    while (!painted) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        if (!XPending(display)) {
            fd_set in;
            FD_ZERO(&in);
            FD_SET(fd, &in);
            struct timeval pause = {0, 20000};
            select(fd + 1, &in, NULL, NULL, &pause);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        const int withMap = sameBatch > 0;
        if (sameBatch > 0)
            --sameBatch;
        if (event.type == CreateNotify && event.xcreatewindow.parent == root) {
            /* Asked for at once, before the program can map and draw. */
            XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
        } else if (event.type == MapNotify && event.xmap.event == root && !mapped) {
            XWindowAttributes a;
            if (XGetWindowAttributes(display, event.xmap.window, &a) && a.width >= minSize && a.height >= minSize
                && !a.override_redirect) {
                mapped = event.xmap.window;
                sameBatch = XEventsQueued(display, QueuedAlready);
                printf("map %.2f 0x%lx\n", nowMs() - start, (unsigned long)mapped);
                fflush(stdout);
            }
        } else if (event.type == damageEvent + XDamageNotify) {
            const XDamageNotifyEvent *d = (const XDamageNotifyEvent *)&event;
            XDamageSubtract(display, d->damage, None, None);
            if (mapped && d->drawable == mapped && !withMap) {
                printf("paint %.2f\n", nowMs() - start);
                fflush(stdout);
                painted = 1;
            }
        }
    }
    XCloseDisplay(display);
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
