// The focus walking through the fields of a 200-line receipt on the expense
// page with the input assistant docked: every move is one
// TFormSelecter::SelecterSet (category tree, item grid, person grid, amount),
// whose list is reused when the line's category did not change and rebuilt
// when it did; against the distinct candidate statements of that walk (the
// lists and the sub-items the dock shows) read bare through the Firebird
// layer. Prints the ratio and the mean time per move.
#include "BenchBook.h"
#include "BenchSupport.h"

#include "AppRegistry.h"
#include "ClientDataSet.h"
#include "CommonState.h"
#include "DatModSelecter.h"
#include "Field.h"
#include "FormSelecter.h"
#include "FrameFukuHinmei.h"
#include "HimokuListMaker.h"
#include "MeisaiDatMod.h"
#include "MyRegistryIniFile.h"
#include "Query.h"

#include <QApplication>
#include <QFrame>
#include <QMainWindow>
#include <QTemporaryDir>

#include <cstdio>
#include <map>

using zk::ds::TClientDataSet;

namespace {

// Both the number of lines main appends and the last record number walk() visits, so the two loops
// must keep using the same constant.
constexpr int kLines = 200;
// These pointers refer to objects set up in main and own nothing. They must all be set before
// walk() first runs.
TDatMod* g_dm = nullptr;
TMeisaiDatMod* g_mod = nullptr;
TFormSelecter* g_form = nullptr;
TToolBtnList* g_list = nullptr;
// The statements to replay, as text and parameters under the key from keyOf. The collecting walk
// in main fills it, and BM_BareStatements reads it.
std::map<QString, std::pair<QString, TSqlParams>> g_distinct;
// Moves of the latest walk: 200 lines times 4 fields gives 800. BM_Walk sets it back to zero in
// every pass, so it stays the count of a single walk when main divides by it.
int g_moves = 0;

// Joins the text with every parameter's name and value, so one statement run with two different
// values counts as two. The text S with parameter C = 5 gives S, a separator character, then C=5;
// the separator keeps neighbouring parts from running together.
QString keyOf(const QString& text, const TSqlParams& params)
{
    QString k = text;
    for (const TSqlParam& p : params) k += u'\x1f' + p.Name + u'=' + p.Value.toString();
    return k;
}

// One walk: every field of every line, the way the focus moves.
void walk(bool collect)
{
    TClientDataSet& l = g_mod->MeisaiClt;
    // Record numbers start at 1, unlike the loop in main that fills the lines from 0.
    for (int line = 1; line <= kLines; ++line) {
        l.SetRecNo(line);
        for (TToolBtnRec& r : *g_list) {
            g_form->SelecterSet(&r, *g_mod, nullptr, false, QString());
            ++g_moves;
            // The timed walk stops here, so building statements for the baseline does not add to
            // the measured time.
            if (!collect) continue;
            // The statements are taken after the move, because they are built from the state
            // SelecterSet has left, such as the current category code.
            TDatModSelecter& s = g_form->DatModSelecter();
            QString text;
            TSqlParams params;
            // The category tree has its own statement builder; the other fields go through
            // BuildSql. When that returns false there is nothing to record, and the sub-items are
            // passed over too.
            if (r.SelecterItem == siHimoku) {
                QStringList sql;
                s.MakeHimokuSQL(sql, params, s.SelecterHimokuCODE(), QString(), false, true);
                text = sql.join(u'\n');
            } else if (!s.BuildSql(r.SelecterItem, text, params, false)) {
                continue;
            }
            // emplace keeps the entry already there, so a statement met again on a later line is
            // not added twice.
            g_distinct.emplace(keyOf(text, params), std::make_pair(text, params));
            // The sub-items of the choice, when the dock shows them.
            TFrameFukuHinmei& sub = *g_form->FrFukuHinmei();
            // isVisibleTo asks whether the panel would show if the form were shown, so the answer
            // does not depend on the state of the windows above the form.
            if (g_form->PnlFukuHinmei()->isVisibleTo(g_form) && sub.FukuSelecterClt().Active()) {
                QStringList subSql;
                TSqlParams subParams;
                sub.MakeSubListSql(subSql, subParams);
                const QString subText = subSql.join(u'\n');
                g_distinct.emplace(keyOf(subText, subParams), std::make_pair(subText, subParams));
            }
        }
    }
}

// The call to ClearSelecterData lies inside the timed loop, so its cost belongs to the walk.
void BM_Walk(benchmark::State& state)
{
    for (auto _ : state) {
        g_moves = 0;
        g_form->ClearSelecterData();
        walk(false);
    }
}

// Runs each distinct statement once per pass, however many moves asked for it, with a new query
// every time. Reading every field as a value makes the cost of conversion count as well.
void BM_BareStatements(benchmark::State& state)
{
    for (auto _ : state) {
        for (const auto& [key, stmt] : g_distinct) {
            zk::db::Query q(g_dm->MainConnection());
            q.setSql(stmt.first);
            for (const TSqlParam& p : stmt.second) q.param(p.Name).setValue(p.Value);
            q.open();
            const int n = q.fieldCount();
            while (q.next())
                for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(q.field(i).asVariant());
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    UseScratchHome(home);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TDatMod dm;
    if (!OpenNewBenchBook(dm, home.filePath(QStringLiteral("bench.fdb")))) return 1;
    g_dm = &dm;
    CommonState().SetSelecterShowTree(true);
    CommonState().SetSelectorAutoPupup(true);

    // A receipt of 200 lines over five expense categories, in runs of four.
    std::vector<int> categories;
    // Takes at most five categories. Fewer will do, since the lines below wrap around the number
    // found, but none at all would make that remainder divide by zero, hence the check that
    // follows.
    for (const PHimokuData h : DeruOnlyHimokuList)
        if (h && h->NodeType == 60 && categories.size() < 5) categories.push_back(h->Code);
    if (categories.empty()) return 1;
    TMeisaiDatMod mod(dm);
    g_mod = &mod;
    mod.SetSyuSiIdo(ssDeru);
    mod.SetOrigin(TOrigin(ssDeru));
    mod.SetDataStyle(dsReceipt);
    mod.SetCurrentNendo(2024);
    mod.SetCurrentGetudo(5);
    mod.SetSimeBiCODE(int(ssDeru));
    mod.CalcCurrentGetudoStartEnd();
    mod.SetNormalDate(QDate(2024, 5, 10));
    mod.SetDefaultReceiptAiteCODE(100);
    mod.NewReceipt(nullptr);
    if (!mod.MeisaiClt.Active()) return 1;
    for (int i = 0; i < kLines; ++i) {
        mod.MeisaiClt.Append();
        mod.MeisaiClt.FieldByName(QStringLiteral("KARICODE")).SetValue(categories[size_t(i / 4) % categories.size()]);
        mod.MeisaiClt.FieldByName(QStringLiteral("KINGAKU")).SetValue(QVariant::fromValue(zk::Currency::fromInt(100 + i)));
        mod.MeisaiClt.Post();
    }

    TMyRegistryIniFile settings(QStringLiteral("Software/ZumiBench/Selecter"));
    QMainWindow main;
    main.resize(1000, 640);
    auto* form = new TFormSelecter(dm, settings, &main);
    form->CreateForm();
    form->SetDockParent(&main);
    // Makes the form an ordinary child widget inside the main window instead of a window of its
    // own. Changing the flags can hide a widget, so show() has to come after this.
    form->setWindowFlags(Qt::Widget);
    form->HideCaption();
    // The right edge at 960 and the bottom at 540 keep the form within the 1000 by 640 window.
    form->setGeometry(600, 20, 360, 520);
    main.show();
    form->show();
    g_form = form;
    // The records are handed to SelecterSet by address, so all four are added before the form and
    // g_list are given the list.
    TToolBtnList list;
    auto add = [&](const char* name, TSelecterItem item, const char* field) {
        TToolBtnRec r;
        SetToolBtnRec(r, QString::fromUtf8(name), item, mod.MeisaiClt.FindField(QString::fromLatin1(field)), nullptr,
                      nullptr);
        list.push_back(r);
    };
    add("費目", siHimoku, "KARICODE");
    add("品名", siHinmei, "HinmeiName");
    add("使用者", siPerson, "PersonName");
    add("金額", siGaku, "KINGAKU");
    form->SetToolBtnList(list, 0);
    g_list = &list;
    // This untimed walk has to come before the benchmarks: without it g_distinct would be empty
    // and the baseline would measure nothing.
    walk(true);
    std::printf("%d moves, %zu distinct candidate statements\n", g_moves, g_distinct.size());

    for (int round = 0; round < 3; ++round) {
        benchmark::RegisterBenchmark("BareStatements", BM_BareStatements)->Iterations(3)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("SelecterWalk", BM_Walk)->Iterations(3)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("assistant walk over a 200-line receipt", "SelecterWalk", "BareStatements");
    const auto it = reporter.seconds.find("SelecterWalk");
    // A benchmark filter on the command line can leave the walk out, and then there is no time to
    // divide. A walk of 400 ms over 800 moves would print 0.5 ms.
    if (it != reporter.seconds.end() && g_moves > 0)
        reporter.printFigure("assistant walk per move", reporter.milliseconds("SelecterWalk") / g_moves, "ms");
    return 0;
}
