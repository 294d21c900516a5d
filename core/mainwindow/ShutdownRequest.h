#pragma once
// The account book's answer to a shutdown signal (ShutdownSignals.h): the
// main window's forced close, then `Release` lets go of what the program
// holds beyond the window (its single-instance guard), and the process ends
// with status 0. A window that is gone answers nothing.
#include <functional>

class TMainForm;
namespace zk::db {
class ShutdownSignals;
}

void AnswerShutdownRequests(zk::db::ShutdownSignals& Signals, TMainForm& Window, std::function<void()> Release);
