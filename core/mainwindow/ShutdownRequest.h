#pragma once
// The account book's answer to a shutdown signal (ShutdownSignals.h) or the
// desktop session's end: the main window's close as its close button runs
// it, with nobody there to answer (UnattendedEnd.h): what the close saves is
// saved, what it cannot save goes with its message in the log, and the
// automatic backup runs; then the event loop ends with status 0. When the
// program cannot get back to its loop in time, the window's forced close
// (the open transaction rolled back, no backup), `Release` lets go of what
// the program holds beyond the window (its single-instance guard), and the
// process ends with status 0.
#include <functional>
#include <memory>

class TMainForm;
class TUnattendedEnd;
namespace zk::db {
class ShutdownSignals;
}

std::unique_ptr<TUnattendedEnd> AnswerShutdownRequests(zk::db::ShutdownSignals& Signals, TMainForm& Window,
                                                       std::function<void()> Release);
