#pragma once
// The main window's decisions, kept apart from its widgets so they can be
// tested alone: the table of screen kinds, which tabs a book gets and in
// which order, what an InterBase-form (smartphone) book may not reach, the
// tab pictures, the "/IB:" switch, the caption, and the order of the idle
// work.
#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

// ---------------------------------------------------------------------------
// Screen kinds (the kind is also the Tag of a screen's action, tab and form)

enum TFrameKind : int {
    fkItiran = 1,         // 一覧
    fkIri = 2,            // 収入
    fkDeru = 3,           // 支出
    fkKouza = 4,          // 振替
    fkYosan = 5,          // 予算
    fkKouzaSyukei = 6,    // 通帳
    fkNenSyusi = 7,       // 集計表
    fkDiary = 8,          // 日記
    fkTyuSyutu = 9,       // 抽出
    fkChart = 10,         // グラフ
    fkReserve = 11,       // 予約
    fkDataKanri = 12,     // 管理
    fkCredit = 13,        // クレジット調整
};
inline constexpr int FrameKindCount = 13;

struct TFrameKindInfo {
    int Kind;
    QString ClassName;      // the screen class of the kind
    QString Title;          // FrameTitle
    QString ActionName;
    QString ActionCaption;
};

// The row of a kind 1..13; null for any other kind.
const TFrameKindInfo* FrameKindInfo(int Kind);
// FrameTitle: the title of the kind, empty for 0 and unknown kinds.
QString FrameTitle(int Kind);

// The tabs of a book in their order: with account management 1, 2, 3, 4,
// 13, 5, 6, 7, 8, 9, 10, 11, 12; without it 4 and 13 are left out.
QList<int> ScreenTabKinds(bool KouzaUse);
// Screen actions visible for a book: all but ActKouza and ActCredit, which
// need account management.
bool ScreenActionVisible(int Kind, bool KouzaUse);
// Kinds a tab change may not reach on an InterBase-form book.
bool KindRefusedOnInterBase(int Kind);
// Actions disabled on an InterBase-form book.
const QStringList& ActionsDisabledOnInterBase();
inline const QString InterBaseRefusedMessage = QStringLiteral("スマホのデータでは使えません。");

// ---------------------------------------------------------------------------
// Tab pictures

struct TTabImages {
    int Active = 0;
    int Odd = 0;
    int Even = 0;
};
// The picture of the tab at Position (from 0).
int TabImageAt(int Position, bool Active, const TTabImages& Images);
// The pictures by the month's budget pace in percent, from the five pace
// pictures.
TTabImages PaceTabImages(double Percent, const std::array<int, 5>& PaceImages);

enum class TSeason { Snow, Spring, Summer, Apple };
// December to February snow, March to May spring, June to August summer,
// September to November apples.
TSeason SeasonOf(const QDate& Date);

// ---------------------------------------------------------------------------
// Start

// The path after the first argument that begins with "/IB:" (case ignored),
// trimmed; empty without one.
QString CommandLineInterBasePath(const QStringList& Arguments);
// The connection string of that path (a server-type InterBase book on
// "localhost" with the default login); empty without one.
QString GetCommandLineConnectString(const QStringList& Arguments);

// BaseCaption + "  [" + Text + "]".
QString MakeDataCaption(const QString& BaseCaption, const QString& Text);
inline const QString AppTitle = QStringLiteral("ずみか君v5");
inline const QString OfflineCaption = QStringLiteral("オフライン");
inline const QString RescueCaption = QStringLiteral("緊急モード");
inline const QString RescueMessage = QStringLiteral("正常に起動できませんでした。緊急モードです。");
inline const QString NotAvailableMessage = QStringLiteral("この機能はまだ使えません。");

// ---------------------------------------------------------------------------
// Idle work

// What one pass of the idle work looks at and does.
class IIdleHost {
public:
    virtual ~IIdleHost() = default;
    virtual bool InMdiMode() const = 0;
    virtual void Realign() = 0;
    // The category settings window is the active window.
    virtual bool CategorySettingsActive() const = 0;
    // The current screen edits and has pending edits.
    virtual bool CurrentFrameModified() = 0;
    // Tells the user (information) and drops the current screen's edits.
    virtual void CancelCurrentEdits(const QString& Notice) = 0;
    // Reloads the book's settings (with the hourglass).
    virtual void LoadSetting() = 0;
    virtual void RefreshAllFrames() = 0;
    virtual bool ReserveFrameExists() const = 0;
    virtual bool ReserveFrameCurrent() const = 0;
    virtual void CalcStatusTotal() = 0;
    virtual void ShowNewVersion() = 0;
};

// The flags the idle work consumes.
struct TIdleFlags {
    bool* NeedRealign;
    bool* RefreshImmediate;
    bool* EventWaiting;
    bool* RefreshScreens;
    bool* ReserveListChanged;
    bool* StatusTotal;
    bool* NewVersionFound;
};

inline const QString SettingChangedNotice = QStringLiteral("設定の変更を検知しました。\r\n画面をリフレッシュします。");

// One pass: realign; a setting changed elsewhere reloads the settings (after
// the current screen's edits were dropped with a notice) and refreshes every
// screen; a change of scheduled entries waits until the scheduled-entry
// screen has reloaded (in tab style while that screen exists but is not
// current); otherwise the status-bar totals and the new-version notice.
void RunIdleWork(IIdleHost& Host, const TIdleFlags& Flags);
