#ifndef TOVANEL_SHELL_PROBE_H_
#define TOVANEL_SHELL_PROBE_H_

#include <cstdio>
#include <string>
#include <string_view>

#include "platform.h"

namespace tovanel::shell {

// The web-view capability probe, on when SPIKE_REPORT is set (to anything).
// A thread waits for the application to load, runs kProbeScript in the
// main window and gives up after a while; the script reports by requesting
// probe://localhost/<report, percent-encoded>, whose handler prints the
// report, saves it and ends the process.

// The scheme the report arrives under.
inline constexpr std::string_view kProbeScheme = "probe";

// Tries each web facility the application depends on and requests the
// probe address with the report: lines "key=value" joined by line feeds.
extern const std::string_view kProbeScript;

// The report carried by the path of a probe request: leading "/" removed,
// percent escapes decoded leniently, invalid UTF-8 replaced.
std::string ReportFromPath(std::string_view path);

// Prints "--- webview probe ---", the report and a line feed to `out`, and
// writes the report to `home`/probe-report.txt when `home` is not null;
// a failure to write the file is ignored.
void PublishReport(std::string_view report, const char* home, std::FILE* out);

// Starts the probe thread: after 8 seconds it asks the main window to run
// kProbeScript, and 12 seconds later, if no report came, it prints "probe
// timed out" to standard error and ends the process with status 1.
void StartProbe(Platform& platform);

// Ends the process at once with `status`, after flushing standard output
// and error. The probe may end the process from any thread while the
// toolkit and the other thread are busy, so no destructor runs.
[[noreturn]] void EndProcess(int status);

}  // namespace tovanel::shell

#endif  // TOVANEL_SHELL_PROBE_H_
