#pragma once
// What the merge benches share: a prompt that answers every question with
// Yes, and a fresh copy of the PC book before each run, whose copying is not
// timed.
#include "Prompt.h"

#include <QFile>
#include <benchmark/benchmark.h>

class YesToEverything : public zk::IPrompt {
public:
    zk::MsgButton ask(const QString&, zk::MsgType, const QList<zk::MsgButton>&, zk::MsgButton) override
    {
        return zk::MsgButton::Yes;
    }
};

inline void FreshBookCopy(benchmark::State& state, const QString& pristine, const QString& book)
{
    state.PauseTiming();
    QFile::remove(book);
    if (!QFile::copy(pristine, book)) state.SkipWithError("no copy");
    state.ResumeTiming();
}
