/*
 * Keeps one entry screen alive in `screen` and drives it through its own actions, table and line
 * data set. SetUp notes the shared CommonState values and then fixes the date to May 10, 2024, and
 * TearDown puts them back. The helpers all reach the page through `screen`, so a screen must be
 * held there before S, M, Node, ChooseCell, Mode, Shot or TypeLine is called.
 */
#pragma once
// The three entry screens over the saved May 2024 of the entry tests' book,
// shown offscreen the way the main window shows them.
#include "FrameDeru.h"
#include "FrameIri.h"
#include "SavedMonthFixture.h"

#include "FrameMeisai.h"
#include "FrameMonthHyou.h"
#include "FrameReceipt.h"
#include "HimokuTree.h"
#include "DataUtility.h"
#include "MeisaiTestValues.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>

namespace zk::entrytest {

class ScreenFixture : public SavedMonthFixture {
protected:
    void SetUp() override
    {
        SavedMonthFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be asked
        // for here.
        if (HasFatalFailure()) return;
        saved = {CommonState().MainDate(), CommonState().MainNendo(), CommonState().MainGetudo(),
                 CommonState().AllBtnShow(), CommonState().IncludeReseved()};
        CommonState().SetMainDate(may(10));
        CommonState().SetMainNendo(2024);
        CommonState().SetMainGetudo(5);
        // The food group open, as a user leaves it, so that its categories have rows.
        PHimokuData food = nullptr;
        if (TryGetHimokuData(kFood, food) && food && food->MainNode) food->MainNode->SetExpanded(true);
    }
    void TearDown() override
    {
        screen.reset();
        // The hooks are global and may hold lambdas that capture a test's locals, so they must not
        // outlive the test.
        EntryScreenHooks() = TEntryScreenHooks();
        CommonState().SetMainDate(saved.date);
        CommonState().SetMainNendo(quint16(saved.nendo));
        CommonState().SetMainGetudo(quint16(saved.getudo));
        CommonState().SetAllBtnShow(saved.allBtn);
        CommonState().SetIncludeReseved(saved.reserved);
        SavedMonthFixture::TearDown();
    }
    template <class T = TFrameDeru>
    T& Open()
    {
        // The old screen is destroyed before the new one is made, so a reference from an earlier
        // Open is dead after this call.
        screen.reset();
        auto* s = MakeCommonForm<T>(dm, nullptr, false);
        screen.reset(s);
        s->resize(1200, 700);
        s->FirstShowInit();
        s->show();
        s->Reload();
        Idle();
        return *s;
    }
    // Lets the zero-timers and queued calls run.
    void Idle(int ms = 30) { zk::test::Spin(ms); }
    TFrameDeru& S() { return *screen; }
    TMeisaiDatMod& M() { return screen->Mod(); }
    TNode* Node(int code) { return FindNodeByCode(M().SyuSiIdoHimokuTree(), code); }
    // Clicks the table cell of a day and a category as a user would.
    bool ChooseCell(const QDate& day, int code)
    {
        TFrameMonthHyou& h = *S().Hyou();
        const int col = h.DayCol(day), row = h.RowOfNode(Node(code));
        // A category without a row, such as a child of a closed group, gives a negative row. False
        // is returned before the grid's cursor has moved.
        if (row < 0 || !h.HyouCheckSelect(col, row)) return false;
        h.Hyou()->SetCol(col);
        h.Hyou()->SetRow(row);
        h.HyouSelectCell(col, row);
        Idle();
        return true;
    }
    void Mode(TDataStyle style)
    {
        // A screen may refuse the style, so callers check DataStyle afterwards.
        S().ModeAction(style)->trigger();
        Idle();
    }
    void Shot(const char* name)
    {
        Idle(40);
        EXPECT_TRUE(screen->grab().save(zk::test::outputFolder() + QStringLiteral("/") + QLatin1String(name)));
    }
    void TypeLine(std::initializer_list<std::pair<const char*, QVariant>> values, const QString& hinmei = {})
    {
        M().MeisaiClt.Append();
        // Values go in as typed data, while the item name below goes in as text. Post leaves the
        // line in the client data set; the book gets it only with a save.
        for (const auto& [name, v] : values) M().MeisaiClt.FieldByName(QString::fromLatin1(name)).SetValue(v);
        if (!hinmei.isEmpty()) M().MeisaiClt.FieldByName(QStringLiteral("HinmeiName")).SetText(hinmei);
        M().MeisaiClt.Post();
    }

    std::unique_ptr<TFrameDeru> screen;
    struct {
        QDate date;
        int nendo = 0, getudo = 0;
        bool allBtn = false, reserved = false;
    } saved;
};

}  // namespace zk::entrytest
