#pragma once
// What every story of the account book does: wait until it shows its book,
// open a screen by its ribbon button, end it as the user does.
#include "StoryDriver.h"

namespace zk::story {

// The name the first-start wizard gave the stories' book.
extern const QString WizardBookName;

// The screens by the ribbon's action and the object name of the screen.
struct ScreenKind {
    QString action;  // "ActDeru"
    QString frame;   // "TFrameDeruA"
};
namespace Screens {
extern const ScreenKind Itiran;      // 一覧
extern const ScreenKind Iri;         // 収入
extern const ScreenKind Deru;        // 支出
extern const ScreenKind Kouza;       // 振替
extern const ScreenKind Yosan;       // 予算
extern const ScreenKind Tutyo;       // 通帳
extern const ScreenKind NenSyusi;    // 集計表
extern const ScreenKind Diary;       // 日記
extern const ScreenKind TyuSyutu;    // 抽出
extern const ScreenKind Graph;       // グラフ
extern const ScreenKind Reserve;     // 予約
extern const ScreenKind Kanri;       // 管理
extern const ScreenKind Credit;      // クレジット調整
}  // namespace Screens

// Waits until the main window names the book, the expense screen is shown
// and no window is modal. The start's question about a year without
// holidays ("休日未指定リスト") is answered with キャンセル when it comes.
void WaitAccountBookReady(Program& app, int ms = 60000);

// Clicks the screen's ribbon button and waits until the screen is shown.
Widget OpenScreen(Program& app, const ScreenKind& screen);

// A line of the direct entry: item name and amount as typed.
struct DirectLine {
    QString item;
    QString amount;
};

// Types lines into the line grid of the entry screen `frame` (the day and
// category it shows), as a user of the vertical entry direction does: a
// double click on the new line's 品名 cell, the name through the input
// method, Right into 金額, the digits, Return (which opens the next line).
// On a day without lines Return in the grid opens the first line.
void TypeDirectLines(Program& app, const std::vector<DirectLine>& lines, const ScreenKind& screen = Screens::Deru);

// Chooses the category whose lines the entry screen shows, through the
// category picker of its top bar; waits until the grid's title names it.
void ChooseCategory(Program& app, const QString& category, const ScreenKind& screen = Screens::Deru);

// The cells of the entry grid's rows that hold an item or an amount, as
// "item amount" texts in row order.
QStringList ShownDirectLines(const Screen& s, const ScreenKind& screen = Screens::Deru);

// Closes the main window as the user does and waits for the program's end
// (the automatic backup of the close included); fails unless it ends with 0.
void CloseAccountBook(Program& app, int ms = 60000);

}  // namespace zk::story
