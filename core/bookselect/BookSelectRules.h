#pragma once
// The rules of the book chooser and of the connection settings dialog,
// apart from their windows: which books are listed and which one is
// preselected, removing an entry, saving one under a checked name, building
// its connection string and testing a connection. The windows show what
// these classes hold and forward the user's actions to them.
#include "BookList.h"
#include "Connection.h"
#include "MyRegistryIniFile.h"

#include <QString>
#include <QStringList>

#include <optional>

class TDatMod;

namespace BookSelectText {
inline const QString Caption = QStringLiteral("家計簿を選択");
inline const QString CannotEmpty = QStringLiteral("リストを空にすることはできません。");
inline const QString RemoveAsk = QStringLiteral(" をリストから削除してもいいですか？");
inline const QString RemoveNote = QStringLiteral("（データそのものは削除されません。）");
inline const QString NameUsed = QStringLiteral("この名称はすでに使われています。");
inline const QString NameEmpty = QStringLiteral("家計簿名を入力してください。");
inline const QString ChangeAsk = QStringLiteral(" の設定を変更していいですか？");
inline const QString ServerNameEmpty = QStringLiteral("サーバー名を入力してください。");
inline const QString TestOk = QStringLiteral("接続テスト　OK！！");
inline const QString PasswordNotKept =
    QStringLiteral("パスワードを安全に保管できなかったため、パスワードは保存していません。\r\n"
                   "接続するときにパスワードの入力が必要です。");
inline const QString DefaultPort = QStringLiteral("3050");
inline const QString MakeOnServerAsk =
    QStringLiteral("サーバーにデータファイルがありません。\r\n%1\r\n\r\nこの名前で新しい家計簿をサーバーに作成しますか？");
inline const QString RemakeOnServerAsk =
    QStringLiteral("サーバーでの作成が途中で中断された家計簿です。\r\n%1\r\n\r\n削除して作り直しますか？");
inline const QString MadeOnServer = QStringLiteral("サーバーに新しい家計簿を作成しました。");
}  // namespace BookSelectText

// One entry's connection settings as the dialogs show them.
struct TBookConnection {
    bool ServerMode = false;
    QString ServerName, Port, UserId, Password, Database;
    bool InterBase = false;

    // The settings of a connection string: a local book shows no server,
    // port, user or password; a server book shows them, an empty port as
    // "3050".
    static TBookConnection FromConnectionString(const QString& connectionString);
    // The connection string (server fields only in server mode). Throws
    // zk::Exception for a value that cannot be written (";" in it).
    QString ToConnectionString() const;
    // Switches the mode; an empty port becomes "3050" in server mode.
    void SetServerMode(bool on);
};

// What a connection test attaches to: a local book with the default login,
// a server book with the login of its fields. nullopt, after the message,
// when a server book has no server name.
std::optional<zk::db::ConnectionParams> ConnectionTestParams(const TBookConnection& c);
// Opens a connection with those parameters and closes it again, under the
// hourglass; "接続テスト　OK！！" on success, the engine's error (never the
// password) on failure. A server that has no file of that name, or a book
// whose making there broke off, is offered a new book first. True on success.
bool RunConnectionTest(const TBookConnection& c);

// ---------------------------------------------------------------------------
// The book chooser: the registered books in the order of their section, one
// of them selected.
class TSelectDataModel {
public:
    // Starts with no book chosen (SelectDataCanceled), the selection aimed
    // at "CurrentData"/"Current" ("Default" when never written).
    TSelectDataModel(TDatMod& dm, TBookList books, TMyRegistryIniFile& settings);

    // Reads the list again: the entry named SelectData is selected, else the
    // index selected before (cut down to the last), else the first.
    void Fill();
    const QStringList& Names() const { return FNames; }
    int Count() const { return int(FNames.size()); }
    int ItemIndex() const { return FItemIndex; }
    QString SelectedName() const;
    const QString& SelectData() const { return FSelectData; }
    // The selected entry's settings (empty when nothing is selected).
    TBookConnection Selected() const;
    // A click on an item.
    void Select(int index);

    // "開く": logs a connected book out (with the automatic backup), then
    // connects and logs into the selected one. True when a book is open at
    // the end (the chooser closes); false keeps the chooser on screen.
    bool Open();
    // "キャンセル".
    void Cancel();
    // "リストから削除": refuses to empty the list; otherwise asks, then
    // removes the entry from the list (the book file stays). True when removed.
    bool Remove();
    // After the settings dialog saved an entry: the list again with that
    // entry selected (the first when it is not found).
    void AfterSaved(const QString& name);
    bool TestConnection() const;

private:
    TDatMod& FDatMod;
    TBookList FBooks;
    TMyRegistryIniFile& FSettings;
    QStringList FNames;
    QStringList FConnectionStrings;
    QString FSelectData;
    int FItemIndex = -1;
};

// ---------------------------------------------------------------------------
// The connection settings of one entry, new or registered.
class TConnectSetteiModel {
public:
    explicit TConnectSetteiModel(TBookList books);

    // Loads a registered entry for editing.
    void SetDataName(const QString& name);
    // The trimmed name.
    QString DataName() const { return Name.trimmed(); }
    const QString& OriginalName() const { return FOriginalName; }

    // "保存": checks the name (not empty, not used by another entry), asks
    // before changing a registered entry, then writes the entry under the
    // name, removing the previous name when it was renamed. True: saved.
    bool Save();
    bool TestConnection() const { return RunConnectionTest(Entry); }

    QString Name;
    TBookConnection Entry;

private:
    TBookList FBooks;
    QString FOriginalName;
};
