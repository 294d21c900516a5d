/*
 * Drives the account book's window through a Program, as a user would, and reads its state from
 * Screen snapshots. Each step sends clicks or keys and then waits for a snapshot that shows their
 * effect, since the next input depends on it. Widgets and items come out of such a snapshot, so
 * they have to be fetched again after the program changes. WaitAccountBookReady comes before the
 * other steps, and CloseAccountBook ends the run.
 */
#include "AccountBook.h"

#include <algorithm>

namespace zk::story {

const QString WizardBookName = QStringLiteral("我が家の家計簿");

namespace Screens {
// The frame name does not always follow from the action: ActTutyo shows TFrameKouzaSyukeiA and
// ActGraph shows TFrameChartA. Hence both are spelled out.
const ScreenKind Itiran{QStringLiteral("ActItiran"), QStringLiteral("TFrameItiranA")};
const ScreenKind Iri{QStringLiteral("ActIri"), QStringLiteral("TFrameIriA")};
const ScreenKind Deru{QStringLiteral("ActDeru"), QStringLiteral("TFrameDeruA")};
const ScreenKind Kouza{QStringLiteral("ActKouza"), QStringLiteral("TFrameKouzaA")};
const ScreenKind Yosan{QStringLiteral("ActYosan"), QStringLiteral("TFrameYosanA")};
const ScreenKind Tutyo{QStringLiteral("ActTutyo"), QStringLiteral("TFrameKouzaSyukeiA")};
const ScreenKind NenSyusi{QStringLiteral("ActNenSyusi"), QStringLiteral("TFrameNenSyusiA")};
const ScreenKind Diary{QStringLiteral("ActDiary"), QStringLiteral("TFrameDiaryA")};
const ScreenKind TyuSyutu{QStringLiteral("ActTyusyutu"), QStringLiteral("TFrameTyuSyutuA")};
const ScreenKind Graph{QStringLiteral("ActGraph"), QStringLiteral("TFrameChartA")};
const ScreenKind Reserve{QStringLiteral("ActReserve"), QStringLiteral("TFrameReserveA")};
const ScreenKind Kanri{QStringLiteral("ActKanri"), QStringLiteral("TFrameDataKanriA")};
const ScreenKind Credit{QStringLiteral("ActCredit"), QStringLiteral("TFrameCreditA")};
}  // namespace Screens

namespace {

const QString HolidayQuestion = QStringLiteral("休日未指定リスト");

bool ready(const Screen& s)
{
    const Widget* main = s.find(QStringLiteral("MainForm"));
    // A main window alone is not enough: the title must hold a '[', the expense frame must exist
    // and no modal window may be in the way.
    return main && main->window.contains(u'[') && s.find(Screens::Deru.frame) && !s.modalWindow();
}

}  // namespace

void WaitAccountBookReady(Program& app, int ms)
{
    // The first wait ends on either outcome, because the holiday question does not come at every
    // start. After it is answered the second wait gets the full ms again, so the whole can take up
    // to twice that.
    const Screen s = app.waitFor([](const Screen& s) { return ready(s) || s.hasWindow(HolidayQuestion); },
                                 QStringLiteral("the account book to show its book"), ms);
    if (ready(s)) return;
    app.clickButton(QStringLiteral("キャンセル"), HolidayQuestion);
    app.waitFor(ready, QStringLiteral("the account book to show its book"), ms);
}

Widget OpenScreen(Program& app, const ScreenKind& screen)
{
    app.clickAction(screen.action);
    return app.waitWidget(screen.frame);
}

namespace {

QString gridName(const ScreenKind& screen)
{
    return screen.frame + QStringLiteral("/GRMeisai");
}

QString digits(QString text)
{
    return text.remove(u',');
}

int rowCount(const Widget& grid)
{
    // Counted from the highest row index among the cells: cells in rows 0 and 1 give 2, and a grid
    // without cells gives 0.
    int rows = 0;
    for (const Item& i : grid.items) rows = std::max(rows, i.row + 1);
    return rows;
}

bool rowEmpty(const Widget& grid, int row)
{
    const Item* item = grid.cell(row, QStringLiteral("HinmeiName"));
    const Item* amount = grid.cell(row, QStringLiteral("KINGAKU"));
    // A row lacking either cell does not count as empty, so a grid without these columns is never
    // taken for one with a free line.
    return item && amount && item->text.isEmpty() && amount->text.isEmpty();
}

}  // namespace

QStringList ShownDirectLines(const Screen& s, const ScreenKind& screen)
{
    QStringList out;
    const Widget* grid = s.find(gridName(screen));
    if (!grid) return out;
    for (int row = 0; row < rowCount(*grid); ++row) {
        if (rowEmpty(*grid, row)) continue;
        const Item* item = grid->cell(row, QStringLiteral("HinmeiName"));
        const Item* amount = grid->cell(row, QStringLiteral("KINGAKU"));
        // An item without an amount keeps the separating space, as in "bread ", and expected texts
        // must include it.
        out << (item ? item->text : QString()) + u' ' + (amount ? amount->text : QString());
    }
    return out;
}

void ChooseCategory(Program& app, const QString& category, const ScreenKind& screen)
{
    app.click(screen.frame + QStringLiteral("/BarTrvCmb"));
    const Screen s = app.waitFor(
        [&](const Screen& s) {
            const Widget* list = s.inside(QStringLiteral("BarTrvCmb"), QStringLiteral("QTreeWidget"));
            return list && list->item(category);
        },
        QStringLiteral("the category picker with %1").arg(category));
    // The wait has just proved that this snapshot holds both the list and the category, so neither
    // pointer is null here.
    app.click(*s.inside(QStringLiteral("BarTrvCmb"), QStringLiteral("QTreeWidget"))->item(category));
    app.waitText(screen.frame + QStringLiteral("/LbMeisaiTitle"), category + QStringLiteral(" の明細"));
}

void TypeDirectLines(Program& app, const std::vector<DirectLine>& lines, const ScreenKind& screen)
{
    const QString name = gridName(screen);
    Widget grid = app.waitWidget(name);
    // Without any row there is no cell to double-click; Return in the focused grid has to open the
    // first line before the loop can start.
    if (rowCount(grid) == 0) {
        app.click(grid);
        app.key(QStringLiteral("Return"));
        grid = *app.waitFor(
                        [&](const Screen& s) {
                            const Widget* g = s.find(name);
                            return g && rowCount(*g) > 0;
                        },
                        QStringLiteral("the first line of the grid"))
                    .find(name);
    }
    for (const DirectLine& line : lines) {
        // New lines go into the last row. With one empty row this is row 0; once that line is
        // entered the grid has two rows and the next line goes into row 1.
        int row = rowCount(grid) - 1;
        // Typing into a filled row would overwrite an existing entry, so the story stops here
        // instead.
        if (!rowEmpty(grid, row))
            throw StoryFailure(QStringLiteral("the grid's last line is not empty before \"%1\"").arg(line.item));
        app.doubleClick(*grid.cell(row, QStringLiteral("HinmeiName")));
        app.waitFor(
            [&](const Screen& s) {
                // Focus must be inside the grid but on neither the grid itself nor its viewport,
                // which leaves the cell's editor. Text sent earlier could miss it.
                const Widget* f = s.focused();
                return f && f->path.contains(QStringLiteral("GRMeisai")) && f->cls != QStringLiteral("TMyDBGrid") &&
                    f->name != QStringLiteral("qt_scrollarea_viewport");
            },
            QStringLiteral("the 品名 editor of line %1").arg(row + 1));
        app.enter(line.item);
        app.key(QStringLiteral("Right"));
        app.waitFor(
            [&](const Screen& s) {
                const Widget* g = s.find(name);
                const Item* amount = g ? g->cell(row, QStringLiteral("KINGAKU")) : nullptr;
                // The digits go to whichever cell is current, so typing waits until Right has
                // really moved there.
                return amount && amount->current;
            },
            QStringLiteral("金額 of line %1 to take the focus").arg(row + 1));
        app.type(line.amount);
        app.key(QStringLiteral("Return"));
        const Screen s = app.waitFor(
            [&](const Screen& s) {
                const Widget* g = s.find(name);
                const Item* item = g ? g->cell(row, QStringLiteral("HinmeiName")) : nullptr;
                const Item* amount = g ? g->cell(row, QStringLiteral("KINGAKU")) : nullptr;
                // Commas are ignored on both sides, so "250000" typed matches "250,000" shown. The
                // extra row is required too, because the next pass expects an empty last line.
                return item && amount && item->text == line.item && digits(amount->text) == digits(line.amount) &&
                    rowCount(*g) > row + 1;
            },
            QStringLiteral("line %1 to show %2 %3 and the next line").arg(row + 1).arg(line.item, line.amount));
        // Without the new snapshot the next pass would compute the old last row again.
        grid = *s.find(name);
    }
}

void CloseAccountBook(Program& app, int ms)
{
    app.closeWindow(app.waitWidget(QStringLiteral("MainForm")));
    const int code = app.waitForExit(ms);
    // Only a normal end with code 0 passes; a wait for the exit alone would let a failed shutdown
    // go unnoticed.
    if (code != 0) throw StoryFailure(QStringLiteral("the account book ended with %1").arg(code));
}

}  // namespace zk::story
