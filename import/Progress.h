#ifndef QELTIMPORT_PROGRESS_H
#define QELTIMPORT_PROGRESS_H

#include <chrono>
#include <cstddef>
#include <ostream>

#include "FaultSource.h"

namespace qeltcli {

enum class ProgressStyle {
    Off,
    // One line, rewritten in place (a terminal).
    InPlace,
    // A plain line each time (a log).
    Lines,
};

// How an import shows its progress: --progress asks for lines, --quiet for
// nothing; otherwise a terminal on standard error gets a line in place.
ProgressStyle progressStyle(bool lines, bool quiet, bool errorIsTerminal);
// Whether standard error is a terminal.
bool errorIsTerminal();

// Rows done, the share of the input read and the rate, once an import has
// run for about a second, then as it goes on.
class Progress {
public:
    Progress(ProgressStyle style, std::ostream& out);
    // Ends a line left in place, so that a message after it starts a line of its own.
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // Called after each row; cheap when nothing is due.
    void update(long rows, const FaultSource& source) {
        if (m_style != ProgressStyle::Off && rows % kRowsPerClockCheck == 0) {
            show(rows, source, false);
        }
    }
    // After the last row: the final count, and that the checks against the
    // database and the commit, which may take a while, come next.
    void finish(long rows, const FaultSource& source);
    // Once committed: the line break of a line left in place.
    void end();

private:
    using Clock = std::chrono::steady_clock;
    // Reading the clock after every row would cost more than some rows.
    static constexpr long kRowsPerClockCheck = 256;

    void show(long rows, const FaultSource& source, bool last);

    ProgressStyle m_style;
    std::ostream& m_out;
    Clock::time_point m_start;
    Clock::time_point m_due;
    bool m_shown = false;
    // An in-place line is on screen without its line break.
    bool m_open = false;
    std::size_t m_width = 0;
};

}  // namespace qeltcli

#endif
