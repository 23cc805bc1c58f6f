// paint-watch: launches a program and times, from the launch, when its
// window first shows a painted page and when text is painted in a region
// of it. It reads the X display's pixels every 30 ms, which a screenshot
// tool spawned per frame cannot do.
//
//   paint-watch X Y WIDTH HEIGHT -- PROGRAM [ARGS...]
//
// The region is in root-window pixels. It counts as painted once most of
// it is light (a page, not the display's black root), and as holding text
// once it also has at least kTextPixels dark pixels, some lines of type.
// Prints "painted MS" and "text MS" (milliseconds from the launch) on
// standard output, then ends the program and exits 0; exits 1 when no text
// came within 60 seconds. The program inherits the environment, DISPLAY
// included.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr long kPollMs = 30;
constexpr long kGiveUpMs = 60000;
// About three lines of body text at the reader's size.
constexpr long kTextPixels = 3000;

double NowMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Counts {
  long light = 0;
  long dark = 0;
};

// Light and dark pixels of the region, by luma; mid tones count as neither.
Counts Count(Display* display, Window root, int x, int y, int width, int height) {
  Counts counts;
  XImage* image = XGetImage(display, root, x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return counts;
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      const unsigned long pixel = XGetPixel(image, col, row);
      const long r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
      const long luma = (299 * r + 587 * g + 114 * b) / 1000;
      if (luma >= 200) ++counts.light;
      else if (luma < 110) ++counts.dark;
    }
  }
  XDestroyImage(image);
  return counts;
}

int Usage() {
  std::fprintf(stderr, "usage: paint-watch X Y WIDTH HEIGHT -- PROGRAM [ARGS...]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 7 || std::string(argv[5]) != "--") return Usage();
  const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
  const int width = std::atoi(argv[3]), height = std::atoi(argv[4]);
  if (width <= 0 || height <= 0) return Usage();

  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "paint-watch: cannot open the display\n");
    return 2;
  }
  const Window root = DefaultRootWindow(display);
  const long area = static_cast<long>(width) * height;

  const double start = NowMs();
  const pid_t child = fork();
  if (child == 0) {
    execvp(argv[6], argv + 6);
    _exit(127);
  }
  if (child < 0) return 2;

  bool painted = false;
  int status = 1;
  for (double now = start; now - start < kGiveUpMs; now = NowMs()) {
    const Counts counts = Count(display, root, x, y, width, height);
    const double ms = NowMs() - start;
    if (!painted && counts.light * 2 > area) {
      painted = true;
      std::printf("painted %.0f\n", ms);
    }
    if (painted && counts.dark >= kTextPixels) {
      std::printf("text %.0f\n", ms);
      status = 0;
      break;
    }
    if (waitpid(child, nullptr, WNOHANG) == child) break;
    const double next = now + kPollMs - NowMs();
    if (next > 0) usleep(static_cast<useconds_t>(next * 1000));
  }
  std::fflush(stdout);
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  XCloseDisplay(display);
  return status;
}
