// From the start of the program to its start dialog shown and painted, as
// the user waits for it, beside two plain Qt Widgets programs
// (startup_floor.cpp): the floor, which shows the same main window and
// dialog, and a hello-world (an empty main window and a dialog with one line
// of text). The three are started the same way and in turn, so that all meet
// the same load.
//
// Needs an X server in DISPLAY (an Xvfb) with the DAMAGE extension. A start
// is timed from the spawn of the process to the last drawing into the dialog
// before it stays unchanged for kSettle; the main window to its first
// drawing. Its full paints are the area drawn into it over its visible area
// (the part the dialog does not cover), up to the dialog settled. Pin the
// run where it matters, e.g.
//   taskset -c 5 Xvfb :16 &  DISPLAY=:16 taskset -c 6,7 hmizeb_startup_bench
// Each program runs with HOME in a folder of its own; hmizeb is started and
// closed once first, as a user would, so that its profile exists.
// HMIZEB_BENCH_PROGRAM names another build of hmizeb to time (e.g. a copy
// of an earlier one, to compare before and after in turn).
#include <benchmark/benchmark.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kSettle = std::chrono::milliseconds(300);
constexpr auto kDeadline = std::chrono::seconds(20);
const char* const kDialogTitle = "Добро пожаловать";

double MsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Start {
  std::string error;      // empty: the dialog was shown
  double mainMs = 0;      // the main window's first drawing
  double dialogMs = 0;    // the dialog's last drawing before it settled
  double mainPaints = 0;  // area drawn into the main window over its visible area
};

// A process started with its own HOME, ended when the object goes.
class Process {
 public:
  Process(const std::string& program, const char* option, const std::string& home) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("HOME=", 0) == 0 || entry.rfind("XDG_CONFIG_HOME=", 0) == 0) continue;
      env.push_back(entry);
    }
    env.push_back("HOME=" + home);
    env.push_back("XDG_CONFIG_HOME=" + home + "/.config");
    env.push_back("QT_QPA_PLATFORM=xcb");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string arg0 = program;
    std::string arg1 = option ? option : "";
    char* argv[] = {arg0.data(), option ? arg1.data() : nullptr, nullptr};
    if (posix_spawn(&m_pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) m_pid = -1;
  }
  ~Process() { Kill(); }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool Started() const { return m_pid > 0; }
  void Kill() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }
  // Waits (bounded) for the process to end by itself; false when it did not.
  bool Ended(std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (m_pid > 0 && Clock::now() < until) {
      if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
        m_pid = -1;
        return true;
      }
      ::usleep(5000);
    }
    return m_pid <= 0;
  }

 private:
  pid_t m_pid = -1;
};

int IgnoreXErrors(Display*, XErrorEvent*) { return 0; }  // windows of ended processes

// Watches the top-level windows of the screen: creation, mapping and every
// drawing into them (DAMAGE, raw rectangles).
class Screen {
 public:
  Screen() {
    m_dpy = XOpenDisplay(nullptr);
    if (!m_dpy) return;
    int error = 0;
    if (!XDamageQueryExtension(m_dpy, &m_damageEvent, &error)) {
      XCloseDisplay(m_dpy);
      m_dpy = nullptr;
      return;
    }
    XSetErrorHandler(IgnoreXErrors);
    m_root = DefaultRootWindow(m_dpy);
    XSelectInput(m_dpy, m_root, SubstructureNotifyMask);
    m_netWmName = XInternAtom(m_dpy, "_NET_WM_NAME", False);
    m_utf8 = XInternAtom(m_dpy, "UTF8_STRING", False);
    m_protocols = XInternAtom(m_dpy, "WM_PROTOCOLS", False);
    m_delete = XInternAtom(m_dpy, "WM_DELETE_WINDOW", False);
    XSync(m_dpy, False);
  }
  ~Screen() {
    if (m_dpy) XCloseDisplay(m_dpy);
  }
  bool Open() const { return m_dpy != nullptr; }

