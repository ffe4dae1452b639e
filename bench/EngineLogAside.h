#pragma once
// The engine writes a trace or log line to standard output, flushed, for
// nearly every call: thousands while a large session is built or read. The
// engine benchmarks send those to /dev/null while they run (still formatted
// and written, so still in the timings) and print their report on the
// standard output they started with.
#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <streambuf>

namespace bench
{
/** Writes straight to a file descriptor. */
class FdStreamBuf : public std::streambuf
{
public:
    explicit FdStreamBuf (int f) : fd (f) {}

protected:
    int_type overflow (int_type c) override
    {
        if (traits_type::eq_int_type (c, traits_type::eof()))
            return traits_type::not_eof (c);
        const char ch = traits_type::to_char_type (c);
        return xsputn (&ch, 1) == 1 ? c : traits_type::eof();
    }

    std::streamsize xsputn (const char* s, std::streamsize n) override
    {
        std::streamsize done = 0;
        while (done < n)
        {
            const auto w = ::write (fd, s + done, (size_t) (n - done));
            if (w <= 0)
                break;
            done += w;
        }
        return done;
    }

private:
    int fd;
};

/** While it lives, standard output goes to /dev/null and `report` to where
    standard output went before; `reporter` is the console report on it. */
class EngineLogAside
{
    struct Redirect
    {
        int reportFd = -1;
        bool redirected = false;

        Redirect()
        {
            std::fflush (stdout);
            reportFd = ::dup (STDOUT_FILENO);
            const int devNull = ::open ("/dev/null", O_WRONLY);
            if (reportFd >= 0 && devNull >= 0)
                redirected = ::dup2 (devNull, STDOUT_FILENO) >= 0;
            if (devNull >= 0)
                ::close (devNull);
            if (! redirected)
                std::perror ("the engine log stays on standard output");
        }

        ~Redirect()
        {
            std::fflush (stdout);
            if (redirected)
                ::dup2 (reportFd, STDOUT_FILENO);
            if (reportFd >= 0)
                ::close (reportFd);
        }

        int reportTo() const { return redirected ? reportFd : STDOUT_FILENO; }
    } redirect;

    FdStreamBuf buf { redirect.reportTo() };

public:
    std::ostream report { &buf };
    benchmark::ConsoleReporter reporter { ::isatty (redirect.reportTo()) ? benchmark::ConsoleReporter::OO_Color
                                                                         : benchmark::ConsoleReporter::OO_None };

    EngineLogAside()
    {
        reporter.SetOutputStream (&report);
        reporter.SetErrorStream (&report);
    }
    ~EngineLogAside() { report.flush(); }

    EngineLogAside (const EngineLogAside&) = delete;
    EngineLogAside& operator= (const EngineLogAside&) = delete;
};

/** The main() of an engine benchmark that needs nothing else: JUCE up,
    Google Benchmark's flags, then every registered benchmark with the
    engine's lines aside; `report` is the report's stream while they run. */
inline int runWithEngineLogAside (int argc, char** argv, std::ostream*& report)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    auto* const before = report;
    EngineLogAside log;
    report = &log.report;
    benchmark::RunSpecifiedBenchmarks (&log.reporter);
    benchmark::Shutdown();
    report = before;
    return 0;
}
} // namespace bench
