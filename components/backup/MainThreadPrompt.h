#pragma once
// Questions from work that runs on a worker thread (the automatic backup
// writes its container there while the main thread shows a busy window):
// the prompt shows modal boxes and must run on the main thread, so the
// question is passed there and the worker waits for the answer.
//
// The main thread must be running its event loop while the worker asks (a
// modal dialog or QEventLoop does); a main thread that blocks on the worker
// without one never answers.
#include "Prompt.h"

#include <functional>

namespace zk {

// zk::prompt().ask() on the main thread: directly when called there (or when
// there is no application object), else by a blocking queued call. An
// exception the prompt throws reaches the asking thread.
MsgButton askOnMainThread(const QString& text, MsgType type, const QList<MsgButton>& buttons,
                          MsgButton defaultButton);

// Runs `work` on the main thread and waits for it: directly when called there
// (or when there is no application object), else by a blocking queued call.
// An exception it throws reaches the calling thread.
void runOnMainThread(const std::function<void()>& work);

bool confirmYesNoOnMainThread(const QString& text, MsgType type = MsgType::Confirmation);
bool confirmOkCancelOnMainThread(const QString& text, MsgType type);

}  // namespace zk