  // Starts `program` and follows it until its dialog has settled. With
  // `closeAfter` the dialog and then the main window are closed as by their
  // close buttons and the program is left to end by itself.
  Start Run(const std::string& program, const char* option, const std::string& home, bool closeAfter = false) {
    Start result;
    Forget();
    const Clock::time_point t0 = Clock::now();
    Process process(program, option, home);
    if (!process.Started()) {
      result.error = "cannot start " + program;
      return result;
    }
    Window main = 0, dialog = 0;
    double mainArea = 0;
    const auto deadline = t0 + kDeadline;
    for (;;) {
      while (XPending(m_dpy)) {
        XEvent e;
        XNextEvent(m_dpy, &e);
        const Clock::time_point now = Clock::now();
        if (e.type == CreateNotify && e.xcreatewindow.parent == m_root) {
          Top& top = m_tops[e.xcreatewindow.window];
          top.width = e.xcreatewindow.width;
          top.height = e.xcreatewindow.height;
          XDamageCreate(m_dpy, e.xcreatewindow.window, XDamageReportRawRectangles);
        } else if (e.type == ConfigureNotify && m_tops.count(e.xconfigure.window)) {
          m_tops[e.xconfigure.window].width = e.xconfigure.width;
          m_tops[e.xconfigure.window].height = e.xconfigure.height;
        } else if (e.type == MapNotify && m_tops.count(e.xmap.window)) {
          const Window w = e.xmap.window;
          m_tops[w].mapped = true;
          if (!dialog && TitleOf(w) == kDialogTitle) dialog = w;
          else if (!main && w != dialog) main = w;
        } else if (e.type == m_damageEvent + XDamageNotify) {
          const auto& d = *reinterpret_cast<XDamageNotifyEvent*>(&e);
          auto it = m_tops.find(d.drawable);
          if (it == m_tops.end() || !it->second.mapped) continue;
          Top& top = it->second;
          if (d.drawable == main && !top.drawn) result.mainMs = MsBetween(t0, now);
          if (d.drawable == main) mainArea += double(d.area.width) * d.area.height;
          top.lastDrawing = now;
          top.drawn = true;
        }
      }
      const Clock::time_point now = Clock::now();
      const Top* shown = dialog ? &m_tops[dialog] : nullptr;
      if (shown && shown->drawn && now - shown->lastDrawing >= kSettle) {
        result.dialogMs = MsBetween(t0, shown->lastDrawing);
        result.mainPaints = mainArea / VisibleArea(main, dialog);
        break;
      }
      if (now >= deadline) {
        result.error = dialog ? "the dialog was never drawn" : "no dialog appeared";
        return result;
      }
      const auto wait = shown && shown->drawn ? shown->lastDrawing + kSettle - now : deadline - now;
      pollfd fd{ConnectionNumber(m_dpy), POLLIN, 0};
      ::poll(&fd, 1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count()) + 1);
    }
    if (closeAfter) {
      Close(dialog);
      ::usleep(200000);
      Close(main);
      if (!process.Ended(std::chrono::seconds(10))) result.error = "the program did not end when closed";
    }
    return result;
  }

 private:
  struct Top {
    int width = 0;
    int height = 0;
    bool mapped = false;
    bool drawn = false;
    Clock::time_point lastDrawing;
  };

  void Forget() {
    XSync(m_dpy, False);
    while (XPending(m_dpy)) {
      XEvent e;
      XNextEvent(m_dpy, &e);
    }
    m_tops.clear();
  }

  // The area of `main` that `dialog` leaves visible, at least one pixel.
  double VisibleArea(Window main, Window dialog) {
    XWindowAttributes m{}, d{};
    if (!main || !XGetWindowAttributes(m_dpy, main, &m)) return 1;
    double area = double(m.width) * m.height;
    if (XGetWindowAttributes(m_dpy, dialog, &d)) {
      const int w = std::min(m.x + m.width, d.x + d.width) - std::max(m.x, d.x);
      const int h = std::min(m.y + m.height, d.y + d.height) - std::max(m.y, d.y);
      if (w > 0 && h > 0) area -= double(w) * h;
    }
    return std::max(area, 1.0);
  }

  std::string TitleOf(Window w) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(m_dpy, w, m_netWmName, 0, 256, False, m_utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
      title.assign(reinterpret_cast<char*>(data), count);
    }
    if (data) XFree(data);
    return title;
  }

  void Close(Window w) {
    if (!w) return;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = m_protocols;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(m_delete);
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_dpy, w, False, NoEventMask, &e);
    XFlush(m_dpy);
  }

  Display* m_dpy = nullptr;
  Window m_root = 0;
  int m_damageEvent = 0;
  Atom m_netWmName = None, m_utf8 = None, m_protocols = None, m_delete = None;
  std::map<Window, Top> m_tops;
};

