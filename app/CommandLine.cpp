/*
 * Turns the program's arguments into a CommandLine, or into one error message. ParseCommandLine
 * walks the list once: it splits an inline "--name=value", then matches the name in a chain of
 * comparisons whose branches fetch and check their value through small lambdas sharing the loop's
 * state. Numbers go through two strict helpers that accept a text only when it is a number to its
 * last character. The first bad argument ends the parse, and a rule about two options together is
 * checked after the loop.
 */
#include "CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

// Leaves `out` untouched on failure. strtol stops at the first character it can't use, so "12x"
// leaves `end` on the x and is refused, as is "abc", where `end` stays at the start. errno is
// cleared first because strtol sets it on overflow but never resets it.
bool ParseLong(const std::string& s, long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  out = v;
  return true;
}

bool ParseDouble(const std::string& s, double& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(s.c_str(), &end);
  // strtod reads "inf" and "nan" as valid numbers without setting errno, so they need a test of
  // their own.
  if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
  out = v;
  return true;
}

}  // namespace

const char* UsageText() {
  return "usage: zorvane [OPTIONS]\n"
         "  --help              show this text and exit\n"
         "  --version           print the version and exit\n"
         "  --headless          no window and no sound device\n"
         "  --frames N          stop after N frames\n"
         "  --fixed-dt SECONDS  every frame lasts exactly this long (repeatable runs)\n"
         "  --data-dir DIR      where saves and logs go (default ~/.local/share/zorvane)\n"
         "  --seed N            seed the random numbers (tests only)\n"
         "  --scene NAME        scene to open (default Game, i.e. assets/Scenes/Game.json)\n"
         "  --report FILE       write the run's figures to FILE as JSON at exit\n"
         "  --assets DIR        resources root (default: the assets folder of the install)\n"
         "  --screenshot FILE   write the last frame as PNG to FILE (with --frames; not headless)\n"
         "  --autoplay          the game plays itself: it aims at enemies and shoots\n"
         "  --levels N          stop after N cleared levels\n"
         "  --offline           the device reports no internet connection\n";
}

// When an option is repeated, the last one wins. `error` is written only when the result is empty.
std::optional<CommandLine> ParseCommandLine(const std::vector<std::string>& args, std::string& error) {
  CommandLine cl;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string a = args[i];
    std::string value;
    bool hasInline = false;
    // Only the first '=' splits, so "--report=a=b" gives the value "a=b". From here on `a` is the
    // bare name, which the messages below use.
    if (auto eq = a.find('='); a.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
      hasInline = true;
    }
    auto next = [&](const char* what) -> bool {
      if (hasInline) return true;
      if (i + 1 >= args.size()) {
        error = a + " needs " + what;
        return false;
      }
      // Advancing `i` makes the loop skip the value. A leading dash doesn't matter here: "--frames
      // -5" takes "-5", and the range check then refuses it.
      value = args[++i];
      return true;
    };
    // An option whose value is a non-empty text.
    auto text = [&](const char* what, std::string& out) -> bool {
      // The empty test catches "--data-dir=", which has an inline value and so passes next().
      if (!next(what) || value.empty()) {
        error = a + " needs " + what;
        return false;
      }
      out = value;
      return true;
    };
    auto noValue = [&]() -> bool {
      if (hasInline) {
        error = a + " takes no value";
        return false;
      }
      return true;
    };
    if (a == "--help" || a == "-h") {
      if (!noValue()) return std::nullopt;
      // Parsing goes on, so a bad option after --help still ends in an error.
      cl.help = true;
    } else if (a == "--version") {
      if (!noValue()) return std::nullopt;
      cl.version = true;
    } else if (a == "--headless") {
      if (!noValue()) return std::nullopt;
      cl.headless = true;
    } else if (a == "--frames") {
      if (!next("a number of frames")) return std::nullopt;
      long n = 0;
      // 0 is a real limit, no frames at all; negatives are refused because the default of -1 means
      // no limit.
      if (!ParseLong(value, n) || n < 0) {
        error = "--frames needs a whole number of at least 0, not '" + value + "'";
        return std::nullopt;
      }
      cl.frames = n;
    } else if (a == "--fixed-dt") {
      if (!next("a frame length in seconds")) return std::nullopt;
      double d = 0;
      // The frame loop runs on floats: a value that rounds to 0 there would run no steps.
      if (!ParseDouble(value, d) || d <= 0 || d > 1 || !(static_cast<float>(d) > 0.0f)) {
        error = "--fixed-dt needs seconds above 0 and at most 1, not '" + value + "'";
        return std::nullopt;
      }
      cl.fixedDt = d;
    } else if (a == "--data-dir") {
      if (!text("a folder", cl.dataDir)) return std::nullopt;
    } else if (a == "--seed") {
      if (!next("a number")) return std::nullopt;
      long n = 0;
      if (!ParseLong(value, n) || n < 0) {
        error = "--seed needs a whole number of at least 0, not '" + value + "'";
        return std::nullopt;
      }
      cl.seed = static_cast<unsigned long long>(n);
    } else if (a == "--scene") {
      if (!text("a scene name", cl.scene)) return std::nullopt;
    } else if (a == "--report") {
      if (!text("a file", cl.reportFile)) return std::nullopt;
    } else if (a == "--assets") {
      if (!text("a folder", cl.assetsDir)) return std::nullopt;
    } else if (a == "--screenshot") {
      if (!text("a PNG file", cl.screenshotFile)) return std::nullopt;
    } else if (a == "--autoplay") {
      if (!noValue()) return std::nullopt;
      cl.autoplay = true;
    } else if (a == "--offline") {
      if (!noValue()) return std::nullopt;
      cl.offline = true;
    } else if (a == "--levels") {
      if (!next("a number of levels")) return std::nullopt;
      long n = 0;
      if (!ParseLong(value, n) || n < 1) {
        error = "--levels needs a whole number of at least 1, not '" + value + "'";
        return std::nullopt;
      }
      cl.levels = n;
    } else {
      // Quotes args[i] rather than `a`, so that an inline value is shown as typed.
      error = "unknown option '" + args[i] + "'";
      return std::nullopt;
    }
  }
  // Checked after the loop so that the order of the two options doesn't matter.
  if (!cl.screenshotFile.empty() && cl.headless) {
    error = "--screenshot needs a window; leave out --headless";
    return std::nullopt;
  }
  return cl;
}
