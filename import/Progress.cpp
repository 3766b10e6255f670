/*
 * Turns a running row count into status text on a stream. Periodic reports and the closing one
 * both go through show(), which drops a call that comes too early unless it is the last, then sets
 * the next due time. m_open and m_width carry the state of a rewritten line between calls until
 * end() breaks it.
 */
#include "Progress.h"

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace qeltcli {

namespace {

// Nothing for an import that ends within about a second.
constexpr std::chrono::milliseconds kFirstAfter{1000};
constexpr std::chrono::milliseconds kInPlaceEvery{250};
constexpr std::chrono::milliseconds kLineEvery{1000};
constexpr double kPercent = 100.0;

}  // namespace

// Quiet is tested first, so it wins when lines are asked for too.
ProgressStyle progressStyle(bool lines, bool quiet, bool terminal) {
    if (quiet) {
        return ProgressStyle::Off;
    }
    if (lines) {
        return ProgressStyle::Lines;
    }
    return terminal ? ProgressStyle::InPlace : ProgressStyle::Off;
}

bool errorIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) == 1;
#endif
}

Progress::Progress(ProgressStyle style, std::ostream& out)
    : m_style(style), m_out(out), m_start(Clock::now()), m_due(m_start + kFirstAfter) {}

void Progress::show(long rows, const FaultSource& source, bool last) {
    const Clock::time_point now = Clock::now();
    if (!last && now < m_due) {
        return;
    }
    // Counted from now rather than from the time missed, so a slow row is followed by one report,
    // not a burst.
    m_due = now + (m_style == ProgressStyle::InPlace ? kInPlaceEvery : kLineEvery);
    const double seconds = std::chrono::duration<double>(now - m_start).count();
    std::string text = std::to_string(rows) + (rows == 1 ? " row" : " rows");
    const double share = source.shareRead();
    // A negative share leaves this part out; 0.429 shows as 42%, since the cast drops the
    // fraction.
    if (share >= 0) {
        text += ", " + std::to_string(static_cast<int>(share * kPercent)) + "% read";
    }
    if (seconds > 0) {
        text += ", " + std::to_string(static_cast<long>(static_cast<double>(rows) / seconds)) + " rows/s";
    }
    if (last) {
        text += "; checking and committing";
    }
    if (m_style == ProgressStyle::InPlace) {
        // Blanks over what a longer line before left.
        const std::size_t width = text.size();
        // After a text of 30 characters, one of 26 gets 4 blanks, and m_width then keeps 26.
        text.append(m_width > width ? m_width - width : 0, ' ');
        m_width = width;
        m_out << '\r' << text << std::flush;
        m_open = true;
    } else {
        m_out << text << '\n' << std::flush;
    }
    m_shown = true;
}

void Progress::end() {
    // Clearing m_open lets the destructor call this again without a second line break.
    if (m_open) {
        m_out << '\n' << std::flush;
        m_open = false;
    }
}

Progress::~Progress() { end(); }

void Progress::finish(long rows, const FaultSource& source) {
    // A line in place only ends one that was shown; a log always gets the last count.
    if (m_style == ProgressStyle::Lines || (m_style == ProgressStyle::InPlace && m_shown)) {
        show(rows, source, true);
    }
}

}  // namespace qeltcli