std::string MakeHome(const char* name) {
  std::string dir = "/tmp/hmizeb_startup_bench_" + std::string(name) + "_XXXXXX";
  if (!::mkdtemp(dir.data())) return std::string();
  return dir;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The three programs in turn; the iteration's time is hmizeb's. The counters
// are medians over the iterations (a start that met a busy moment of the
// machine weighs no more than any other): each program's times and full
// paints, and hmizeb's ratios of those medians to the others'.
void BM_StartToStartDialogBesideFloors(benchmark::State& state) {
  Screen screen;
  if (!screen.Open()) {
    state.SkipWithError("needs DISPLAY: an X server with the DAMAGE extension (e.g. Xvfb)");
    return;
  }
  struct Program {
    const char* name;
    const char* path;
    const char* option;
    std::string home;
    std::vector<Start> starts;
  };
  const char* other = std::getenv("HMIZEB_BENCH_PROGRAM");
  std::vector<Program> programs = {{"", other && *other ? other : HMIZEB_PROGRAM, nullptr, MakeHome("app"), {}},
                                   {"floor_", HMIZEB_FLOOR, nullptr, MakeHome("floor"), {}},
                                   {"hello_", HMIZEB_FLOOR, "--bare", MakeHome("hello"), {}}};
  struct Cleanup {
    const std::vector<Program>& programs;
    ~Cleanup() {
      for (const Program& p : programs)
        if (!p.home.empty()) std::filesystem::remove_all(p.home);
    }
  } cleanup{programs};
  for (Program& p : programs) {
    if (p.home.empty()) {
      state.SkipWithError("cannot make the home folders");
      return;
    }
    // First start: caches filled; hmizeb stores its profile when closed.
    const Start warm = screen.Run(p.path, p.option, p.home, &p == &programs.front());
    if (!warm.error.empty()) {
      state.SkipWithError(warm.error.c_str());
      return;
    }
  }
  for (auto _ : state) {
    for (auto it = programs.rbegin(); it != programs.rend(); ++it) {
      const Start s = screen.Run(it->path, it->option, it->home);
      if (!s.error.empty()) {
        state.SkipWithError(s.error.c_str());
        return;
      }
      it->starts.push_back(s);
      if (it == programs.rend() - 1) state.SetIterationTime(s.dialogMs / 1000.0);
    }
  }
  auto median = [](const Program& p, double Start::*field) {
    std::vector<double> v;
    for (const Start& s : p.starts) v.push_back(s.*field);
    return Median(v);
  };
  const Program& app = programs.front();
  for (const Program& p : programs) {
    const std::string name = p.name;
    state.counters[name + "dialog_ms"] = median(p, &Start::dialogMs);
    state.counters[name + "main_ms"] = median(p, &Start::mainMs);
    state.counters[name + "main_paints"] = median(p, &Start::mainPaints);
    if (&p == &app) continue;
    const std::string of = name.substr(0, name.size() - 1);
    state.counters["dialog_vs_" + of] = median(app, &Start::dialogMs) / median(p, &Start::dialogMs);
    state.counters["main_vs_" + of] = median(app, &Start::mainMs) / median(p, &Start::mainMs);
  }
}
BENCHMARK(BM_StartToStartDialogBesideFloors)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
